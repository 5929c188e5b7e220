// Picture panes: drawing decoded image data (PDF's first page, PNG, JPEG, GIF, TIFF, BMP)
// with cairo, and the picture well's commands, clipboard, drops and generation. Data that
// does not decode shows nothing.
#include "framework/views/picture.h"

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "foundation/core/geometry.h"
#include "foundation/core/log.h"
#include "foundation/files/xdatafile.h"
#include "foundation/text/pstring.h"
#include "foundation/core/waitcursor.h"
#include "framework/views/appimages.h"
#include "framework/core/bartender.h"
#include "framework/core/clipboard.h"
#include "framework/core/contextmenu.h"
#include "framework/core/director.h"
#include "framework/core/droppedfile.h"
#include "framework/core/machineevent.h"
#include "framework/views/hierlist.h"
#include "framework/views/paneborder.h"
#include "framework/views/window.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "platform/pasteboard.h"

PictureHooks gPictureHooks;

namespace {

constexpr int32_t kCut = 18, kCopy = 19, kPaste = 20, kClear = 21;
constexpr OSType kPDF = MakeFourCC("PDF "), kPNG = MakeFourCC("PNG "),
                 kJPEG = MakeFourCC("JPEG");

const uint8_t* PictureBytes(Handle h) { return h ? reinterpret_cast<const uint8_t*>(*h) : nullptr; }
size_t SizeOf(Handle h) { return h ? size_t(std::max<Size>(GetHandleSize(h), 0)) : 0; }

// 'PDF ', 'PNG ' or 'JPEG' for data of those kinds, the only ones that leave a picture;
// 0 for any other.
OSType ClipboardKind(Handle data) {
  if (IsPDFPicture(data)) return kPDF;
  if (IsPNG(PictureBytes(data), SizeOf(data))) return kPNG;
  if (IsJPEG(PictureBytes(data), SizeOf(data))) return kJPEG;
  return 0;
}

Handle CopyOf(Handle h) {
  if (!h) return nullptr;
  Handle copy = h;
  return HandToHand(&copy) == noErr ? copy : nullptr;
}

// The bitmap decoded and scaled to the size it is drawn at; null when it does not decode.
cairo_surface_t* DecodeAtSize(Handle data, int width, int height) {
  if (!data || width <= 0 || height <= 0 || width > kMostImageSide || height > kMostImageSide) return nullptr;
  GdkPixbuf* pixels = DecodeImagePixels(PictureBytes(data), SizeOf(data));
  if (!pixels) return nullptr;
  GdkPixbuf* scaled = gdk_pixbuf_scale_simple(pixels, width, height, GDK_INTERP_BILINEAR);
  g_object_unref(pixels);
  if (!scaled) return nullptr;
  cairo_surface_t* surface = SurfaceOfPixbuf(scaled);
  g_object_unref(scaled);
  return surface;
}

}  // namespace

cairo_surface_t* DecodeRasterImageFile(const std::string& path) {
  gchar* bytes = nullptr;
  gsize length = 0;
  if (!g_file_get_contents(path.c_str(), &bytes, &length, nullptr)) return nullptr;
  cairo_surface_t* surface = DecodeRasterImageData(reinterpret_cast<const uint8_t*>(bytes), length);
  g_free(bytes);
  return surface;
}

cairo_surface_t* DecodeRasterImageData(const uint8_t* bytes, size_t length) {
  cairo_surface_t* surface = nullptr;
  if (length > kMostImageBytes) return nullptr;
  if (PictureImage* image = PictureImage::Decode(bytes, length)) {
    if (image->raster) surface = cairo_surface_reference(image->raster);
    delete image;
  }
  return surface;
}

bool DrawImageDataInRect(cairo_t* context, const uint8_t* bytes, size_t length, double x,
                         double y, double w, double h) {
  PictureImage* image = PictureImage::Decode(bytes, length);
  if (!image) return false;
  image->Draw(context, x, y, w, h);
  delete image;
  return true;
}

// ---- CPicture ----

