// The new document's windows over the sample company, headless: the clock pinned to 15 June
// 2026, the windows opened as the assistant and the commands open them (by their makers),
// and the document as a new one (its set-up not yet accepted) or as one set up before.
#pragma once

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "app/document/document.h"
#include "app/document/globals.h"
#include "app/windows/windowfactory.h"
#include "foundation/core/dates.h"
#include "framework/forms/formtemplate.h"
#include "framework/forms/formtemplatelayout.h"
#include "framework/forms/xpopup.h"
#include "framework/views/window.h"
#include "platform/nativeview.h"
#include "lists/checks/checks_fixture.h"
#include "model/ledgers/periods.h"
#include "platform/alert.h"
#include "platform/clock.h"
#include "setup/newdoc/newdoc.h"

namespace qs_test {

// Drives one window at a time, held in form, by the numbers of its items. Open makes it and
// watches for its disposal; the helpers that hit, choose or read items need it still alive. OK may
// dispose of it, but the pointer and the watch stay until CloseForm, so that Gone can answer. The
// period and year helpers read the open document and need no window.
class NewDocWindowsFixture : public ChecksFixture {
 protected:
  void SetUp() override {
    ChecksFixture::SetUp();
    // 15 June 2026, noon UTC.
    clock.SetWallClock(1781524800, 0);
    platform::SetClock(&clock);
    InstallNewDocumentWindows();
    document = folder.Path("Dova.quillstack");
  }
  void TearDown() override {
    CloseForm();
    // The platform holds a pointer to this fixture's own clock, so it must be withdrawn before the
    // fixture is destroyed.
    platform::SetClock(nullptr);
    ChecksFixture::TearDown();
  }

  void AsNewDocument() { gGlobals.SetByte(4, 0, 0); }

  // Returns null when no form is made for the number, when IForm refuses, or when the window is
  // not a Form. In the last case form still holds it, for CloseForm to dispose of.
  template <class Form>
  Form* Open(int16_t number) {
    CloseForm();
    form = dynamic_cast<CForm*>(static_cast<CObject*>(new_by_form(number)));
    if (!form) return nullptr;
    DetectDisposal(form);
    if (!form->IForm(number, nullptr, nullptr)) {
      ForgetDisposal(form);
      form = nullptr;
      return nullptr;
    }
    return dynamic_cast<Form*>(form);
  }
  void CloseForm() {
    // A window that accepted or cancelled itself may already be disposed, so it is not disposed of
    // twice.
    if (form && !Disposed(form)) form->Dispose();
    if (form) ForgetDisposal(form);
    form = nullptr;
  }
  bool Gone() const { return form && Disposed(form); }
  void Hit(int16_t item) { form->ItemHit(item); }
  void Choose(int16_t menu, int16_t entry) {
    // Selecting the entry only sets the menu; the ItemHit after it makes the form respond.
    form->SelectMenuItem(menu, entry);
    form->ItemHit(menu);
  }
  // False means the window stayed open, for instance because it refused its contents. After true,
  // no item may be hit or read until another Open.
  bool OK() {
    form->HitDefault();
    return Gone();
  }
  std::vector<std::string> MenuEntries(int16_t menu) {
    std::vector<std::string> entries;
    MFormPopup* popup = form->GetPopup(menu);
    for (int16_t n = 1; popup && n <= popup->MenuItemCount(); ++n) entries.push_back(popup->MenuItemText(n));
    return entries;
  }
  // A picture of the window as it stands, in the build folder.
  void Snap(const std::string& name) {
    EXPECT_TRUE(form->window->GetNativeWindow()->WritePNG(std::string(QS_TEST_OUTPUT_DIR) + "/" + name + ".png"));
  }
  // The item must exist in the form, as the pane is used without a null check.
  bool Shown(int16_t item) { return form->GetPane(item)->IsVisible(); }
  bool Enabled(int16_t item) { return form->GetPane(item)->IsEnabled(); }

  static std::vector<std::string> PeriodNames(int16_t count) {
    std::vector<std::string> names;
    // Periods are numbered from 1 to count, whereas the years below run from 0.
    for (int16_t n = 1; n <= count; ++n) {
      Str255 name;
      gPeriods.GetPerName(n, name);
      names.push_back(PToStd(name));
    }
    return names;
  }
  static std::vector<std::string> YearNames() {
    std::vector<std::string> names;
    for (int16_t year = 0; year < gPeriods.NumYears(); ++year) {
      Str255 name;
      gPeriods.YearName(year, name);
      names.push_back(PToStd(name));
    }
    return names;
  }
  static std::string Day(tDate date) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", YearOf(date), MonthOf(date), DayOf(date));
    return text;
  }
  static std::string SlotEnd(int16_t slot) { return Day(gPeriods.Data()->EndDates[slot]); }

  // Saves, closes and opens the document again from its file.
  void Reopen() {
    CloseForm();
    ASSERT_EQ(CloseOpenDocument(), noErr);
    ASSERT_EQ(::OpenDocumentFile(document), noErr);
  }

  static std::vector<std::string> LayoutFaults(int16_t number) {
    const BuiltInFormTemplate* entry = FindFormTemplateIn(kBuiltInFormTemplates, number);
    FormTemplate formTemplate{};
    // A missing or unreadable template counts as a fault, so a test expecting an empty list cannot
    // pass without a layout to check.
    if (!entry || !ReadFormTemplate(entry->bytes, entry->length, &formTemplate)) return {"no template"};
    return CheckFormLayout(TemplateLayout(formTemplate));
  }

  platform::TestClock clock;
  CForm* form = nullptr;
  std::string document;
};

}  // namespace qs_test
