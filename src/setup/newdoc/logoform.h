// The logo window, opened from the company details: the logo is dropped on the well,
// chosen with the file chooser or pasted (PDF, PNG or JPEG), and stored in the document
// as PDF data or optimised raster image data. Data that is neither a loadable PDF nor a
// decodable image is refused where it comes in.
#pragma once

#include <cstdint>

#include "framework/forms/form.h"

class CDraggablePicture;

class CLogoForm : public CForm {
 public:
  static constexpr int16_t kForm = 29986;
  enum : int16_t {
    kOK = 1, kCancel = 2, kWell = 3, kCut = 6, kPaste = 7, kCopy = 8, kClear = 9, kHaveLogo = 10,
    kPrintAddress = 11, kChooseFile = 13
  };
  enum : int32_t { cmdCut = 18, cmdCopy = 19, cmdPaste = 20, cmdClear = 21 };
  // The raster logo's height after a drop or a chosen file.
  static constexpr int16_t kLogoHeight = 144;
  // The logo changed in the last run of the window.
  static bool logoDirty;

  void Setup(CObject* data) override;
  void Before(CObject* data) override;
  void After() override;
  void DoCommand(int32_t command) override;
  void UpdateMenus() override;
  void ItemHit(int16_t item) override;
  void Dawdle(int32_t& sleep) override;

  CDraggablePicture* Well() const { return well; }

 private:
  // The well's new content from a drop or a file checked and made the logo's: a raster
  // image scaled to the logo height and optimised; false, the well emptied, when it does
  // not load.
  bool TakeWellContent();
  void Emptied();
  void EnableForContent();
  bool WellHoldsLogo();
  CDraggablePicture* well = nullptr;
};

// Whether the bytes are a PDF with a page or a PNG or JPEG image that decodes.
bool LogoDataLoads(Handle data);

void InstallLogoForm();
