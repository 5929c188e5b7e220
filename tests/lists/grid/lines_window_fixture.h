// The fixture form of lines_fixture.h open in a headless window over the sales lines, with
// keys as the cell editor hands them on and Alt-drags as tracking reads them.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/core/machineevent.h"
#include "framework/form_fixture.h"
#include "framework/forms/formmakers.h"
#include "lists/grid/adhoctext.h"
#include "lists/grid/lines_fixture.h"
#include "platform/alert.h"
#include "platform/events.h"
#include "platform/nativeview.h"

namespace qs_test {

// The fixture form open in a headless window over the sales lines.
class LinesWindowTest : public ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    gFormTemplateTable = CompiledFixtureForms("lists", {"162-edlist.txt"});
    for (auto& maker : gFormItemMakers) maker = nullptr;
    InstallFormItemMakers();
    platform::HeadlessAlerts::Instance().Reset();
    BeforeForm();
    Open(kSalesLines);
  }
  // What a test needs in place before the form opens.
  virtual void BeforeForm() {}
  void TearDown() override {
    if (form && !Disposed(form)) form->Close(false);
    ForgetDisposal(form);
    app->PerformUrgentChores();
    for (auto& maker : gFormItemMakers) maker = nullptr;
    gFormTemplateTable = kBuiltInFormTemplates;
    gEditText = nullptr;
    platform::HeadlessAlerts::Instance().Reset();
    CPane::gMouseDown = false;
    ViewTest::TearDown();
  }
  void Open(int16_t listId) {
    form = new LinesForm(listId);
    ASSERT_TRUE(form->IForm(kLinesForm, nullptr, nullptr));
    DetectDisposal(form);
    ASSERT_TRUE(form->built);
    grid = form->Lines();
    grid->SetSwapProc(FixtureLines::RecordSwap, grid);
  }
  // Lines holding the item codes given in column 0.
  void Fill(const Texts& items) {
    std::vector<std::vector<std::string>> rows;
    for (const std::string& item : items) rows.push_back({item, "1", item + " desc"});
    grid->SetList(FixtureLineList(rows));
  }
  // A key as the cell editor hands it on, or straight to the grid without one.
  void Key(int key) {
    if (CAdHocText* editor = grid->CurrentEditor())
      editor->DoKeyDown(key, nullptr);
    else
      grid->DoKeyDown(key, nullptr);
  }
  platform::NPoint InWindow(int32_t h, int32_t v) {
    LongPoint p{v, h};
    grid->FrameToWind(p);
    return {double(p.h), double(p.v)};
  }
  // An Alt-press on the row, dragged to the other and released there.
  void AltDrag(int32_t fromRow, int32_t toRow) {
    const int32_t line = grid->LineHeight();
    const int32_t h = 30, fromV = fromRow * line + line / 2, toV = toRow * line + line / 2;
    for (int32_t v = fromV; v != toV; v += (toV > fromV ? line : -line)) {
      platform::NPoint at = InWindow(h, v);
      platform::QueueTrackingEvent(platform::MakeMouseEvent(platform::kLeftMouseDragged, at.x, at.y, platform::kOptionKeyFlag));
    }
    platform::NPoint end = InWindow(h, toV);
    platform::QueueTrackingEvent(platform::MakeMouseEvent(platform::kLeftMouseUp, end.x, end.y, platform::kOptionKeyFlag));
    platform::NPoint start = InWindow(h, fromV);
    platform::SetMouseLocation({100 + start.x, 100 + start.y});
    CMachineEvent event;
    event.SetMacEvent(platform::MakeMouseEvent(platform::kLeftMouseDown, start.x, start.y, platform::kOptionKeyFlag));
    CPane::gMouseDown = true;
    grid->DoClick(LongPoint{fromV, h}, &event);
    CPane::gMouseDown = false;
  }
  int Alerts() const { return int(platform::HeadlessAlerts::Instance().Shown().size()); }

  LinesForm* form = nullptr;
  FixtureLines* grid = nullptr;
};

}  // namespace qs_test
