// The logo window. The well is the form's picture item; what comes into it by a drop, the
// file chooser or a paste is checked before the window takes it, and only PDF data and
// PNG or JPEG data ever reach the document.
#include "setup/newdoc/logoform.h"

#include <algorithm>

#include "app/document/logo.h"
#include "app/windows/windowfactory.h"
#include "foundation/core/alerts.h"
#include "foundation/core/waitcursor.h"
#include "framework/core/bartender.h"
#include "framework/core/clipboard.h"
#include "framework/core/contextmenu.h"
#include "framework/views/imagedata.h"
#include "framework/views/picture.h"
#include "platform/memory.h"
#include "render/imagedata.h"

#include <cairo.h>

// Brings a picture into the well, checks it and stores it as the document's logo. Drops and chosen
// files are already in the well when ItemHit has TakeWellContent check and rescale them; pastes
// are checked in DoCommand before the well is touched, and are not rescaled. After tests size and
// content once more before handing the data to StoreLogo. logoDirty is static so that the opener
// can read it once the window has closed; it is only ever set here, so the opener must clear it
// beforehand.
bool CLogoForm::logoDirty = false;

namespace {

constexpr OSType kClipPDF = MakeFourCC("PDF "), kClipPNG = MakeFourCC("PNG "), kClipJPEG = MakeFourCC("JPEG");
constexpr int16_t kPictureTooLargeAlert = 95;

const uint8_t* BytesOfLogo(Handle h) { return h ? reinterpret_cast<const uint8_t*>(*h) : nullptr; }
// A negative size is raised to 0 before the cast, which would otherwise turn it into a huge
// length.
size_t LengthOfLogo(Handle h) { return h ? size_t(std::max<Size>(GetHandleSize(h), 0)) : 0; }

// Looking like a PDF is not enough: one in which no page can be counted is refused.
bool IsLoadablePDF(Handle data) { return IsPDFPicture(data) && GetPDFPageCount(data) > 0; }

bool IsDecodableRaster(Handle data) {
  // The format is tested before decoding, so other image kinds are refused even if the decoder
  // could read them. The decoded surface serves only as proof and is destroyed at once.
  if (!IsPNG(BytesOfLogo(data), LengthOfLogo(data)) && !IsJPEG(BytesOfLogo(data), LengthOfLogo(data))) return false;
  cairo_surface_t* image = DecodeRasterImageData(BytesOfLogo(data), LengthOfLogo(data));
  if (!image) return false;
  cairo_surface_destroy(image);
  return true;
}

// A PDF picture shown whole in the well, never above its own size.
void FitPicture(CDraggablePicture* well) {
  const int32_t w = well->pictureFrame.right - well->pictureFrame.left,
                h = well->pictureFrame.bottom - well->pictureFrame.top;
  // Rules out an empty frame, whose zero width or height would be divided by below.
  if (!well->HavePic() || w <= 0 || h <= 0) return;
  // A picture 400 wide and 100 high in a well 200 wide and 100 high gives 0.5 and 1.0, so the
  // scale is 50. The 1.0 in the list keeps small pictures at 100, and the cast rounds down, so the
  // picture never outgrows the well.
  const double fit = std::min({1.0, double(well->height) / h, double(well->width) / w});
  well->SetScale(int16_t(100 * fit));
}

// Raster data scaled to the logo height and optimised, as PNG or JPEG; null when it will
// not decode.
Handle LogoRaster(Handle data) {
  int16_t w = 0, h = 0;
  if (QTGetBounds(data, &w, &h) != 0 || w < 1 || h < 1) return nullptr;
  // The width follows the height in proportion: 600 by 300 becomes 288 by 144.
  LongRect target{0, 0, CLogoForm::kLogoHeight, int32_t(double(w) * CLogoForm::kLogoHeight / h)};
  uint8_t alpha = 0;
  QTGetType(data, &alpha);
  // JPEG cannot hold transparency, so an image with alpha goes to PNG.
  Handle scaled = QTGetSmallerImage(data, &target, alpha ? kClipPNG : kClipJPEG);
  if (!scaled) return nullptr;
  OptimiseGraphic(scaled, &target);
  // Checked again after scaling and optimising, since it is this result that gets stored. On
  // success the caller owns the handle.
  if (!IsDecodableRaster(scaled)) {
    DisposeHandle(scaled);
    return nullptr;
  }
  return scaled;
}

}  // namespace

