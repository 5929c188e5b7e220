// Picture panes: drawing decoded image data (PDF's first page, PNG, JPEG, GIF, TIFF, BMP)
// with cairo, and the picture well's commands, clipboard, drops and generation. Data that
// does not decode shows nothing.
#include "framework/views/picture.h"

#include <cairo.h>
#include <glib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "foundation/core/log.h"
#include "foundation/text/pstring.h"
#include "foundation/core/waitcursor.h"
#include "framework/views/appimages.h"
#include "framework/core/bartender.h"
#include "framework/core/clipboard.h"
#include "framework/core/contextmenu.h"
#include "framework/core/director.h"
#include "framework/core/droppedfile.h"
#include "framework/core/machineevent.h"
#include "framework/views/paneborder.h"
#include "framework/views/window.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "platform/pasteboard.h"

// Decodes picture data once, when it is set, and keeps the result in image_ for every later draw.
// The source stays beside it: a handle the pane owns, a private copy of raw bytes, or the name of
// a file that is read again on demand. Setting a new source goes through ForgetPic first, which
// frees the old one. The draggable pane adds menu commands, clipboard transfer and dropped files,
// and counts changes in generation so that GetGeneration yields a new string after each.
PictureHooks gPictureHooks;

namespace {

constexpr int32_t kCut = 18, kCopy = 19, kPaste = 20, kClear = 21;
constexpr OSType kPDF = MakeFourCC("PDF "), kPNG = MakeFourCC("PNG "),
                 kJPEG = MakeFourCC("JPEG");

// Points into the handle's own block, so the result must not be used once the handle is disposed.
const uint8_t* PictureBytes(Handle h) { return h ? reinterpret_cast<const uint8_t*>(*h) : nullptr; }
// A null handle or a negative size counts as 0 bytes, so callers can pass the result on as an
// unsigned length.
size_t SizeOf(Handle h) { return h ? size_t(std::max<Size>(GetHandleSize(h), 0)) : 0; }

// HandToHand replaces the handle it is given with a new duplicate, hence the local variable: h
// itself stays untouched. The caller owns the result, which is null when h is null or the
// duplication fails.
Handle CopyOf(Handle h) {
  if (!h) return nullptr;
  Handle copy = h;
  return HandToHand(&copy) == noErr ? copy : nullptr;
}

}  // namespace

// Returns null when the file cannot be read; otherwise the rules of DecodeRasterImageData apply.
cairo_surface_t* DecodeRasterImageFile(const std::string& path) {
  gchar* bytes = nullptr;
  gsize length = 0;
  if (!g_file_get_contents(path.c_str(), &bytes, &length, nullptr)) return nullptr;
  cairo_surface_t* surface = DecodeRasterImageData(reinterpret_cast<const uint8_t*>(bytes), length);
  g_free(bytes);
  return surface;
}

// Returns a surface the caller must release with cairo_surface_destroy, or null for data over the
// size limit, data that does not decode, or an image without a raster.
cairo_surface_t* DecodeRasterImageData(const uint8_t* bytes, size_t length) {
  cairo_surface_t* surface = nullptr;
  if (length > kMostImageBytes) return nullptr;
  if (PictureImage* image = PictureImage::Decode(bytes, length)) {
    // Takes a reference of its own, so that the surface outlives the PictureImage deleted on the
    // next line.
    if (image->raster) surface = cairo_surface_reference(image->raster);
    delete image;
  }
  return surface;
}

// Decodes afresh on each call and keeps nothing, so a caller that draws the same data often pays
// for it each time. False means nothing was drawn.
bool DrawImageDataInRect(cairo_t* context, const uint8_t* bytes, size_t length, double x,
                         double y, double w, double h) {
  PictureImage* image = PictureImage::Decode(bytes, length);
  if (!image) return false;
  image->Draw(context, x, y, w, h);
  delete image;
  return true;
}

// ---- CPicture ----

void CPicture::IPicture(CView* encl, CBureaucrat* sup, int16_t w, int16_t h, int32_t hLoc,
                        int32_t vLoc, uint8_t hSize, uint8_t vSize) {
  IPane(encl, sup, w, h, hLoc, vLoc, hSize, vSize);
  // Any value not above 0 makes Draw use the image's natural size.
  scale = -1;
  SetWantsClicks(true);
}

