// The devices that record or write their pages instead of printing them: the previewer
// records a run into a spool file for the preview window, the XML spooler into a file the
// caller names (form export, navigator panels), the PDF device writes PDF files (one saved
// where the user says, one opened in the default viewer, or one per recipient e-mailed),
// and the thumbnailer prints a form document's first page once and stores it in the
// document as a small PNG picture and, when wanted, a PDF preview.
#pragma once

#include <cstdint>
#include <memory>

#include "render/devices.h"

class CXDataFile;
class SpoolRecorder;

class CXPreviewer : public CXPrinter {
 public:
  void Dispose() override;  // a spool file not handed to the preview is thrown away
  bool OpenPrintMgr() override;
  // Records the run; the preview window takes the spool file when the run made a page and
  // was not stopped. False when no spool file could be made.
  bool DoPrint(uint8_t ask, ConstStringPtr jobName) override;
  void PrintPageRange(int16_t first, int16_t last) override;
  void OpenPage() override;
  void ClosePage() override;

  CSpoolFile* spoolFile = nullptr;  // owned until the preview takes it

 protected:
  bool StatusEndsRun() override { return true; }
  bool StopFlagEndsRun() override { return false; }
  // A new spool file and its recording begun; false (reported) when none can be made.
  bool BeginRecording(CFileSpec* spec);
  // Ends the recording and closes the file; false when it did not reach the disk whole.
  bool EndRecording();
  void ThrowAwaySpool();

  std::unique_ptr<SpoolRecorder> recorder;
};

class CXMLSpooler : public CXPreviewer {
 public:
  // Records the run into the file pdfFile names, without a window or a preview.
  bool DoPrint(uint8_t ask, ConstStringPtr jobName) override;
  // The stored rectangles; read from the page format first when the paper is empty.
  void GetPageInfo(LongRect* paper, LongRect* page) override;
  // An x_meta element with the line; an empty line writes nothing.
  void AddMeta(ConstStringPtr line) override;
};

class CXPDFer : public CXPreviewer {
 public:
  void Dispose() override;
  bool DoPrint(uint8_t ask, ConstStringPtr jobName) override;
  void PrintPageRange(int16_t first, int16_t last) override;
  void OpenPage() override;
  void ClosePage() override;
  // Finishes the PDF being written and sends it to the recipient, when there is one.
  void EndPDFFile() override;

  uint8_t openAfter = 0;  // the finished file opens in the default viewer

 protected:
  bool StopFlagEndsRun() override { return true; }
  void BeforeForm() override;
  void PrintForm(LongRect* card) override;
  void AfterForm() override;

 private:
  // PDF output into pdfFile at the page format's scale; false (logged) when it cannot start.
  bool StartPDF();
  bool SeparateAddresses() const;

  bool recordStarts_ = true;  // the next form is its record's first
  bool writing_ = false;      // a PDF is being written
  int32_t pagesInFile_ = 0;
  bool failed_ = false;  // a PDF could not be written whole
};

class CThumbnailer : public CXPreviewer {
 public:
  // Records the form's first page into a spool file, kept open for reading.
  bool DoPrint(uint8_t ask, ConstStringPtr jobName) override;
  // Makes the thumbnail ('GRAF' -1, PNG) and, with the quicklook preference, the PDF of the
  // first page ('QLOK' 1) and stores both in the form document in one replacement.
  void DoThumbnail(CXDataFile* formDocument);
};

// The names of the temporary PDFs made for sending: "<name>.pdf" in the private temporary
// folder, the name made one safe file name (CleanName); while that file exists
// "<name> (<n>).pdf" with the next value of the shared counter. The file is created
// exclusively; the caller owns the specification. None when no file could be made.
CFileSpec* MakeTempPDFSpec(bool postscript, ConstStringPtr name);