bool LogoDataLoads(Handle data) { return data && (IsLoadablePDF(data) || IsDecodableRaster(data)); }

void CLogoForm::Setup(CObject* data) {
  CForm::Setup(data);
  well = dynamic_cast<CDraggablePicture*>(GetPane(kWell));
  if (!well) return;
  well->acceptsDrops = 1;
  well->contextualCommands = 1;
  well->outline = 1;
  well->inset = 5;
}

void CLogoForm::Before(CObject* data) {
  if (well) {
    OSType kind = 0;
    if (Handle logo = LoadLogo(&kind)) {
      // Ownership differs by kind: Specify leaves the handle with the caller, who disposes of it,
      // while SetMacPicture hands it to the well, so it must not be disposed here.
      if (kind == kLogoRasterType) {
        well->Specify(logo);
        DisposeHandle(logo);
      } else {
        well->SetMacPicture(logo);
        FitPicture(well);
      }
    }
  }
  const bool haveLogo = WellHoldsLogo();
  EnableForContent();
  SetItemEnable(kClear, haveLogo);
  SetItemEnable(kHaveLogo, haveLogo);
  SetCheck(kHaveLogo, haveLogo && LogoIsPrinted());
  SetCheck(kPrintAddress, AddressIsPrinted());
  SetItemEnable(kPaste, gClipboard && gClipboard->DataSize(kClipPDF) > 0);
  CForm::Before(data);
}

bool CLogoForm::WellHoldsLogo() { return well && well->HavePic(); }

void CLogoForm::EnableForContent() {
  const bool held = WellHoldsLogo();
  SetItemEnable(kCopy, held);
  SetItemEnable(kCut, held);
}

// Updates only the controls and the changed flag; emptying the well itself is left to the callers.
void CLogoForm::Emptied() {
  EnableForContent();
  DisableItem(kClear);
  SetCheck(kHaveLogo, false);
  DisableItem(kHaveLogo);
  changed = 1;
}

bool CLogoForm::TakeWellContent() {
  Handle data = well ? well->GetMacPicture() : nullptr;  // the well's copy
  Handle taken = nullptr;
  if (data && IsLoadablePDF(data)) {
    taken = data;
    // HandToHand swaps in a duplicate, because ForgetPic drops the well's own picture, which data
    // still refers to.
    HandToHand(&taken);
    well->ForgetPic();
    well->SetMacPicture(taken);
    FitPicture(well);
    return true;
  }
  // LogoRaster returns a new handle, so the well's picture can be forgotten before the scaled one
  // goes in.
  if (data && (taken = LogoRaster(data)) != nullptr) {
    well->ForgetPic();
    well->Specify(taken);
    DisposeHandle(taken);
    return true;
  }
  // The unusable content is already in the well by now, so refusing it means clearing the well.
  if (well) {
    well->ForgetPic();
    well->Refresh();
  }
  SimpleAlert("That file is not a picture the logo can use", "Please use a PDF, PNG or JPEG file.", 2);
  return false;
}

void CLogoForm::DoCommand(int32_t command) {
  switch (command) {
    case cmdCut:
    case cmdCopy:
      if (!well || !well->HavePic()) return;
      well->DoCommand(command);
      if (command == cmdCut) Emptied();
      if (command == cmdCut) EnableItem(kPaste);
      return;
    case cmdPaste: {
      if (!well || !gClipboard) return;
      Handle data = NewHandle(0);
      // PDF is preferred, then PNG, then JPEG; the first kind present with any bytes wins, and all
      // share the one handle.
      bool pdf = gClipboard->GetGlobalScrap(kClipPDF, data) && LengthOfLogo(data) > 0;
      bool raster = !pdf && ((gClipboard->GetGlobalScrap(kClipPNG, data) && LengthOfLogo(data) > 0) ||
                             (gClipboard->GetGlobalScrap(kClipJPEG, data) && LengthOfLogo(data) > 0));
      if (!pdf && !raster) {
        DisposeHandle(data);
        MySysBeep();
        return;
      }
      // An oversized paste empties the well and counts as a change, whereas data that does not
      // load, tested next, leaves the logo alone.
      if (GetHandleSize(data) >= kLogoTooBig) {
        DisposeHandle(data);
        Str255 empty = {0};
        ParamText(empty, empty, empty, empty);
        StdAlert(2, kPictureTooLargeAlert);
        well->ForgetPic();
        well->Refresh();
        Emptied();
        return;
      }
      if (pdf ? !IsLoadablePDF(data) : !IsDecodableRaster(data)) {
        // Refused where it comes in: the logo keeps what it had.
        DisposeHandle(data);
        MySysBeep();
        MySysBeep();
        return;
      }
      // The old logo is dropped only now, when the new data has passed every test.
      well->ForgetPic();
      if (pdf) {
        well->SetMacPicture(data);  // the well takes it
        FitPicture(well);
      } else {
        well->Specify(data);
        DisposeHandle(data);
      }
      well->Refresh();
      EnableForContent();
      EnableItem(kClear);
      EnableItem(kHaveLogo);
      SetCheck(kHaveLogo, true);
      changed = 1;
      return;
    }
    case cmdClear:
    case cmdDeleteImage:
      if (well) {
        well->ForgetPic();
        well->Refresh();
      }
      Emptied();
      return;
    default:
      CForm::DoCommand(command);
  }
}