void CPicture::Dispose() {
  ForgetPic();
  CPane::Dispose();
}

// Replaces the decoded image only; the source handles are the caller's business. The old image
// goes first, so after a failure nothing is left to draw. Empty data fails without a log line.
bool CPicture::TakeImage(const uint8_t* bytes, size_t length) {
  DropImage();
  image_ = PictureImage::Decode(bytes, length);
  if (!image_) {
    if (length)
      ConsoleOutput("[ERROR] picture data that does not decode (%u bytes)",
                    unsigned(std::min<size_t>(length, UINT32_MAX)));
    return false;
  }
  // LongRect runs top, left, bottom, right, so an image 300 wide and 200 high gives {0, 0, 200,
  // 300}. A fixed frame keeps the rectangle it had.
  if (!fixedFrame) pictureFrame = LongRect{0, 0, ImageHeight(), ImageWidth()};
  return true;
}

void CPicture::DropImage() {
  delete image_;
  image_ = nullptr;
}

// Takes ownership of the handle: the pane disposes it later, so the caller must not. Null just
// clears the picture.
void CPicture::SetMacPicture(Handle newPicture) {
  ForgetPic();
  picture = newPicture;
  if (picture) TakeImage(PictureBytes(picture), SizeOf(picture));
  Refresh();
}

// True for a source handle even if its data did not decode, so it does not promise that Draw has
// something to show.
bool CPicture::HavePic() {
  return picture != nullptr || image_ != nullptr;
}

void CPicture::ForgetPic() {
  DropImage();
  if (picture) DisposeHandle(picture);
  picture = nullptr;
}

void CPicture::SetScale(int16_t percent) {
  scale = percent;
  // Draw tests centred before scale, so a percentage would have no effect while this stayed set.
  centred = 0;
  if (image_) Refresh();
}

int32_t CPicture::ImageWidth() const {
  return image_ ? int32_t(std::lround(image_->width)) : 0;
}

int32_t CPicture::ImageHeight() const {
  return image_ ? int32_t(std::lround(image_->height)) : 0;
}

// The placeholder stands in only while there is no decoded image, and it is decoded anew for each
// draw. Without either, nothing is painted.
void CPicture::Draw(const LongRect&) {
  cairo_t* context = GetContext();
  if (!context) return;
  const PictureImage* shown = image_;
  PictureImage* placeholderImage = nullptr;
  if (!shown && placeholder[0]) {
    if (const AppImage* found = FindAppImage(placeholder))
      shown = placeholderImage = PictureImage::Decode(found->data, found->size);
  }
  if (shown) {
    double w = shown->width, h = shown->height;
    double paneW = frame.right - frame.left, paneH = frame.bottom - frame.top;
    double x = frame.left, y = frame.top;
    if (centred || shown == placeholderImage) {
      // Fitted when larger than the pane, never enlarged.
      double fit = std::min({1.0, paneW / w, paneH / h});
      w *= fit;
      h *= fit;
      x += (paneW - w) / 2;
      y += (paneH - h) / 2;
    } else if (scale > 0) {
      w = w * scale / 100;
      h = h * scale / 100;
    }
    // The context draws in the pane's frame coordinates.
    cairo_save(context);
    // A picture at natural size or scaled by percentage can be larger than the pane; the clip
    // keeps it off the neighbours.
    ClipRect(&frame);
    shown->Draw(context, x, y, w, h);
    cairo_restore(context);
  }
  delete placeholderImage;
}

// ---- CQTPicture ----

void CQTPicture::Dispose() {
  ForgetPic();
  CPicture::Dispose();
}

// The file's bytes are used for decoding and then released; only its name is kept. The flag is set
// before the read, so a file that is missing or does not decode is still the pane's source.
void CQTPicture::Specify(const CFileSpec* spec) {
  ForgetPic();
  if (!spec) return;
  file.Specify(spec);
  imageFromFile = 1;
  Handle data = nullptr;
  bool opened = false;
  std::string path = file.GetNativePathString();
  if (platform::ReadWholeFile(path, &data, &opened) == noErr && SizeOf(data) <= kMostImageBytes)
    TakeImage(PictureBytes(data), SizeOf(data));
  DisposeHandle(data);
  Refresh();
}

