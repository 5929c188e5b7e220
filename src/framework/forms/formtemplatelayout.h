// The layout check every authored form passes: each visible item lies inside the window,
// no two visible items overlap unless one encloses the other (a border or a tab control),
// they lie in different non-zero layers, or a control straddles a border's top edge (a
// group's title check box); no tab control covers a control made before it (it would take
// that control's clicks); the minimum size fits the window and the window fits a
// 1280 x 800 screen. It works on frames, so that it can be given the template's
// rectangles or the final frames of a built form alike.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/core/geometry.h"

class CForm;
struct BuiltInFormTemplate;  // framework/formtemplate.h
struct FormTemplate;

constexpr int32_t kLayoutScreenWidth = 1280;
constexpr int32_t kLayoutScreenHeight = 800;

struct LayoutItem {
  int16_t number = 0;
  int16_t kind = 0;
  uint8_t layer = 0;
  bool visible = true;
  LongRect frame = {};  // content coordinates of the window
};

struct FormLayout {
  int32_t width = 0;  // content size
  int32_t height = 0;
  int32_t minWidth = 0;  // 0: no minimum
  int32_t minHeight = 0;
  std::vector<LayoutItem> items;
};

// The layout as the template states it: its rectangles before the builder and the
// controls change any. The size marker gives the minimum size and is left out (it is
// transparent and empty); so does a template size marked as the minimum.
FormLayout TemplateLayout(const FormTemplate& form);

// The layout of a built form: each item's final frame in the window's content (after the
// builder's and the controls' rectangle changes) and whether it shows, the window's content
// size, and the minimum from the window's limits and the template. The template is the one
// the form was built from; it gives the numbers, layers and the size marker.
FormLayout BuiltFormLayout(CForm& form, const FormTemplate& formTemplate);

// Builds form number from table with the item makers installed now, takes its layout and
// disposes of the form; false, logged, when the template is unreadable or the form did not
// open.
bool BuildFormLayout(const BuiltInFormTemplate* table, int16_t number, FormLayout* layout);

// One line for each fault found; empty when the layout is sound.
std::vector<std::string> CheckFormLayout(const FormLayout& layout);