void CLogoForm::UpdateMenus() {
  CForm::UpdateMenus();
  if (!gBartender) return;
  if (WellHoldsLogo()) {
    gBartender->EnableCmd(cmdCopy);
    gBartender->EnableCmd(cmdCut);
    gBartender->EnableCmd(cmdClear);
  }
  if (gClipboard && (gClipboard->DataSize(kClipPDF) > 0 || gClipboard->DataSize(kClipPNG) > 0 ||
                     gClipboard->DataSize(kClipJPEG) > 0))
    gBartender->EnableCmd(cmdPaste);
}

void CLogoForm::ItemHit(int16_t item) {
  CForm::ItemHit(item);
  switch (item) {
    case kCut:
      return DoCommand(cmdCut);
    case kPaste:
      return DoCommand(cmdPaste);
    case kCopy:
      return DoCommand(cmdCopy);
    case kClear:
      return DoCommand(cmdClear);
    case kChooseFile:
      // The import puts the chosen file in the well, so the fall-through handles it just like a
      // drop.
      if (well) well->DoCommand(cmdImportImage);
      [[fallthrough]];
    case kWell:
      // A drop or a chosen file: taken only when it loads.
      if (WellHoldsLogo() && TakeWellContent()) {
        EnableForContent();
        EnableItem(kClear);
        EnableItem(kHaveLogo);
        SetCheck(kHaveLogo, true);
        changed = 1;
      } else if (item == kWell) {
        Emptied();
      } else {
        EnableForContent();
      }
      return;
    default:
      return;
  }
}

void CLogoForm::Dawdle(int32_t& sleep) {
  CForm::Dawdle(sleep);
  // Repeated while the window idles, because the clipboard can change in another program while it
  // is open.
  if (gClipboard)
    SetItemEnable(kPaste, gClipboard->DataSize(kClipPNG) > 0 || gClipboard->DataSize(kClipJPEG) > 0 ||
                              gClipboard->DataSize(kClipPDF) > 0);
}

void CLogoForm::After() {
  CForm::After();
  Handle data = WellHoldsLogo() ? well->GetMacPicture() : nullptr;  // the well's copy
  // An empty well skips these tests and reaches StoreLogo as null data with type 0, so the address
  // setting is still saved without a logo.
  if (data && GetHandleSize(data) >= kLogoTooBig) {
    SimpleAlert("Logo graphic is too big", "Please use a smaller file", 2);
    valid = 0;
    return;
  }
  OSType type = 0;
  if (data) type = IsPDFPicture(data) ? kLogoPDFType : kLogoRasterType;
  // The last gate before storing, covering whatever way the data came into the well.
  if (data && !LogoDataLoads(data)) {
    SimpleAlert("That file is not a picture the logo can use", "Please use a PDF, PNG or JPEG file.", 2);
    valid = 0;
    return;
  }
  // The logo tick counts only when there is data, so an empty well cannot be stored as a printed
  // logo.
  if (!StoreLogo(data, type, data && IsSet(kHaveLogo), IsSet(kPrintAddress))) {
    valid = 0;
    return;
  }
  // Set only after the store succeeded, so a refused logo never marks the company form as changed.
  if (changed) logoDirty = true;
}

void InstallLogoForm() {
  // Lets the window be made from its form number; the company form does without this and passes
  // its own instance to ModalForm.
  RegisterFormMaker(CLogoForm::kForm, [] { return static_cast<CObject*>(new CLogoForm); });
}