// Works on its own copy, so the caller keeps ownership of data and must dispose it.
void CQTPicture::Specify(Handle data) {
  ForgetPic();
  imageData = CopyOf(data);
  if (imageData) TakeImage(PictureBytes(imageData), SizeOf(imageData));
  Refresh();
}

// Returns a handle the caller must dispose, or null. For a file this is its content on disk now,
// which may differ from the image decoded earlier.
Handle CQTPicture::GetNativeData() {
  if (imageFromFile) {
    Handle data = nullptr;
    bool opened = false;
    if (platform::ReadWholeFile(file.GetNativePathString(), &data, &opened) != noErr) {
      DisposeHandle(data);
      return nullptr;
    }
    return data;
  }
  if (imageData) return CopyOf(imageData);
  return CopyOf(picture);
}

// For a file the answer comes from the disk each time, so it turns false once the file is gone,
// even if its decoded image is still held.
bool CQTPicture::HavePic() {
  if (imageFromFile) return platform::ItemExists(file.GetNativePathString()) == noErr;
  if (imageData) return true;
  return CPicture::HavePic();
}

void CQTPicture::ForgetPic() {
  CPicture::ForgetPic();
  if (imageData) DisposeHandle(imageData);
  imageData = nullptr;
  imageFromFile = 0;
}

// ---- CDraggablePicture ----

void CDraggablePicture::IPicture(CView* encl, CBureaucrat* sup, int16_t w, int16_t h,
                                 int32_t hLoc, int32_t vLoc, uint8_t hSize, uint8_t vSize) {
  CPicture::IPicture(encl, sup, w, h, hLoc, vLoc, hSize, vSize);
}

void CDraggablePicture::Dispose() {
  if (dataCopy) DisposeHandle(dataCopy);
  dataCopy = nullptr;
  CQTPicture::Dispose();
}

// The counter goes up before the command is sent, so whoever handles the command already reads the
// new generation. The call names the base class, which bypasses this class's own command switch.
void CDraggablePicture::Changed() {
  ++generation;
  CQTPicture::DoCommand(kItemMessage | itemNumber);
  Refresh();
}

// Only PDF, PNG and JPEG data can be copied. Other kinds, such as a TIFF file, beep and return
// false, and a cut then leaves the picture in place.
bool CDraggablePicture::CopyToClipboard() {
  if (!gClipboard) return false;
  gClipboard->ClearClipboard();
  Handle data = GetMacPicture();
  if (!data) return false;
  OSType kind = 0;
  if (IsPDFPicture(data))
    kind = kPDF;
  else if (IsPNG(PictureBytes(data), SizeOf(data)))
    kind = kPNG;
  else if (IsJPEG(PictureBytes(data), SizeOf(data)))
    kind = kJPEG;
  if (!kind) {
    MySysBeep();
    return false;
  }
  Handle copy = CopyOf(data);
  if (!copy) return false;
  gClipboard->PutGlobalScrap(kind, copy);
  DisposeHandle(copy);
  // A clipboard that did not take the data has refused it.
  return gClipboard->DataSize(kind) == SizeOf(data);
}

