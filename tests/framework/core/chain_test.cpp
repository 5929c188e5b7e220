// The chain of command: roads up the chain, the gopher and its veto, observation, and the
// directors with the gopher they keep.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/core/objects.h"
#include "framework/core/appleevent.h"
#include "framework/core/director.h"
#include "framework/core/machineevent.h"
#include "framework/core/task.h"
#include "framework/views/window.h"
#include "framework/framework_fixture.h"
#include "platform/aedesc.h"

namespace {

using qs_test::FrameworkTest;

// A pane that handles nothing and records what it was told.
class Pane : public CBureaucrat {
 public:
  void Dawdle(int32_t& sleep) override {
    ++dawdles;
    if (wantedSleep >= 0) sleep = wantedSleep;
  }
  void Notify(const char* message) override { messages.push_back(message); }
  using CBureaucrat::Notify;

  int dawdles = 0;
  int32_t wantedSleep = -1;
  std::vector<std::string> messages;
};

// An edit field whose entry does not validate: it keeps the gopher.
class RefusingField : public Pane {
 public:
  void UnbecomeGopher() override { ++asked; }
  int asked = 0;
};

// Counts the Apple events that reach it and handles them.
class EventHandler : public CBureaucrat {
 public:
  void DoAppleEvent(CAppleEvent* event) override {
    ++handled;
    event->SetErrorResult(noErr);
  }
  int handled = 0;
};

class ChainOfCommand : public FrameworkTest {
 protected:
  CDirector* NewDirector() {
    auto* director = new CDirector;
    director->IDirector(app);
    return director;
  }
  Pane* NewPane(CBureaucrat* supervisor) {
    auto* pane = new Pane;
    pane->IBureaucrat(supervisor);
    return pane;
  }
};

TEST_F(ChainOfCommand, CommandsAndKeysClimbToTheApplication) {
  CDirector* director = NewDirector();
  Pane* outer = NewPane(director);
  Pane* inner = NewPane(outer);
  CMachineEvent event;
  event.SetMacEvent(platform::MakeKeyEvent(platform::kKeyDown, 0, "a", 0));

  inner->DoCommand(3101);
  inner->DoKeyDown('a', &event);
  inner->DoAutoKey('a', &event);
  inner->DoKeyUp('a', &event);
  auto* task = new CTask;
  task->ITask(7);
  inner->Notify(task);  // ends at the application, which keeps nothing
  task->Dispose();
  inner->UpdateMenus();
  EXPECT_EQ(app->commands, std::vector<int32_t>{3101});

  // Close (4) stops at the director, which closes.
  CBureaucrat::SetGopher(inner);
  inner->DoCommand(cmdClose);
  EXPECT_EQ(app->commands, std::vector<int32_t>{3101});
  EXPECT_EQ(app->directors->GetNumItems(), 0);
  inner->Dispose();
  outer->Dispose();
}

TEST_F(ChainOfCommand, AppleEventsAreHandledOnTheWayOrDroppedAtTheTop) {
  AppleEvent event;
  AEDesc reply;
  AECreateAppleEvent(MakeFourCC("aevt"), MakeFourCC("odoc"), nullptr, 0, 0, &event);
  EXPECT_EQ(app->HandleAppleEvent(&event, &reply, 0), errAEEventNotHandled);

  // From a bureaucrat without a supervisor the event goes nowhere.
  auto* orphan = new CBureaucrat;
  orphan->IBureaucrat(nullptr);
  auto* wrapper = new CAppleEvent;
  wrapper->IAppleEvent(&event, &reply, 0, MakeFourCC("aevt"), MakeFourCC("odoc"));
  orphan->DoAppleEvent(wrapper);
  EXPECT_EQ(wrapper->GetErrorResult(), errAEEventNotHandled);

  auto* handler = new EventHandler;
  handler->IBureaucrat(nullptr);
  Pane* below = NewPane(handler);
  below->DoAppleEvent(wrapper);
  EXPECT_EQ(handler->handled, 1);
  EXPECT_EQ(wrapper->GetErrorResult(), noErr);
  wrapper->Dispose();
  below->Dispose();
  handler->Dispose();
  orphan->Dispose();
}

TEST_F(ChainOfCommand, TheGopherMovesOnlyWhenLetGo) {
  CDirector* director = NewDirector();
  auto* field = new RefusingField;
  field->IBureaucrat(director);
  Pane* other = NewPane(director);

  EXPECT_EQ(CBureaucrat::GetGopher(), app);
  EXPECT_TRUE(field->BecomeGopher());
  EXPECT_EQ(CBureaucrat::GetGopher(), field);

  // The field will not let go.
  EXPECT_FALSE(other->BecomeGopher());
  EXPECT_EQ(field->asked, 1);
  EXPECT_EQ(CBureaucrat::GetGopher(), field);

  // Becoming the gopher again asks nobody.
  EXPECT_TRUE(field->BecomeGopher());
  EXPECT_EQ(field->asked, 1);

  // A plain pane hands the gopher to its supervisor when asked.
  CBureaucrat::SetGopher(other);
  EXPECT_TRUE(director->BecomeGopher());
  EXPECT_EQ(CBureaucrat::GetGopher(), director);

  // Disposing the gopher hands it up.
  CBureaucrat::SetGopher(field);
  field->Dispose();
  EXPECT_EQ(CBureaucrat::GetGopher(), director);
  other->Dispose();
}

TEST_F(ChainOfCommand, WorksUnderFollowsTheSupervisors) {
  CDirector* director = NewDirector();
  Pane* outer = NewPane(director);
  Pane* inner = NewPane(outer);
  CDirector* elsewhere = NewDirector();
  EXPECT_TRUE(inner->WorksUnder(inner));
  EXPECT_TRUE(inner->WorksUnder(director));
  EXPECT_TRUE(inner->WorksUnder(app));
  EXPECT_FALSE(director->WorksUnder(inner));
  EXPECT_FALSE(inner->WorksUnder(elsewhere));
  EXPECT_FALSE(inner->WorksUnder(nullptr));
  inner->Dispose();
  outer->Dispose();
}

TEST_F(ChainOfCommand, ObservationIsRecordedAndUndoneOnBothSides) {
  Pane* observed = NewPane(app);
  Pane* first = NewPane(app);
  Pane* second = NewPane(app);
  observed->AddObserver(first);
  observed->AddObserver(first);
  observed->AddObserver(nullptr);
  observed->AddObserver(second);
  ASSERT_NE(observed->observers, nullptr);
  EXPECT_EQ(observed->observers->GetNumItems(), 2);
  EXPECT_EQ(first->observing->GetNumItems(), 1);
  EXPECT_EQ(first->observing->FirstItem(), observed);

  observed->NotifyObservers("After");
  EXPECT_EQ(first->messages, std::vector<std::string>{"After"});
  EXPECT_EQ(second->messages, std::vector<std::string>{"After"});

  // An observer that goes leaves the observed object's list.
  first->Dispose();
  EXPECT_EQ(observed->observers->GetNumItems(), 1);
  observed->NotifyObservers("After");
  EXPECT_EQ(second->messages.size(), 2u);

  // An observed object that goes leaves its observers' lists.
  observed->Dispose();
  EXPECT_EQ(second->observing->GetNumItems(), 0);
  second->RemoveAllObserving();
  EXPECT_EQ(second->observing, nullptr);
  second->Dispose();
}

TEST_F(ChainOfCommand, DirectorsJoinAndLeaveTheApplication) {
  CDirector* director = NewDirector();
  EXPECT_EQ(director->GetSupervisor(), app);
  EXPECT_EQ(director->gopher, director);
  EXPECT_TRUE(app->directors->Includes(director));
  EXPECT_EQ(director->GetID(), 0);
  Str255 symbolic = {3, 'x', 'y', 'z'};
  director->GetSymbolicID(symbolic);
  EXPECT_EQ(symbolic[0], 0);
  EXPECT_FALSE(director->MayOpenBehindModal());

  auto* window = new CWindow;
  window->IWindow(0, false, nullptr, director);
  director->window = window;
  EXPECT_TRUE(director->Quit());
  EXPECT_EQ(app->directors->GetNumItems(), 0);
}

TEST_F(ChainOfCommand, ActivationMakesTheKeptPaneTheGopher) {
  CDirector* director = NewDirector();
  Pane* pane = NewPane(director);
  director->gopher = pane;
  gSleepTime = 600;
  director->Activate();
  EXPECT_EQ(CBureaucrat::GetGopher(), pane);
  EXPECT_EQ(gSleepTime, 0);

  // Deactivating leaves a pane the gopher; a director that is the gopher hands it up.
  director->Deactivate();
  EXPECT_EQ(CBureaucrat::GetGopher(), pane);
  director->Activate();
  director->BecomeGopher();
  director->DeactivateWind(nullptr);
  EXPECT_EQ(CBureaucrat::GetGopher(), app);
  pane->Dispose();
}

TEST_F(ChainOfCommand, ADirectorWhoseKeptPaneWentActivatesCleanly) {
  CDirector* director = NewDirector();
  Pane* pane = NewPane(director);
  director->gopher = pane;
  director->Activate();
  director->Deactivate();
  CBureaucrat::SetGopher(app);
  // The pane goes while the window is inactive (under ASan a freed gopher would show).
  pane->Dispose();
  EXPECT_EQ(director->gopher, director);
  director->ActivateWind(nullptr);
  EXPECT_EQ(CBureaucrat::GetGopher(), director);
}

TEST_F(ChainOfCommand, FloatingWindowsKeepTheGopherAndHideInTheBackground) {
  CDirector* director = NewDirector();
  auto* window = new CWindow;
  window->IWindow(0, true, nullptr, director);
  director->window = window;
  Pane* pane = NewPane(director);
  director->gopher = pane;
  director->Activate();
  EXPECT_EQ(CBureaucrat::GetGopher(), app);

  app->Suspend();
  EXPECT_TRUE(window->hiddenWhileSuspended);
  app->Resume();
  EXPECT_FALSE(window->hiddenWhileSuspended);
  pane->Dispose();
}

TEST_F(ChainOfCommand, TasksRedoByUndoing) {
  struct Swap : CMouseTask {
    void Undo() override { ++undone; }
    int undone = 0;
  };
  auto* task = new Swap;
  task->IMouseTask(12);
  EXPECT_EQ(task->GetNameIndex(), 12);
  task->Do();
  task->Redo();
  task->Undo();
  EXPECT_EQ(task->undone, 2);
  task->Dispose();
}

}  // namespace
