// The menu tool: the menu built from its text at each click, the delegate's say before and
// after, report items, the choice by typed word, the filter pop-up fitted to its chosen
// item, and the two looks (a tool with a triangle, or a lozenge inside a search field).
// A choice may close the window, so the tool checks that it still exists before it
// touches itself again.
#include "lists/panes/menutoolicon.h"

#include <cmath>
#include <cairo.h>

#include <algorithm>
#include <cctype>

#include "app/shell/commandstrings.h"
#include "foundation/text/pstring.h"
#include "foundation/core/waitcursor.h"
#include "framework/core/bartender.h"
#include "framework/core/machineevent.h"
#include "framework/forms/form.h"
#include "framework/views/appimages.h"
#include "framework/views/window.h"
#include "platform/events.h"
#include "platform/menu.h"

namespace {

// The pop-up arrow, loaded once and kept for the life of the process.
cairo_surface_t* Triangle() {
  static cairo_surface_t* triangle = AppImageSurface("popupArrow");
  return triangle;
}

void PaintImageInto(cairo_t* cr, cairo_surface_t* image, double x, double y, double w, double h,
                    double alpha = 1) {
  if (!cr || !image) return;
  const int iw = cairo_image_surface_get_width(image), ih = cairo_image_surface_get_height(image);
  if (iw <= 0 || ih <= 0) return;
  cairo_save(cr);
  cairo_translate(cr, x, y);
  cairo_scale(cr, w / iw, h / ih);
  cairo_set_source_surface(cr, image, 0, 0);
  cairo_paint_with_alpha(cr, alpha);
  cairo_restore(cr);
}

// A piece a click cannot choose: a separator "(-" or a disabled "(" item.
bool Unchoosable(const std::string& piece) {
  return !piece.empty() && piece[0] == '(';
}

}  // namespace

void CMenuToolIcon::SetMenu(std::vector<int32_t> commands, std::string text) {
  itemCommands = std::move(commands);
  menuText = std::move(text);
  Triangle();
}

void CMenuToolIcon::SetDelegate(CForm* form, std::string key) {
  delegate = form;
  delegateKey = std::move(key);
}

void CMenuToolIcon::Dispose() {
  menuText.clear();
  menuText.shrink_to_fit();
  CToolIcon::Dispose();
}

// ---- the items ----

int16_t CMenuToolIcon::PCountMItems() const {
  if (menuText.empty()) return 0;
  return int16_t(1 + std::count(menuText.begin(), menuText.end(), ';'));
}

