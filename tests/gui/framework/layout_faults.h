// The layout check on what GTK made of a shown form: each visible item's widget
// allocation passes the headless check's rules, and each control that shows a text asks
// GTK (with the pinned fonts) for no more room than its frame gives.
#pragma once

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "framework/forms/form.h"
#include "framework/forms/formtemplate.h"
#include "framework/forms/formtemplatelayout.h"
#include "framework/forms/xwindow.h"
#include "gui/platform/window_support.h"
#include "platform/gtk/gtkbackend.h"

namespace qs_test {

// A control GTK draws with a text of its own, whose preferred size must fit the frame.
inline bool ShowsText(int16_t kind) {
  return kind <= kItemPopup || kind == kItemEditText || kind == kItemTabControl;
}

inline GtkWidget* WidgetOfPane(CPane* pane) {
  return pane && pane->nativeView ? gw::WidgetOf(*pane->nativeView) : nullptr;
}

inline void PreferredSizeFaults(const std::string& name, GtkWidget* widget, int16_t kind,
                                std::vector<std::string>* faults) {
  // The backend requests the frame's size, and GTK allocates more when the control needs
  // more: the frame is what the request says. Without it GTK answers what the control
  // itself needs.
  int frameWidth = 0, frameHeight = 0;
  gtk_widget_get_size_request(widget, &frameWidth, &frameHeight);
  gtk_widget_set_size_request(widget, -1, -1);
  int minimumWidth = 0, naturalWidth = 0, minimumHeight = 0, naturalHeight = 0;
  gtk_widget_get_preferred_width(widget, &minimumWidth, &naturalWidth);
  gtk_widget_get_preferred_height_for_width(widget, frameWidth, &minimumHeight, &naturalHeight);
  gtk_widget_set_size_request(widget, frameWidth, frameHeight);
  // A text field scrolls its text, so only its height must fit; the others show their
  // whole title.
  int wanted = kind == kItemEditText ? minimumWidth : naturalWidth;
  if (wanted > frameWidth || minimumHeight > frameHeight)
    faults->push_back(name + " wants " + std::to_string(wanted) + " x " +
                      std::to_string(minimumHeight) + " in " + std::to_string(frameWidth) +
                      " x " + std::to_string(frameHeight));
}

// The faults of the shown form: items without a widget, controls GTK cannot fit in their
// frames, and the layout check's on the allocations.
inline std::vector<std::string> AllocationFaults(CForm& form, const FormTemplate& formTemplate,
                                                 platform::NativeWindow& native) {
  GtkWidget* content = GTK_WIDGET(platform::gtk::ContentLayoutOf(native));
  // The headless layout gives visibility, numbers and layers; GTK's allocations replace
  // its frames.
  FormLayout layout = BuiltFormLayout(form, formTemplate);
  layout.width = gtk_widget_get_allocated_width(content);
  layout.height = gtk_widget_get_allocated_height(content);
  std::vector<std::string> faults;
  for (LayoutItem& item : layout.items) {
    if (!item.visible) continue;
    std::string name = "item " + std::to_string(item.number);
    GtkWidget* widget = WidgetOfPane(form.items[size_t(item.number - 1)].pane);
    int x = 0, y = 0;
    if (!widget || !gtk_widget_get_mapped(widget) ||
        !gtk_widget_translate_coordinates(widget, content, 0, 0, &x, &y)) {
      faults.push_back(name + " has no widget on the screen");
      continue;
    }
    GtkAllocation allocation;
    gtk_widget_get_allocation(widget, &allocation);
    item.frame = {y, x, y + allocation.height, x + allocation.width};
    if (ShowsText(item.kind)) PreferredSizeFaults(name, widget, item.kind, &faults);
  }
  std::vector<std::string> layoutFaults = CheckFormLayout(layout);
  faults.insert(faults.end(), layoutFaults.begin(), layoutFaults.end());
  return faults;
}

// The faults of a form expected to have none, once GTK has laid it out: a loaded machine
// may take a while to allocate a window just shown or a panel just switched to, so the
// check is read again until it passes or the seconds are up; answers the last faults.
inline std::vector<std::string> SettledAllocationFaults(CForm& form, const FormTemplate& formTemplate,
                                                        platform::NativeWindow& native,
                                                        double seconds = 20) {
  std::vector<std::string> faults;
  const gint64 end = g_get_monotonic_time() + gint64(seconds * 1e6);
  for (;;) {
    gw::Pump();
    faults = AllocationFaults(form, formTemplate, native);
    if (faults.empty() || g_get_monotonic_time() >= end) return faults;
    gw::PumpFor(100);
  }
}

// The settled faults of a shown form against its built-in template, found by number.
inline std::vector<std::string> BuiltInFormFaults(CForm& form, int16_t number) {
  FormTemplate formTemplate{};
  const BuiltInFormTemplate* entry = FindFormTemplateIn(kBuiltInFormTemplates, number);
  if (!entry || !ReadFormTemplate(entry->bytes, entry->length, &formTemplate)) return {"no template"};
  return SettledAllocationFaults(form, formTemplate, *form.xwindow->nativeWindow);
}

// The form's window brought to the front, shown by GTK and given a moment to draw.
inline void ShowFormWindow(CForm& form) {
  form.xwindow->Select();
  ASSERT_TRUE(gw::ShowAndWait(*form.xwindow->nativeWindow));
  gw::PumpFor(150);
}

}  // namespace qs_test