namespace {

const RGBColor kWhite{0xFFFF, 0xFFFF, 0xFFFF}, kBlack{0, 0, 0}, kLightGrey{0xC0C0, 0xC0C0, 0xC0C0};

int32_t Wide(const LongRect& r) { return r.right - r.left; }
int32_t High(const LongRect& r) { return r.bottom - r.top; }

LongRect AtOrigin(LongRect r) { return LongRect{0, 0, High(r), Wide(r)}; }

}  // namespace

void CPicture::IPicture(CView* encl, CBureaucrat* sup, int16_t w, int16_t h, int32_t hLoc,
                        int32_t vLoc, uint8_t hSize, uint8_t vSize) {
  IPanorama(encl, sup, w, h, hLoc, vLoc, hSize, vSize);
  centred = 0;
  scale = 100;
  SetWantsClicks(true);
}

void CPicture::Dispose() {
  ForgetPic();
  CPanorama::Dispose();
}

void CPicture::SetMacPicture(Handle newPicture) {
  ForgetPic();
  picture = newPicture;
  if (picture && !namedImage) {
    if (!fixedFrame) GetPictureFrame(picture, &pictureFrame);
    // Bitmap data is decoded once, here; PDF pages are drawn from the data.
    if (!IsPDFPicture(picture) && SizeOf(picture) <= kMostImageBytes) image = new PNGImage(picture);
    if (!centred) BoundsAtScale();
  }
  Refresh();
}

void CPicture::BoundsAtScale() {
  LongRect shown = AtOrigin(pictureFrame);
  if (scale > 0) ScaleRect(shown, scale / 100.0);
  SetPictureBounds(AtOrigin(shown));
}

void CPicture::SetScale(int16_t percent) {
  scale = percent;
  centred = 0;
  if (picture) BoundsAtScale();
  Refresh();
}

void CPicture::SetCentred(bool on) {
  centred = on;
  scale = -1;
  if (!picture) return;
  if (centred) {
    SetPosition(LongPoint{frame.top, frame.left});
    SetPictureBounds(frame);
  } else {
    SetPictureBounds(AtOrigin(pictureFrame));
    SetPosition(position);
  }
}

void CPicture::SetPictureBounds(const LongRect& r) {
  // Only a document view of a scroll pane places its native view by its bounds.
  if (scrollPane)
    SetBounds(r);
  else
    bounds = r;
}

void CPicture::UsePICT(int16_t) {
  // No PDF image is compiled into the program: there is nothing to show.
}

bool CPicture::HavePic() { return decodedImage != nullptr || picture != nullptr; }

void CPicture::ForgetPic() {
  delete image;
  image = nullptr;
  if (decodedImage) cairo_surface_destroy(decodedImage);
  decodedImage = nullptr;
  if (picture) DisposeHandle(picture);
  picture = nullptr;
}

void CPicture::GetExtent(int32_t& h, int32_t& v) {
  h = Wide(bounds);
  v = High(bounds);
}

void CPicture::Activate() {
  CPanorama::Activate();
  if (background) Refresh();
}

void CPicture::Deactivate() {
  CPanorama::Deactivate();
  if (background) Refresh();
}

void CPicture::DrawBackground() {
  if (!background) return;
  SetForeColor(IsActive() ? &kPyjamaBlue : &kPyjamaInactive, 1);
  FillSolidRect(&frame);
  SetForeColor(&kBlack, 1);
}

void CPicture::DrawFitted(PNGImage* shown) {
  LongRect r;
  shown->GetBounds(&r);
  if (Wide(r) <= 0 || High(r) <= 0) return;
  if (cover) {
    CoverRectRetainingAspect(r, frame);
  } else {
    const double ratio = std::min(double(High(frame) - 2 * inset) / High(r), double(Wide(frame) - 2 * inset) / Wide(r));
    if (!(ratio > 0)) return;
    ScaleRect(r, ratio);
    CentreRect(r, aperture);
  }
  DrawPNG(shown, &r, 1, darkened, nullptr, 0);
}

void CPicture::DrawOutline() {
  LongRect r = frame;
  r.right -= 1;
  SetForeColor(&kLightGrey, 1);
  FrameRect(&r);
  SetForeColor(&kBlack, 1);
}