std::string CMenuToolIcon::Piece(int16_t n) const {
  if (n < 1 || n > PCountMItems()) return {};
  size_t start = 0;
  for (int16_t i = 1; i < n; ++i) start = menuText.find(';', start) + 1;
  size_t end = menuText.find(';', start);
  return menuText.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

void CMenuToolIcon::PGetDfItemStr(StringPtr text) const {
  // Item 0 reads as the first; a P-string holds at most 255 bytes of it.
  StdToP(Piece(defaultItem == 0 ? 1 : defaultItem), text);
}

int16_t CMenuToolIcon::FindItem(ConstStringPtr itemName) const {
  const int16_t n = PCountMItems();
  for (int16_t i = 1; i <= n; ++i) {
    Str255 piece;
    StdToP(Piece(i), piece);
    if (CompPStrings(itemName, piece) == 0) return i;
  }
  return 0;
}

void CMenuToolIcon::PSetDfltItem(int16_t item) {
  previousDefault = defaultItem;
  defaultItem = item;
  if (popupStyle) FitPopup();
  Refresh();
}

void CMenuToolIcon::SelectByWord(ConstStringPtr word) {
  if (word[0] >= 1 && word[1] == '(') return;
  bool chosen = false;
  if (word[0] == 1 && word[1] == '\\') {
    if (!Unchoosable(Piece(1)) && PCountMItems() > 0) {
      PSetDfltItem(1);
      chosen = true;
    }
  } else if (word[0] > 0 && !menuText.empty()) {
    // The first occurrence that lies in an item a click could choose.
    BoyerMooreSearch search(word + 1, word[0], true);
    const char* text = menuText.data();
    uint32_t from = 0;
    while (from < menuText.size()) {
      const int32_t at = search.Find(text + from, uint32_t(menuText.size() - from));
      if (at < 0) break;
      const size_t position = from + size_t(at);
      const int16_t item = int16_t(1 + std::count(menuText.begin(), menuText.begin() + long(position), ';'));
      if (!Unchoosable(Piece(item))) {
        PSetDfltItem(item);
        chosen = true;
        break;
      }
      from = uint32_t(position + 1);
    }
  }
  selected = 0;
  if (chosen) {
    if (supervisor) supervisor->DoCommand(kFilterChoice);
  } else {
    Refresh();
  }
}

// ---- the icon pane's states ----

void CMenuToolIcon::SetSelect(int16_t state) {
  if (!popupStyle) CToolIcon::SetSelect(state);
}

void CMenuToolIcon::SetEnable(bool on) {
  if (!popupStyle) CToolIcon::SetEnable(on);
}

// ---- the click ----

void CMenuToolIcon::DoClick(const LongPoint&, CMachineEvent*) {
  if (!CommandEnabled()) {
    MySysBeep();
    return;
  }
  if (!enabled) return;
  previousDefault = defaultItem;
  pressed = 1;
  Refresh();
  auto* menu = new platform::Menu;
  if (!menuText.empty()) AppendMachineMenu(menu, menuText, true);
  // With nothing to print them, report items cannot be chosen.
  if (!gNavHooks.printNamedReport)
    for (size_t i = 0; i < itemCommands.size() && i < size_t(menu->Count()); ++i)
      if (itemCommands[i] == kReportItem) menu->SetEnabled(int16_t(i + 1), false);
  DetectDisposal(this);
  if (delegate) {
    delegate->AboutToPopToolMenu(delegateKey.c_str(), menu);
    if (Disposed(this)) {
      KillMachineMenu(menu);
      return;
    }
  }
  // At the tool's bottom-left corner, 3 pixels up.
  LongRect global;
  Prepare();
  FrameToGlobalR(frame, global);
  const int16_t item = DoMachinePopupMenu(menu, LongPoint{global.bottom - 3, global.left}, 0, nullptr);
  pressed = 0;
  Refresh();
  if (item <= 0) {
    KillMachineMenu(menu);
    return;
  }
  if (delegate && delegate->DoToolMenu(delegateKey.c_str(), menu, item)) {
    KillMachineMenu(menu);
    return;
  }
  if (Disposed(this)) {
    KillMachineMenu(menu);
    return;
  }
  const size_t index = size_t(item - 1);
  if (index < itemCommands.size() && itemCommands[index] == kReportItem) {
    const platform::MenuItem* chosen = menu->Item(item);
    std::string report = chosen ? chosen->text : std::string();
    KillMachineMenu(menu);
    PrintNamedReport(report);
    return;
  }
  KillMachineMenu(menu);
  PSetDfltItem(item);
  int32_t command = itemCommands.empty() ? kFilterChoice
                    : index < itemCommands.size() ? itemCommands[index]
                                                  : 0;
  if (command && supervisor) supervisor->DoCommand(command);
}

// ---- fitting the filter pop-up ----

void CMenuToolIcon::FitPopup() {
  int32_t wanted = 21;
  if (defaultItem > 1) {
    std::string text = Piece(defaultItem);
    // The small font, measured whether or not the tool is drawing.
    CanvasCreateFont(gSystemFontName, 11, 0);
    wanted = int32_t(std::ceil(XTextWidth(text.data(), 0, int16_t(std::min<size_t>(text.size(), 255))))) + 29;
  }
  const int32_t growth = wanted - width;
  if (growth == 0) return;
  // The box holding the pop-up and the search text keeps its right edge: it grows to the
  // left, and the pop-up, keeping its place at the box's left, grows to the right.
  auto* box = dynamic_cast<CPane*>(enclosure);
  if (box) box->ChangeSize(LongRect{0, -growth, 0, 0}, false);
  ChangeSize(LongRect{0, 0, 0, growth}, false);
  if (boxBorder) boxBorder->ChangeSize(LongRect{0, -growth, 0, 0}, false);
  if (auto* owner = dynamic_cast<CPane*>(supervisor)) owner->ChangeSize(LongRect{0, 0, 0, 0}, false);
  if (boxBorder) boxBorder->Refresh();
  if (box) box->Refresh();
}

// ---- drawing ----

std::string CMenuToolIcon::DrawnName() const {
  return CToolIcon::DrawnName() + "\u00A0";
}

void CMenuToolIcon::Draw(const LongRect& area) {
  if (popupStyle) {
    DrawPopup();
    return;
  }
  CToolIcon::Draw(area);
  cairo_t* cr = GetContext();
  if (!cr || !enabled || !WindowIsActive()) return;
  cairo_surface_t* arrow = SharedAppImageSurface("SICN10167");
  if (!arrow) return;
  const int aw = cairo_image_surface_get_width(arrow), ah = cairo_image_surface_get_height(arrow);
  double x, y;
  if (iconFrame.right > iconFrame.left && iconFrame.bottom > iconFrame.top) {
    LongRect box = IconFrame();
    x = box.right + 3;
    y = box.top + (box.bottom - box.top - ah) / 2.0;
  } else {
    std::string text = DrawnName();
    SmallFont();
    const int32_t tw = int32_t(std::ceil(XTextWidth(text.data(), 0, int16_t(text.size()))));
    x = frame.left + (frame.right - frame.left) / 2.0 + tw / 2.0;
    y = frame.bottom - 8 - ah / 2.0;
  }
  PaintImageInto(cr, arrow, x, y, aw, ah);
  cairo_surface_destroy(arrow);
}

void CMenuToolIcon::DrawPopup() {
  cairo_t* cr = GetContext();
  RGBColor previousBack;
  GetBackColor(&previousBack);
  UseHQRendering(true);
  const LongRect area{frame.top, frame.left, frame.bottom - 1, frame.right - 1};
  auto derive = [&](uint16_t component) {
    const int h = component >> 8;
    const int v = selected ? 128 + h / 2 : 255 - (255 - h) / 3;
    return uint16_t(v * 257);
  };
  const RGBColor lozenge{derive(colour.red), derive(colour.green), derive(colour.blue)};
  const auto radius = int16_t((area.bottom - area.top + 1) / 2);
  if (defaultItem == 0 || defaultItem == 1) {
    if (selected) {
      SetForeColor(&lozenge, 1);
      LongRect behind{frame.top + 2, frame.left, frame.top + 15, frame.left + 20};
      FillRoundRect(&behind, radius);
    }
    cairo_surface_t* icon = SharedAppImageSurface("ICON9210");
    PaintImageInto(cr, icon, frame.left + 3, frame.top + 2, 19, 13, enabled ? 1 : 0.5);
    if (icon) cairo_surface_destroy(icon);
  } else {
    SetForeColor(&lozenge, 1);
    FillRoundRect(&area, radius);
    if (enabled) {
      SetForeColor(&colour, 1);
      FrameRoundRect(&area, radius);
    }
    std::string text = Piece(defaultItem);
    SmallFont();
    RGBColor ink = WindowIsActive() ? RGBColor{0, 0, 0} : RGBColor{32768, 32768, 32768};
    SetForeColor(&ink, 1);
    SetBackColor(&lozenge);
    LongRect textRect{area.top, area.left, area.bottom, area.right - 8};
    WriteText(text.data(), int16_t(std::min<size_t>(text.size(), 255)), &textRect, 'C');
    if (enabled)
      PaintImageInto(cr, Triangle(), area.right - 9 - 3.5, area.top + (area.bottom - area.top) / 2.0 - 3.5, 7, 7);
  }
  UseHQRendering(false);
  SetBackColor(&previousBack);
}