void CDraggablePicture::DoCommand(int32_t command) {
  switch (command) {
    case kCopy:
      CopyToClipboard();
      return;
    case kCut:
      // Cleared only once the clipboard holds the picture: nothing is lost.
      if (CopyToClipboard()) DoCommand(kClear);
      return;
    case kClear:
      SetMacPicture(nullptr);
      Changed();
      return;
    // Tries PDF, then PNG, then JPEG, reusing one handle. Ownership differs by branch:
    // SetMacPicture keeps the handle, while Specify copies it, so only the latter branch disposes
    // it.
    case kPaste: {
      Handle data = NewHandle(0);
      if (gClipboard && data && gClipboard->GetGlobalScrap(kPDF, data) && IsPDFPicture(data)) {
        SetMacPicture(data);
        if (!fixedFrame && HavePic() && ImageWidth() > 0 && ImageHeight() > 0) {
          // A 400 x 200 image in a 100 x 100 pane gives 0.25, thus scale 25. The conversion cuts
          // off the fraction, so rounding never pushes the picture past the pane.
          double fit = std::min({1.0, double(height) / ImageHeight(), double(width) / ImageWidth()});
          SetScale(int16_t(100 * fit));
        }
        Changed();
        return;
      }
      if (gClipboard && data &&
          (gClipboard->GetGlobalScrap(kPNG, data) || gClipboard->GetGlobalScrap(kJPEG, data))) {
        Specify(data);
        DisposeHandle(data);
        Changed();
        return;
      }
      SysBeep(20);
      DisposeHandle(data);
      Refresh();
      return;
    }
    case cmdImportImage: {
      // PICT and PSD have no decoder here: the dialog offers the kinds that load.
      static constexpr OSType kTypes[] = {MakeFourCC("PDF "), MakeFourCC("PNG "),
                                          MakeFourCC("JPEG"), MakeFourCC("GIF "),
                                          MakeFourCC("TIFF"), MakeFourCC("BMP ")};
      constexpr int16_t kCount = int16_t(sizeof kTypes / sizeof kTypes[0]);
      // Skips kinds at the head of the list: a value of 1 leaves out PDF and offers the other
      // five. Clamping keeps at least one kind on offer.
      int16_t first = int16_t(std::clamp<int32_t>(firstImportType, 0, kCount - 1));
      CFileSpec chosen;
      Str255 prompt;
      StdToP("Choose an image file", prompt);
      if (!chosen.AskOpen(prompt, kTypes + first, int16_t(kCount - first))) return;
      Specify(&chosen);
      Changed();
      return;
    }
    case cmdDisplayImage: {
      if (!previewHere) {
        CQTPicture::DoCommand(cmdShowReferredRecord);
        return;
      }
      Handle data = GetNativeData();
      if (!data) return;
      if (gPictureHooks.dumpImageToPreview) gPictureHooks.dumpImageToPreview(data);
      DisposeHandle(data);
      return;
    }
    case cmdDeleteImage:
      if (!deleteHere) {
        CBureaucrat::DoCommand(cmdDeleteImage);
        return;
      }
      ForgetPic();
      Changed();
      return;
    default:
      CQTPicture::DoCommand(command);
  }
}

void CDraggablePicture::UpdateMenus() {
  CQTPicture::UpdateMenus();
  if (!gBartender) return;
  // Three cases: nothing to act on offers import alone; an enabled pane offers the editing
  // commands; a disabled one offers import again. A fixed frame with display allowed counts as the
  // second case even while empty.
  if (!HavePic() && !(fixedFrame && displayAllowed)) {
    gBartender->EnableCmd(cmdImportImage);
  } else if (IsEnabled()) {
    // Asks the base class on purpose: a file that exists but did not decode passes this class's
    // HavePic, yet offers no copy or cut.
    if (CPicture::HavePic()) {
      gBartender->EnableCmd(kCopy);
      gBartender->EnableCmd(kCut);
    }
    gBartender->EnableCmd(kClear);
    gBartender->EnableCmd(cmdDeleteImage);
    if (displayAllowed) gBartender->EnableCmd(cmdDisplayImage);
  } else {
    gBartender->EnableCmd(cmdImportImage);
  }
  if (gClipboard && (gClipboard->DataSize(kPDF) > 0 || gClipboard->DataSize(kPNG) > 0 ||
                     gClipboard->DataSize(kJPEG) > 0))
    gBartender->EnableCmd(kPaste);
}

void CDraggablePicture::AddContextualCommands(CContextMenu* menu) {
  if (GetGopher() == this && IsEnabled() && contextualCommands)
    menu->AddCommands({cmdImportImage, cmdDisplayImage, cmdDeleteImage, 0, kCut, kCopy, kPaste});
  CView::AddContextualCommands(menu);
}

// A right click only makes the pane the gopher, which AddContextualCommands requires before it
// adds the picture commands. Any other click opens the menu itself, but only in a fixed frame.
void CDraggablePicture::DoClick(const LongPoint& point, CMachineEvent* event) {
  if (event && event->IsRightClick()) {
    BecomeGopher();
    return;
  }
  if (!fixedFrame) return;
  if (!BecomeGopher()) return;
  Prepare();
  LongPoint global = point;
  LocalToGlobal(global);
  DoContextualMenu(global, event);
}