void CPicture::Draw(const LongRect&) {
  cairo_t* context = GetContext();
  if (!context) return;
  if (erase) {
    SetForeColor(&kWhite, 1);
    FillSolidRect(&frame);
    SetForeColor(&kBlack, 1);
  }
  auto drawNamed = [&] {
    DrawBackground();
    PNGImage named(placeholder);
    DrawFitted(&named);
  };
  if (namedImage && placeholder[0]) {
    drawNamed();
  } else if (decodedImage) {
    LongRect r{0, 0, cairo_image_surface_get_height(decodedImage), cairo_image_surface_get_width(decodedImage)};
    CentreRect(r, aperture);
    PNGImage shown(cairo_surface_reference(decodedImage));
    DrawPNG(&shown, &r, 1, 0, nullptr, 0);
  } else if (picture && IsPDFPicture(picture)) {
    LongRect r = pictureFrame;
    cairo_save(context);
    if (!centred) {
      r = AtOrigin(r);
      if (scale != 100 && scale > 0) ScaleRect(r, scale / 100.0);
      cairo_rectangle(context, aperture.left, aperture.top, Wide(aperture), High(aperture));
      cairo_clip(context);
    } else {
      if (scale != -1 && scale != 100 && scale > 0) ScaleRect(r, scale / 100.0);
      CentreRect(r, aperture);
    }
    SafeDrawPictureInContext(picture, &r, context, 1);
    cairo_restore(context);
  } else if (image) {
    DrawBackground();
    DrawFitted(image);
  } else if (!picture && placeholder[0]) {
    drawNamed();
  }
  if (outline) DrawOutline();
}

// ---- CQTPicture ----

void CQTPicture::Dispose() {
  ForgetPic();
  CPicture::Dispose();
}

void CQTPicture::Specify(const CFileSpec* spec) {
  ForgetPic();
  if (!spec) return;
  file.Specify(spec);
  imageFromFile = 1;
  Refresh();
}

void CQTPicture::Specify(Handle data) {
  ForgetPic();
  imageData = CopyOf(data);
  Refresh();
}

Handle CQTPicture::GetNativeData() {
  if (imageData) return CopyOf(imageData);
  if (imageFromFile) {
    Handle data = nullptr;
    bool opened = false;
    if (platform::ReadWholeFile(file.GetNativePathString(), &data, &opened) != noErr) {
      DisposeHandle(data);
      return nullptr;
    }
    return data;
  }
  return nullptr;
}

bool CQTPicture::HavePic() {
  if (imageFromFile) return platform::ItemExists(file.GetNativePathString()) == noErr;
  if (imageData) return true;
  return CPicture::HavePic();
}

void CQTPicture::ForgetDrawn() {
  delete drawn_.image;
  drawn_ = {};
}

void CQTPicture::ForgetPic() {
  CPicture::ForgetPic();
  ForgetDrawn();
  file.IFileSpec();
  file.SetGood(false);
  imageFromFile = 0;
  if (imageData) DisposeHandle(imageData);
  imageData = nullptr;
}

