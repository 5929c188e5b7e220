// The makers of the form items that are panes of their own kind: picture wells, sliders,
// tab controls, web views, and the pictures that stand in a list's place.
#include <string>

#include "foundation/core/log.h"
#include "foundation/text/pstring.h"
#include "framework/views/appimages.h"
#include "framework/forms/formmakers.h"
#include "framework/forms/formtemplate.h"
#include "framework/views/picture.h"
#include "framework/forms/slider.h"
#include "framework/forms/webview.h"
#include "framework/forms/xtabs.h"
#include "platform/memory.h"

namespace {

// Enabling is set either way, but visibility only goes one way: a clear bit hides the pane, a set
// bit does not show it.
void SettleFlags(CPane* pane, const tTemplate& entry) {
  if (entry.flags & kItemFlagEnabled)
    pane->Enable();
  else
    pane->Disable();
  if (!(entry.flags & kItemFlagVisible)) pane->Hide();
}

// A compiled-in image into the picture; false, logged, when there is none of that name.
bool LoadAppImage(CQTPicture* picture, const std::string& name) {
  const AppImage* image = FindAppImage(name.c_str());
  Handle data = nullptr;
  // The missing image is tested first, so image->data is read only when the name was found.
  // PtrToHand copies the bytes into a new handle.
  if (!image || PtrToHand(image->data, &data, Size(image->size)) != noErr) {
    ConsoleOutput("[ERROR] no image named %s", name.c_str());
    return false;
  }
  picture->Specify(data);
  // The handle belongs to this function and dies here, so Specify must not hold on to it.
  DisposeHandle(data);
  return true;
}

CPane* MakePicture(CForm* form, int16_t item, const tTemplate& entry, CView* enclosure) {
  auto* picture = new CDraggablePicture;
  const LongRect& r = entry.rect;
  picture->IPicture(enclosure, form, int16_t(r.right - r.left), int16_t(r.bottom - r.top), r.left,
                    r.top, entry.hSizing, entry.vSizing);
  picture->itemNumber = item;
  picture->scale = -1;
  picture->centred = 1;
  // Script forms may show, preview and take dropped images.
  if (form->suppliedTemplate || form->formNumber < 0) {
    picture->displayAllowed = 1;
    picture->previewHere = 1;
    picture->contextualCommands = 1;
    picture->acceptsDrops = 1;
  }
  // The template's text is the picture's name; an empty one gives a picture with nothing loaded,
  // and no log entry.
  std::string name = PToStd(entry.text);
  if (!name.empty()) {
    // An installed hook replaces the lookup among the compiled-in images. A name that fails is
    // only logged, and the pane is still returned so that the form has its item.
    bool loaded = gPictureHooks.loadPictureWithMnemonic
                      ? gPictureHooks.loadPictureWithMnemonic(picture, name)
                      : LoadAppImage(picture, name);
    if (!loaded) ConsoleOutput("[ERROR] form %d item %d: no picture %s", int(form->formNumber),
                               int(item), name.c_str());
  }
  // IPicture gets no flags from the template, so they are applied here.
  SettleFlags(picture, entry);
  return picture;
}

// Pictures by number: 1 to 10000 the image of that number, beyond it "ICON<number>".
CPane* MakeListPicture(CForm* form, int16_t, const tTemplate& entry, CView* enclosure) {
  auto* picture = new CQTPicture;
  const LongRect& r = entry.rect;
  picture->IPicture(enclosure, form, int16_t(r.right - r.left), int16_t(r.bottom - r.top), r.left,
                    r.top, entry.hSizing, entry.vSizing);
  // The template holds the number negated: -500 loads the image named "500", -12000 the one named
  // "ICON12000". Only the first kind is centred.
  int32_t number = -int32_t(entry.number);
  if (number <= 10000) {
    picture->centred = 1;
    LoadAppImage(picture, std::to_string(number));
  } else {
    LoadAppImage(picture, "ICON" + std::to_string(number));
  }
  return picture;
}

CPane* MakeSlider(CForm* form, int16_t item, const tTemplate& entry, CView* enclosure) {
  auto* slider = new CSlider;
  slider->ISlider(enclosure, form, entry, item);
  return slider;
}

CPane* MakeWebView(CForm* form, int16_t item, const tTemplate& entry, CView* enclosure) {
  auto* view = new CWebView;
  view->IWebView(enclosure, form, entry, item);
  return view;
}

CPane* MakeTabControl(CForm* form, int16_t item, const tTemplate& entry, CView* enclosure) {
  auto* tabs = new CTabControl;
  tabs->ITabControl(enclosure, form, entry, item);
  return tabs;
}

}  // namespace

void InstallPaneMakers() {
  gFormItemMakers[kItemPicture] = MakePicture;
  gFormItemMakers[kItemWebView] = MakeWebView;
  gFormItemMakers[kItemSlider] = MakeSlider;
  gFormItemMakers[kItemTabControl] = MakeTabControl;
  // List pictures are not registered under an item kind, so their maker goes in a separate pointer
  // instead of the table by kind.
  gListPictureMaker = MakeListPicture;
}
