// The layout check of forms, over template rectangles or built frames.
#include "framework/forms/formtemplatelayout.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "foundation/core/log.h"
#include "framework/forms/form.h"
#include "framework/forms/formtemplate.h"
#include "framework/views/view.h"
#include "framework/forms/xwindow.h"

namespace {

// The static text that marks the minimum size holds just "Ω".
bool IsSizeMarker(const CTemplate& item) {
  // A P-string: the length byte 2, then the two UTF-8 bytes. Comparing all three includes the
  // length, so a longer text that merely starts with the same character is no marker.
  static const unsigned char kMarker[] = {2, 0xCE, 0xA9};
  return item.kind == kItemStaticText && std::memcmp(item.text, kMarker, sizeof kMarker) == 0;
}

bool Overlap(const LongRect& a, const LongRect& b) {
  // Strict comparisons let items touch: frames spanning 0 to 10 and 10 to 20 share an edge but do
  // not overlap.
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

bool RectContains(const LongRect& outer, const LongRect& inner) {
  // Shared edges count as inside, so two equal rectangles contain each other.
  return inner.left >= outer.left && inner.right <= outer.right && inner.top >= outer.top &&
         inner.bottom <= outer.bottom;
}

bool ItemEncloses(const LayoutItem& outer, const LayoutItem& inner) {
  return (outer.kind == kItemBorder || outer.kind == kItemTabControl) &&
         RectContains(outer.frame, inner.frame);
}

// A control across a border's top edge, inside its sides.
bool StraddlesTopEdge(const LayoutItem& control, const LayoutItem& border) {
  // With a border top at 20, a control from 12 to 28 straddles it, while one from 20 to 36 does
  // not, because its top must lie strictly above the edge.
  const LongRect& c = control.frame;
  const LongRect& b = border.frame;
  return border.kind == kItemBorder && c.top < b.top && c.bottom > b.top && c.left > b.left &&
         c.right < b.right;
}

bool IsControl(int16_t kind) {
  return (kind >= kItemDefaultButton && kind <= kItemPopup) || kind == kItemEditText || kind == kItemSlider;
}

// A tab control holds only the items made after it: one made over an earlier control covers
// it and takes its clicks. (Frames and texts yield their clicks to what they lie over.)
bool TakesClicksOf(const LayoutItem& later, const LayoutItem& control) {
  // Item numbers stand for the order of making. MayOverlap excuses whatever a tab control encloses
  // without regard to that order, so this separate test is what catches a wrong one.
  return later.kind == kItemTabControl && IsControl(control.kind) && later.number > control.number &&
         (later.layer == control.layer || later.layer == 0 || control.layer == 0) &&
         RectContains(later.frame, control.frame);
}

bool MayOverlap(const LayoutItem& a, const LayoutItem& b) {
  // Items on two different nonzero layers never conflict. Layer 0 is compared with every layer: 1
  // and 2 pass here, 0 and 2 go on to the geometric tests.
  if (a.layer != b.layer && a.layer != 0 && b.layer != 0) return true;
  return ItemEncloses(a, b) || ItemEncloses(b, a) || StraddlesTopEdge(a, b) || StraddlesTopEdge(b, a);
}

std::string SizeText(int32_t width, int32_t height) {
  return std::to_string(width) + " x " + std::to_string(height);
}

}  // namespace

FormLayout TemplateLayout(const FormTemplate& form) {
  FormLayout layout;
  const QDRect& window = form.header.rect;
  layout.width = int32_t(window.right) - window.left;
  layout.height = int32_t(window.bottom) - window.top;
  // A size marker among the items replaces this minimum, since the loop below runs afterwards.
  if (form.header.flags & kFormSizeIsMinimum) {
    layout.minWidth = layout.width;
    layout.minHeight = layout.height;
  }
  int16_t number = 0;
  for (const CTemplate& item : form.items) {
    // Counted before the marker is skipped, so each entry keeps its template position;
    // BuiltFormLayout uses that number to find the built item.
    ++number;
    if (IsSizeMarker(item)) {
      // The marker's bottom right corner, in content coordinates, gives the minimum size. It gets
      // no entry of its own, so it is never tested for overlap or bounds.
      layout.minWidth = item.rect.right;
      layout.minHeight = item.rect.bottom;
      continue;
    }
    LayoutItem entry;
    entry.number = number;
    entry.kind = item.kind;
    entry.layer = item.layer;
    entry.visible = (item.flags & kItemFlagVisible) != 0;
    entry.frame = QDtoNativeRect(item.rect);
    layout.items.push_back(entry);
  }
  return layout;
}

FormLayout BuiltFormLayout(CForm& form, const FormTemplate& formTemplate) {
  FormLayout layout = TemplateLayout(formTemplate);
  if (form.xwindow) {
    LongRect content;
    form.xwindow->GetInterior(content);
    layout.width = content.right - content.left;
    layout.height = content.bottom - content.top;
    // The larger of the template's minimum and the window's own limit counts, in each direction
    // separately.
    layout.minWidth = std::max(layout.minWidth, form.xwindow->sizeLimits.left);
    layout.minHeight = std::max(layout.minHeight, form.xwindow->sizeLimits.top);
  }
  for (LayoutItem& entry : layout.items) {
    if (entry.number < 1 || entry.number > int16_t(form.items.size())) continue;
    const CForm::Item& item = form.items[size_t(entry.number - 1)];
    entry.kind = item.kind;  // an icon button made from a button
    auto* pane = item.pane;
    if (!pane) continue;  // no maker for its kind: the template's rectangle stands
    LongRect frame;
    pane->GetFrame(frame);
    // Items may be nested in other views, so frames are brought to window coordinates before they
    // are compared with each other.
    pane->FrameToWindR(frame);
    entry.frame = frame;
    // A pane shows only while every view it lies in does.
    entry.visible = true;
    // The template's visible flag is replaced by the built state. The walk starts at the pane
    // itself and stops at the window, whose own visibility does not count.
    for (CView* view = pane; view && view != form.xwindow; view = view->GetEnclosure())
      if (!view->IsVisible()) entry.visible = false;
  }
  return layout;
}

bool BuildFormLayout(const BuiltInFormTemplate* table, int16_t number, FormLayout* layout) {
  const BuiltInFormTemplate* entry = FindFormTemplateIn(table, number);
  FormTemplate formTemplate{};
  // Reading the template first turns a missing or damaged one into a plain false before any form
  // is built from it.
  if (!entry || !ReadFormTemplate(entry->bytes, entry->length, &formTemplate)) {
    ConsoleOutput("[ERROR] form %d: no readable template", int(number));
    return false;
  }
  // IForm runs with the caller's table in place of the global one. The old table is put back
  // before the result is tested, so a failed opening restores it too.
  const BuiltInFormTemplate* previous = gFormTemplateTable;
  gFormTemplateTable = table;
  auto* form = new CForm;
  bool opened = form->IForm(number, nullptr, nullptr);
  gFormTemplateTable = previous;
  if (!opened) return false;  // the form is gone
  *layout = BuiltFormLayout(*form, formTemplate);
  // The layout holds copied numbers and no panes, so it stays usable after the form is gone.
  form->Dispose();
  return true;
}

// Collects every fault instead of stopping at the first; an empty result means none was found.
// Hidden items are passed over.
std::vector<std::string> CheckFormLayout(const FormLayout& layout) {
  std::vector<std::string> faults;
  if (layout.width <= 0 || layout.height <= 0) {
    faults.push_back("the window is " + SizeText(layout.width, layout.height));
  }
  if (layout.width > kLayoutScreenWidth || layout.height > kLayoutScreenHeight) {
    faults.push_back("the window's " + SizeText(layout.width, layout.height) + " does not fit a " +
                     SizeText(kLayoutScreenWidth, kLayoutScreenHeight) + " screen");
  }
  if (layout.minWidth > layout.width || layout.minHeight > layout.height) {
    faults.push_back("the minimum size " + SizeText(layout.minWidth, layout.minHeight) +
                     " is larger than the window's " + SizeText(layout.width, layout.height));
  }
  // Points into the caller's layout, which does not change during the check.
  std::vector<const LayoutItem*> shown;
  for (const LayoutItem& item : layout.items) {
    if (!item.visible) continue;
    const LongRect& r = item.frame;
    std::string name = "item " + std::to_string(item.number);
    // Tested before the bounds, so an item gets at most one of these two messages. Either way it
    // still joins the pair tests below.
    if (r.right < r.left || r.bottom < r.top) {
      faults.push_back(name + " has a negative size");
    } else if (r.left < 0 || r.top < 0 || r.right > layout.width || r.bottom > layout.height) {
      faults.push_back(name + " lies outside the window's " +
                       SizeText(layout.width, layout.height));
    }
    shown.push_back(&item);
  }
  for (size_t i = 0; i < shown.size(); ++i) {
    // Starting after i visits each pair once and never sets an item against itself.
    for (size_t j = i + 1; j < shown.size(); ++j) {
      const LayoutItem& a = *shown[i];
      const LayoutItem& b = *shown[j];
      if (Overlap(a.frame, b.frame) && !MayOverlap(a, b)) {
        faults.push_back("items " + std::to_string(a.number) + " and " + std::to_string(b.number) +
                         " overlap");
      }
      // Both directions are tried because either item may be the later one; the number comparison
      // lets at most one succeed. This runs even when the overlap itself was excused.
      for (const auto& [later, control] : {std::pair{&a, &b}, std::pair{&b, &a}})
        if (TakesClicksOf(*later, *control))
          faults.push_back("item " + std::to_string(later->number) + " takes the clicks of item " +
                           std::to_string(control->number) + ", made before it");
    }
  }
  return faults;
}
