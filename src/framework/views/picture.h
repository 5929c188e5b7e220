// Picture panes. CPicture shows one image (PDF's first page, or PNG, JPEG, GIF, TIFF or BMP)
// at its own size, scaled or fitted and centred; CQTPicture shows the image data it keeps
// or an image file; CDraggablePicture is the picture well of forms (template kind 12):
// images come in by paste, the import dialog and drops of image files, go out by copy and
// cut, and every change of content raises a generation that scripts read.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/files/filespec.h"
#include "framework/forms/form.h"
#include "framework/views/imagedata.h"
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

class CPicture : public CPane {
 public:
  void Dispose() override;

  virtual void IPicture(CView* enclosure, CBureaucrat* supervisor, int16_t width, int16_t height,
                        int32_t hLocation, int32_t vLocation, uint8_t hSizing, uint8_t vSizing);
  // Takes the image data (null: none) after forgetting the image; unless the frame is
  // fixed the picture's own frame comes from it. Data that does not decode shows nothing.
  virtual void SetMacPicture(Handle picture);
  virtual bool HavePic();
  virtual void ForgetPic();
  // Stores the scale in percent and ends centring.
  void SetScale(int16_t percent);
  void SetCentred(bool on) { centred = on; }
  void Draw(const LongRect& area) override;

  // The image's size in points; 0 by 0 with none.
  int32_t ImageWidth() const;
  int32_t ImageHeight() const;

  Handle picture = nullptr;  // owned
  LongRect pictureFrame{};   // the picture's own frame
  uint8_t fixedFrame = 0;
  uint8_t centred = 0;
  int16_t scale = -1;  // percent; -1 for none
  char placeholder[32] = {};  // the image shown when there is none

 protected:
  // Decodes data for showing; false (and nothing shown) when it does not decode.
  bool TakeImage(const uint8_t* bytes, size_t length);
  void DropImage();
  PictureImage* image_ = nullptr;
};

class CQTPicture : public CPicture {
 public:
  void Dispose() override;
  // The file's image; the file is read again whenever the data is asked for.
  void Specify(const CFileSpec* file);
  // A copy of the image data.
  void Specify(Handle data);
  // A new handle with the image's data in its own format; null when there is none.
  Handle GetNativeData();
  bool HavePic() override;
  void ForgetPic() override;

  Handle imageData = nullptr;  // owned
  uint8_t imageFromFile = 0;
  CFileSpec file;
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
  Handle GetMacPicture();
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
