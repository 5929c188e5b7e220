// The payment import over a real document with the receipt tests' book (bank 1000, ACME a
// customer, SUPP a supplier, EURO in EUR): files written into the test's folder and imported
// through a map as the options window leaves it, with a control block (check and import, no
// window) or interactively in the progress window, the user's clicks played by steps.
#pragma once

#include <fstream>
#include <string>
#include <vector>

#include "banking/payimport/paymentimport.h"
#include "banking/textimport/importmap.h"
#include "banking/textimport/importprogress.h"
#include "database/selection.h"
#include "foundation/files/filespec.h"
#include "foundation/files/textfile.h"
#include "foundation/text/numformat.h"
#include "foundation/text/pstring.h"
#include "model/ledgers/periods.h"
#include "model/records/recordqueries.h"
#include "model/transactions/transaction.h"
#include "posting/addrecord.h"
#include "posting/oracles.h"
#include "posting/receiptbook.h"
#include "receivables/minireceipt_fixture.h"
#include "schema/schema.h"

namespace qs_test {

// One transaction the import wrote, as stored.
struct PaidSeen {
  std::string type, ourRef, nameCode, contra, description;
  double gross = 0;
  bool posted = false;
};

class PaymentImportFixture : public MiniReceiptFixture {
 protected:
  // The columns of the tests' files, in order.
  static CMapList TestMap(uint16_t options = kPayByOurRef | kPayByTheirRef) {
    CMapList map;
    map.file = kPaymentsFile;
    map.format = kFormatTabs;
    map.options = options;
    auto add = [&](int16_t file, int16_t field, int16_t group, int16_t kind, const char* text = nullptr) {
      CMapEntry entry;
      entry.file = file;
      entry.field = field;
      entry.group = group;
      entry.kind = kind;
      entry.hasText = text != nullptr;
      if (text) entry.text = text;
      map.entries.push_back(entry);
    };
    add(kTransactionFile, kTransNameCode, 0, kMapColumn);  // 1
    add(kPaymentsFile, 4, 1, kMapColumn);                  // 2 invoice
    add(kPaymentsFile, 8, 1, kMapColumn);                  // 3 amount
    add(kTransactionFile, kTransTransDate, 0, kMapColumn);  // 4
    add(kTransactionFile, kTransGross, 0, kMapColumn);      // 5
    add(kTransactionFile, kTransType, 0, kMapColumn);       // 6
    add(kTransactionFile, kTransContra, 0, kMapColumn);     // 7
    add(kTransactionFile, kTransOurRef, 0, kMapColumn);     // 8
    add(kTransactionFile, kTransDescription, 0, kMapColumn);  // 9
    return map;
  }
  // Today in the document's date format, as a file would carry it.
  static std::string Today() {
    Str255 text;
    NumberFormatter().DtoP(CurrentDate(), text);
    return PToStd(text);
  }
  // A line of the tests' layout.
  static std::string Line(const std::string& name, const std::string& invoices, const std::string& amounts,
                          const std::string& gross, const std::string& type = "CR",
                          const std::string& ourRef = "R1", const std::string& date = "") {
    return name + "\t" + invoices + "\t" + amounts + "\t" + (date.empty() ? Today() : date) + "\t" + gross + "\t" +
           type + "\t1000\t" + ourRef + "\tImported\r";
  }
  std::string WriteFile(const std::string& text, const std::string& name = "payments.txt") {
    const std::string path = folder.Path(name);
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  CTextFile* OpenFile(const std::string& path) {
    CFileSpec spec;
    spec.Specify(path.c_str());
    auto* file = new CTextFile;
    file->IDataFile();
    file->Specify(&spec);
    EXPECT_EQ(file->Open(fsRdPerm), noErr);
    return file;
  }
  struct Run {
    bool result = false;
    std::vector<std::string> log;
    std::vector<uint32_t> written;
    tImportControlBlock block;
    std::string LogText() const {
      std::string all;
      for (const std::string& line : log) all += line + "\n";
      return all;
    }
    bool Logged(const std::string& text) const {
      for (const std::string& line : log)
        if (line == text) return true;
      return false;
    }
  };
  // The file imported with a control block: checked and, when clean and asked, imported.
  Run Import(const std::string& text, const CMapList& map, bool importAfterCheck = true) {
    Run run;
    CTextFile* file = OpenFile(WriteFile(text));
    auto* importer = new CImportPayment;
    importer->IImportWithMap(file, nullptr, map);
    run.block.importAfterCheck = importAfterCheck;
    run.result = importer->Import(&run.block);
    for (const tImportLogLine& line : importer->Log()) run.log.push_back(line.text);
    run.written = importer->written;
    importer->Dispose();
    file->Close();
    file->Dispose();
    return run;
  }
  static std::string Digest() {
    return TablesDigest({kTransactionFile, kDetailFile, kPaymentsFile, kNameFile, kLedgerFile, kAccountFile,
                         kGeneralFile});
  }
  static PaidSeen Seen(uint32_t sequence) {
    PaidSeen seen;
    ReadRecord<CTransaction>(kTransactionFile, sequence, [&](CTransaction& t) {
      Str255 p;
      seen.type = PToStd(t.RType(p));
      seen.ourRef = PToStd(t.ROurRef(p));
      t.GetText(kTransNameCode, p);
      seen.nameCode = PToStd(p);
      seen.contra = PToStd(t.RContra(p));
      seen.description = PToStd(t.RDescription(p));
      seen.gross = t.RGross();
      seen.posted = t.IsPosted();
    });
    return seen;
  }
  static double Paid(uint32_t invoice) {
    double paid = 0;
    ReadRecord<CTransaction>(kTransactionFile, invoice, [&](CTransaction& t) { paid = t.RAmtPaid(); });
    return paid;
  }
};

}  // namespace qs_test