void CQTPicture::Draw(const LongRect& area) {
  // What is shown: the own data, or the file as it is now (its length and time tell a
  // changed file from the one decoded last).
  std::string source;
  struct stat status {};
  if (imageData) {
    char key[64];
    std::snprintf(key, sizeof key, "data:%p:%zu", static_cast<void*>(imageData), SizeOf(imageData));
    source = key;
  } else if (imageFromFile && ::stat(file.GetNativePathString().c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
    source = "file:" + file.GetNativePathString() + ":" + std::to_string(status.st_size) + ":" +
             std::to_string(status.st_mtim.tv_sec) + "." + std::to_string(status.st_mtim.tv_nsec);
  }
  if (namedImage || source.empty()) {
    ForgetDrawn();
    CPicture::Draw(area);
    return;
  }
  if (!GetContext()) return;
  if (erase) {
    SetForeColor(&kWhite, 1);
    FillSolidRect(&frame);
    SetForeColor(&kBlack, 1);
  }
  auto readData = [&]() -> Handle {
    if (imageData) return imageData;
    if (uint64_t(status.st_size) > kMostImageBytes) return nullptr;
    return ReadFromFileIntoHandle(&file);
  };
  Handle data = nullptr;
  if (source != drawn_.source) {
    ForgetDrawn();
    drawn_.source = source;
    data = readData();
    int16_t w = 0, h = 0;
    if (data && QTGetBounds(data, &w, &h) == 0 && w > 0 && h > 0) {
      drawn_.naturalWidth = w;
      drawn_.naturalHeight = h;
      drawn_.pdf = IsPDFPicture(data);
    }
  }
  if (drawn_.naturalWidth > 0) {
    LongRect r{0, 0, drawn_.naturalHeight, drawn_.naturalWidth};
    if (scale != 0)
      ScaleRect(r, std::min(double(High(frame)) / drawn_.naturalHeight, double(Wide(frame)) / drawn_.naturalWidth));
    CentreRect(r, frame);
    if (drawn_.pdf) {
      if (!data) data = readData();
      if (data) DrawImage(data, &r, 1, nullptr, 0);
    } else {
      if (!drawn_.image || drawn_.width != Wide(r) || drawn_.height != High(r)) {
        if (!data) data = readData();
        delete drawn_.image;
        drawn_.image = nullptr;
        if (cairo_surface_t* surface = DecodeAtSize(data, Wide(r), High(r))) {
          drawn_.image = new PNGImage(surface);
          drawn_.width = Wide(r);
          drawn_.height = High(r);
        }
      }
      if (drawn_.image) DrawPNG(drawn_.image, &r, 1, darkened, nullptr, 0);
    }
  }
  if (data && data != imageData) DisposeHandle(data);
  if (outline) DrawOutline();
}

std::string CQTPicture::ExportPicture() {
  Handle data = GetMacPicture();
  if (!data) return {};
  const OSType type = ClipboardKind(data);
  if (!type) return {};
  CXDataFile* out = MakeTempFile("ExportPicture", type);
  if (!out) return {};
  std::string path = out->GetNativePathString();
  const OSErr written = out->WriteAll(data);
  const OSErr closed = out->Close();
  if (written != noErr || closed != noErr) {
    out->ThrowOut();
    path.clear();
  }
  out->Dispose();
  return path;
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

void CDraggablePicture::Changed() {
  ++generation;
  CQTPicture::DoCommand(kItemMessage | itemNumber);
  Refresh();
}

bool CDraggablePicture::CopyToClipboard() {
  if (!gClipboard) return false;
  gClipboard->ClearClipboard();
  Handle data = GetMacPicture();
  if (!data) return false;
  const OSType kind = ClipboardKind(data);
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
    case kPaste: {
      Handle data = NewHandle(0);
      if (gClipboard && data && gClipboard->GetGlobalScrap(kPDF, data) && IsPDFPicture(data)) {
        SetMacPicture(data);
        const int32_t frameWidth = pictureFrame.right - pictureFrame.left,
                      frameHeight = pictureFrame.bottom - pictureFrame.top;
        if (!fixedFrame && HavePic() && frameWidth > 0 && frameHeight > 0) {
          double fit = std::min({1.0, double(height) / frameHeight, double(width) / frameWidth});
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
  if (!HavePic() && !(fixedFrame && displayAllowed)) {
    gBartender->EnableCmd(cmdImportImage);
  } else if (IsEnabled()) {
    if (HavePic()) {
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
  if (CWindow* window = GetEnclosingWindow())
    if (auto* director = dynamic_cast<CDirector*>(window->GetSupervisor()))
      director->gopher = this;
  return true;
}

void CDraggablePicture::UnbecomeGopher() {
  CBureaucrat::UnbecomeGopher();
  SetBorder(nullptr);
}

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
  ++generation;
  centred = 1;
  if (CWindow* window = GetEnclosingWindow())
    if (auto* form = dynamic_cast<CForm*>(window->GetSupervisor())) form->ItemHit(itemNumber);
  return 0;
}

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
