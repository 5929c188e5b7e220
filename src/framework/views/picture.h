// Picture panes. CPicture shows a PDF's first page at its own size, scaled or centred, and
// bitmaps, decoded and named images fitted; CQTPicture shows any image data it keeps, or an
// image file, fitted; CDraggablePicture is the picture well of forms (template kind 12):
// images come in by paste, the import dialog and drops of image files, go out by copy and
// cut, and every change of content raises a generation that scripts read.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/files/filespec.h"
#include "framework/forms/form.h"
#include "framework/views/imagedata.h"
#include "framework/views/panorama.h"
#include "framework/views/pictureimage.h"
#include "framework/views/view.h"
#include "platform/mactypes.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

class CContextMenu;

// Services a later layer gives pictures. None installed: a picture named in a template is
// a compiled-in image of that name, and "Display Image..." shows nothing.
struct PictureHooks {
  // Loads the picture a template's text names; false when there is none.
  bool (*loadPictureWithMnemonic)(class CQTPicture* picture, const std::string& name) = nullptr;
  // Shows image data in the report preview.
  void (*dumpImageToPreview)(Handle data) = nullptr;
};
extern PictureHooks gPictureHooks;

// A raster image file (PNG, JPEG, GIF, TIFF, BMP) decoded into a new surface the caller
// destroys; null when it cannot be read or decoded, or exceeds the limits above.
cairo_surface_t* DecodeRasterImageFile(const std::string& path);
cairo_surface_t* DecodeRasterImageData(const uint8_t* bytes, size_t length);
// Image data (a PDF's first page or a raster image) drawn scaled into the rectangle; false
// when it does not decode.
bool DrawImageDataInRect(cairo_t* context, const uint8_t* bytes, size_t length, double x,
                         double y, double w, double h);

// A scrollable pane showing one picture: PDF data's first page at its scale, or centred;
// bitmap data, a decoded image or a named application image fitted into the pane.
class CPicture : public CPanorama {
 public:
  void Dispose() override;

  virtual void IPicture(CView* enclosure, CBureaucrat* supervisor, int16_t width, int16_t height,
                        int32_t hLocation, int32_t vLocation, uint8_t hSizing, uint8_t vSizing);
  virtual void ForgetPic();
  virtual bool HavePic();
  // The picture's data, still the view's.
  virtual Handle GetMacPicture() { return picture; }
  // Takes the image data (null: none) after forgetting the picture. Unless a named image
  // is shown, its frame is measured and, unless centred, gives the bounds at the scale.
  void SetMacPicture(Handle picture);
  // Stores the scale in percent and ends centring; the bounds follow.
  void SetScale(int16_t percent);
  // Centred: the pane's frame is the bounds and the scroll position its top left.
  void SetCentred(bool on);
  // The compiled-in PDF image of that number; none is compiled in, so nothing changes.
  void UsePICT(int16_t id);
  void GetExtent(int32_t& h, int32_t& v) override;
  void Activate() override;
  void Deactivate() override;
  void Draw(const LongRect& area) override;

  Handle picture = nullptr;  // owned
  LongRect pictureFrame{};   // the picture's own frame
  cairo_surface_t* decodedImage = nullptr;  // owned; drawn at its pixel size, centred
  PNGImage* image = nullptr;                // owned; fitted into the pane less the inset
  uint8_t fixedFrame = 0;
  uint8_t centred = 0;
  uint8_t outline = 0;     // a light-grey frame around the pane
  uint8_t namedImage = 0;  // show the application image `placeholder` whatever the picture
  uint8_t darkened = 0;    // images under a black film
  uint8_t background = 0;  // the window's band colour behind the image
  uint8_t cover = 0;       // images cover the pane instead of fitting inside it
  uint8_t erase = 0;       // white behind everything
  int16_t inset = 0;       // kept between the pane's frame and a fitted image
  int16_t scale = 100;     // percent; -1 while centred
  // The application image shown when the named-image flag is set, or when there is nothing
  // else to show.
  char placeholder[32] = {};

 protected:
  // Fills the frame with the band colour when the flag asks for it.
  void DrawBackground();
  // The image fitted into the frame less the inset (or covering it) and centred.
  void DrawFitted(PNGImage* shown);
  void DrawOutline();
  void SetPictureBounds(const LongRect& bounds);
  // The picture's frame at the scale, from (0, 0).
  void BoundsAtScale();
};

class CQTPicture : public CPicture {
 public:
  void Dispose() override;
  // The file's image; the file is read when drawn, again once it changed.
  void Specify(const CFileSpec* file);
  // A copy of the image data.
  void Specify(Handle data);
  // A new handle with the image's data in its own format; null when there is none.
  Handle GetNativeData();
  bool HavePic() override;
  void ForgetPic() override;
  void Draw(const LongRect& area) override;
  // The path of a new temporary file holding the picture (PDF, PNG or JPEG); empty when
  // there is none, it is of another kind, or the file cannot be written.
  std::string ExportPicture();

  Handle imageData = nullptr;  // owned
  uint8_t imageFromFile = 0;
  CFileSpec file;

 private:
  // The image decoded at the size last drawn, and what it was decoded from: the data, or
  // the file's path, length and time.
  struct Drawn {
    PNGImage* image = nullptr;
    std::string source;
    int width = 0, height = 0;                // of the decoded image
    int naturalWidth = 0, naturalHeight = 0;  // of the image itself
    bool pdf = false;
  } drawn_;
  void ForgetDrawn();
};

// The picture well of forms: an item whose item message goes to its form at each change.
class CDraggablePicture : public CQTPicture, public MFormItemText {
 public:
  void Dispose() override;
  void DoCommand(int32_t command) override;
  void UpdateMenus() override;
  bool BecomeGopher() override;
  void UnbecomeGopher() override;
  void DoClick(const LongPoint& point, CMachineEvent* event) override;
  void AddContextualCommands(CContextMenu* menu) override;
  void AdjustCursor(const LongPoint&) override {}
  // On a picture that takes drops, a dropped image file (PDF, TIFF, PNG, BMP, GIF or JPEG)
  // loads; 0 on every path, so the drop never goes on to the form.
  int16_t ReceiveDrag(void* pasteboard) override;
  void IPicture(CView* enclosure, CBureaucrat* supervisor, int16_t width, int16_t height,
                int32_t hLocation, int32_t vLocation, uint8_t hSizing, uint8_t vSizing) override;
  // The picture's data, as a copy the picture owns; null when there is none.
  Handle GetMacPicture() override;
  // "content:<kind> generation:<n>" for scripts.
  std::string GetGeneration();
  std::string ItemText() override { return GetGeneration(); }

  int16_t itemNumber = 0;
  Handle dataCopy = nullptr;  // owned
  uint8_t displayAllowed = 0;
  uint8_t deleteHere = 0;
  uint8_t previewHere = 0;
  uint8_t contextualCommands = 0;
  uint8_t acceptsDrops = 0;
  int32_t firstImportType = 0;
  int32_t generation = 0;

 private:
  // False when the clipboard did not take the picture.
  bool CopyToClipboard();
  void Changed();  // generation, item message, redraw
};

// Sent up by "Display Image..." when the picture is not shown here.
constexpr int32_t cmdShowReferredRecord = 3052;