bool CDraggablePicture::BecomeGopher() {
  if (GetGopher() == this) return true;
  if (!CPane::BecomeGopher()) return false;
  // The window's director keeps its own gopher field, which is brought in step here; a supervisor
  // of another type is left alone.
  if (CWindow* window = GetEnclosingWindow())
    if (auto* director = dynamic_cast<CDirector*>(window->GetSupervisor()))
      director->gopher = this;
  return true;
}

void CDraggablePicture::UnbecomeGopher() {
  CBureaucrat::UnbecomeGopher();
  SetBorder(nullptr);
}

// Returns -1 when drops are not accepted and 0 in all other cases, so 0 does not tell whether a
// picture was loaded.
int16_t CDraggablePicture::ReceiveDrag(void* board) {
  auto* pasteboard = static_cast<platform::Pasteboard*>(board);
  if (!acceptsDrops) return -1;  // not registered for dragged files: the form's
  // The first address of the list; only local files are taken.
  std::string path;
  if (!DroppedLocalFile(pasteboard, path)) return 0;
  CFileSpec spec;
  spec.Specify(path.c_str());
  bool exists = platform::ItemExists(path) == noErr;
  if (!exists) return 0;  // nothing to load: nothing changes
  OSType type = spec.GetFileType();
  static constexpr OSType kAccepted[] = {MakeFourCC("PDF "), MakeFourCC("TIFF"),
                                         MakeFourCC("PNG "), MakeFourCC("BMP "),
                                         MakeFourCC("GIF "), MakeFourCC("JPEG")};
  if (std::find(std::begin(kAccepted), std::end(kAccepted), type) == std::end(kAccepted))
    return 0;
  Specify(&spec);
  // Does by hand what Changed does for commands, because a drop is reported through the form's
  // ItemHit instead.
  ++generation;
  centred = 1;
  if (CWindow* window = GetEnclosingWindow())
    if (auto* form = dynamic_cast<CForm*>(window->GetSupervisor())) form->ItemHit(itemNumber);
  return 0;
}

// The pane keeps ownership of the returned handle, unlike with GetNativeData: it is valid until
// the next call or Dispose, and callers must not dispose it. GetGeneration and CopyToClipboard
// both call this and so replace an earlier result.
Handle CDraggablePicture::GetMacPicture() {
  if (dataCopy) DisposeHandle(dataCopy);
  dataCopy = nullptr;
  if (picture) {
    dataCopy = CopyOf(picture);
    return dataCopy;
  }
  if (imageFromFile) {
    if (platform::ItemExists(file.GetNativePathString()) != noErr) return nullptr;
    bool opened = false;
    if (platform::ReadWholeFile(file.GetNativePathString(), &dataCopy, &opened) != noErr) {
      DisposeHandle(dataCopy);
      dataCopy = nullptr;
    }
    return dataCopy;
  }
  if (!imageData) return nullptr;
  dataCopy = CopyOf(imageData);
  return dataCopy;
}

// Builds text such as "content:image/png generation:3". The kind is judged from the bytes, not
// from a file name. A picture whose data cannot be fetched reports none, and the placeholder form
// needs both no picture and that exact placeholder name.
std::string CDraggablePicture::GetGeneration() {
  char text[80];
  Handle data = HavePic() ? GetMacPicture() : nullptr;
  if (data) {
    const char* kind = "image/other";
    if (IsPDFPicture(data))
      kind = "image/pdf";
    else if (IsPNG(PictureBytes(data), SizeOf(data)))
      kind = "image/png";
    else if (IsJPEG(PictureBytes(data), SizeOf(data)))
      kind = "image/jpeg";
    std::snprintf(text, sizeof text, "content:%s generation:%d", kind, int(generation));
  } else if (!HavePic() && std::strcmp(placeholder, "hasattachment") == 0) {
    std::snprintf(text, sizeof text, "content:placeholder generation:%d", int(generation));
  } else {
    std::snprintf(text, sizeof text, "content:none generation:%d", int(generation));
  }
  return text;
}
