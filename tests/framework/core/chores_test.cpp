// The idle and urgent passes of the application.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/core/alerts.h"
#include "framework/core/chore.h"
#include "framework/core/director.h"
#include "framework/core/documentchore.h"
#include "framework/framework_fixture.h"
#include "platform/alert.h"

namespace {

using qs_test::FrameworkTest;

std::vector<std::string>* gJournal = nullptr;

// A chore that notes each Perform, asks for a sleep time and, when told, finishes or
// waits for a modal loop to end.
class NoteChore : public CChore {
 public:
  NoteChore(std::string name, int32_t sleep = -1) : name_(std::move(name)), sleep_(sleep) {}
  void Perform(int32_t& sleep) override {
    ++performed;
    if (gJournal) gJournal->push_back(name_);
    if (sleep_ >= 0) sleep = sleep_;
    if (finishAfter && performed >= finishAfter) finished = 1;
    if (then) then(this);
  }
  bool SafeToDoNow() override {
    ++asked;
    if (deferWhileNested && gEventLoopNesting > 1) {
      mustDefer = 1;
      return false;
    }
    return CChore::SafeToDoNow();
  }
  void Dispose() override {
    if (disposed) ++*disposed;
    CChore::Dispose();
  }

  int performed = 0;
  int asked = 0;
  int finishAfter = 0;
  bool deferWhileNested = false;
  int* disposed = nullptr;
  std::function<void(NoteChore*)> then;

 private:
  std::string name_;
  int32_t sleep_;
};

class Dawdler : public CBureaucrat {
 public:
  explicit Dawdler(int32_t wanted) : wanted_(wanted) {}
  void Dawdle(int32_t& sleep) override {
    offered = sleep;
    if (wanted_ >= 0) sleep = wanted_;
  }
  int32_t offered = -1;

 private:
  int32_t wanted_;
};

class Chores : public FrameworkTest {
 protected:
  void SetUp() override {
    FrameworkTest::SetUp();
    gJournal = &journal;
  }
  void TearDown() override {
    gJournal = nullptr;
    FrameworkTest::TearDown();
  }
  std::vector<std::string> journal;
};

// ---- Idle ---------------------------------------------------------------------------------

TEST_F(Chores, TheIdlePassKeepsTheSmallestSleep) {
  auto* director = new CDirector;
  director->IDirector(app);
  auto* lazy = new Dawdler(-1);  // leaves the 300 it is offered
  lazy->IBureaucrat(director);
  auto* eager = new Dawdler(-1);
  eager->IBureaucrat(lazy);
  CBureaucrat::SetGopher(eager);

  app->Idle(nullptr);
  EXPECT_EQ(eager->offered, 300);
  EXPECT_EQ(lazy->offered, 300);
  EXPECT_EQ(gSleepTime, 300);

  auto* quick = new NoteChore("quick", 20);
  app->AssignIdleChore(quick);
  EXPECT_EQ(gSleepTime, 0);
  app->AssignIdleChore(new NoteChore("slow", 1000));
  app->Idle(nullptr);
  EXPECT_EQ(gSleepTime, 20);

  // A bureaucrat asking for less than the chores wins.
  auto* hurried = new Dawdler(5);
  hurried->IBureaucrat(eager);
  CBureaucrat::SetGopher(hurried);
  app->Idle(nullptr);
  EXPECT_EQ(gSleepTime, 5);
  EXPECT_EQ(journal, (std::vector<std::string>{"quick", "slow", "quick", "slow"}));

  // Nothing at all runs under an alert.
  gAlertIsUp = 1;
  app->Idle(nullptr);
  EXPECT_EQ(quick->performed, 2);
  gAlertIsUp = 0;
  hurried->Dispose();
  eager->Dispose();
  lazy->Dispose();
}

TEST_F(Chores, AFinishedIdleChoreGoesInTheSamePass) {
  int disposed = 0;
  auto* once = new NoteChore("once");
  once->finishAfter = 1;
  once->disposed = &disposed;
  auto* forever = new NoteChore("forever");
  forever->disposed = &disposed;
  app->AssignIdleChore(once);
  app->AssignIdleChore(forever);
  app->Idle(nullptr);
  EXPECT_EQ(disposed, 1);
  EXPECT_EQ(app->idleChores->GetNumItems(), 1);
  for (int i = 0; i < 3; ++i) app->Idle(nullptr);
  EXPECT_EQ(forever->performed, 4);

  // A chore may cancel another during the pass: that one is not offered.
  auto* victim = new NoteChore("victim");
  forever->then = [&](NoteChore*) {
    app->CancelIdleChore(victim);
    forever->then = nullptr;
  };
  app->AssignIdleChore(victim);
  app->Idle(nullptr);
  EXPECT_EQ(victim->performed, 0);
  victim->Dispose();
}

TEST_F(Chores, WithNoGopherTheApplicationBecomesIt) {
  CBureaucrat::SetGopher(nullptr);
  app->AssignIdleChore(new NoteChore("chore", 45));
  app->Idle(nullptr);
  EXPECT_EQ(CBureaucrat::GetGopher(), app);
  EXPECT_EQ(journal, std::vector<std::string>{"chore"});
  EXPECT_EQ(gSleepTime, 45);  // from the chores alone
}

// ---- Urgent ---------------------------------------------------------------------------------

TEST_F(Chores, UrgentChoresRunOnceInTheOrderQueued) {
  int disposed = 0;
  for (const char* name : {"first", "second", "third"}) {
    auto* chore = new NoteChore(name);
    chore->disposed = &disposed;
    app->AssignUrgentChore(chore);
  }
  EXPECT_TRUE(journal.empty());  // never on the spot
  RunLoop();
  EXPECT_EQ(journal, (std::vector<std::string>{"first", "second", "third"}));
  EXPECT_EQ(disposed, 3);
  EXPECT_EQ(app->UrgentChoreCount(), 0);
  AdvanceTicks(600);
  RunLoop();
  EXPECT_EQ(journal.size(), 3u);
}

TEST_F(Chores, AnOpenDocumentChoreWaitsForTheNestedLoopToEnd) {
  gEventLoopNesting = 2;  // a modal form is up
  CFileSpec* first = new CFileSpec;
  first->Specify("/tmp/First.qsd");
  CFileSpec* second = new CFileSpec;
  second->Specify("/tmp/Second.qsd");
  AsynchronousDocumentOpen(first);
  AsynchronousDocumentOpen(second);
  RunLoop();
  AdvanceTicks(1);
  RunLoop();
  EXPECT_TRUE(app->opened.empty());
  EXPECT_EQ(app->UrgentChoreCount(), 2);

  gEventLoopNesting = 1;
  AdvanceTicks(1);
  RunLoop();
  EXPECT_EQ(app->opened, (std::vector<std::string>{"/tmp/First.qsd", "/tmp/Second.qsd"}));
  EXPECT_EQ(app->UrgentChoreCount(), 0);
}

TEST_F(Chores, ADeferringChoreDoesNotSpinTheNestedLoop) {
  gEventLoopNesting = 2;
  auto* waiting = new NoteChore("waiting");
  waiting->deferWhileNested = true;
  app->AssignUrgentChore(waiting);
  // The loop has nothing else to do: it must come to rest, not run the pass again and again.
  EXPECT_EQ(RunLoop(1000), 1u);
  EXPECT_EQ(waiting->asked, 1);
  // One tick later it is tried once more.
  AdvanceTicks(1);
  EXPECT_EQ(RunLoop(1000), 1u);
  EXPECT_EQ(waiting->asked, 2);
  gEventLoopNesting = 1;
  AdvanceTicks(1);
  RunLoop();
  EXPECT_EQ(journal, std::vector<std::string>{"waiting"});
}

TEST_F(Chores, AChoreThatAnswersNotNowWithoutDeferringIsDropped) {
  struct Refuser : NoteChore {
    Refuser() : NoteChore("refuser") {}
    bool SafeToDoNow() override { return false; }
  };
  int disposed = 0;
  auto* chore = new Refuser;
  chore->disposed = &disposed;
  app->AssignUrgentChore(chore);
  RunLoop();
  EXPECT_TRUE(journal.empty());
  EXPECT_EQ(disposed, 1);
}

TEST_F(Chores, TheUrgentPassNeverRunsInsideItself) {
  auto* outer = new NoteChore("outer");
  outer->then = [&](NoteChore*) {
    // A nested loop would run the pass posted for the chore queued here: it must wait.
    app->AssignUrgentChore(new NoteChore("queued meanwhile"));
    app->PerformUrgentChores();
    RunLoop();
    journal.push_back("outer ends");
  };
  app->AssignUrgentChore(outer);
  app->AssignUrgentChore(new NoteChore("next"));
  RunLoop();
  EXPECT_EQ(journal, (std::vector<std::string>{"outer", "outer ends", "next", "queued meanwhile"}));
}

// An alert that runs the main queue while it is up, as a modal loop does.
class LoopingAlert : public platform::AlertBackend {
 public:
  int RunModalAlert(const platform::AlertSpec&) override {
    ran += platform::HeadlessMainQueue::Instance().RunPending(100);
    return 0;
  }
  void Beep() override {}
  size_t ran = 0;
};

TEST_F(Chores, NoUrgentChoreRunsUnderAnAlert) {
  LoopingAlert alert;
  platform::SetAlertBackend(&alert);
  app->AssignUrgentChore(new NoteChore("queued"));
  SimpleAlert("Careful", "Something happened.");
  platform::SetAlertBackend(nullptr);
  EXPECT_EQ(alert.ran, 1u);  // the pass came, saw the alert and will try again later
  EXPECT_TRUE(journal.empty());

  AdvanceTicks(1);
  RunLoop();
  EXPECT_EQ(journal, std::vector<std::string>{"queued"});
}

TEST_F(Chores, KillingQueuedChoresByIdentifier) {
  int disposed = 0;
  app->KillUrgentsWithID(1);  // nothing queued: nothing happens
  for (int32_t id : {1, 2, 1}) {
    auto* chore = new NoteChore("id " + std::to_string(id));
    chore->identifier = id;
    chore->disposed = &disposed;
    app->AssignUrgentChore(chore);
  }
  app->KillUrgentsWithID(1);
  EXPECT_EQ(disposed, 2);
  EXPECT_EQ(app->UrgentChoreCount(), 1);
  RunLoop();
  EXPECT_EQ(journal, std::vector<std::string>{"id 2"});
}

TEST_F(Chores, AChoreKillingItsOwnIdentifierGoesWhenItReturns) {
  int disposed = 0;
  auto* self = new NoteChore("self");
  self->identifier = 7;
  self->disposed = &disposed;
  auto* sibling = new NoteChore("sibling");
  sibling->identifier = 7;
  sibling->disposed = &disposed;
  self->then = [&](NoteChore* me) {
    app->KillUrgentsWithID(7);
    EXPECT_EQ(disposed, 1);  // the sibling, not the chore still running
    me->performed += 100;    // touching itself afterwards is safe (ASan would tell)
  };
  app->AssignUrgentChore(self);
  app->AssignUrgentChore(sibling);
  RunLoop();
  EXPECT_EQ(disposed, 2);
  EXPECT_EQ(journal, std::vector<std::string>{"self"});
  EXPECT_EQ(app->UrgentChoreCount(), 0);
}

TEST_F(Chores, ThreadsQueueWhileALongChoreRunsWithoutWaiting) {
  constexpr int kThreads = 4;
  constexpr int kEach = 50;
  std::atomic<int> performed{0};
  std::atomic<int> disposed{0};
  struct Counted : CChore {
    std::atomic<int>* performed;
    std::atomic<int>* disposed;
    void Perform(int32_t&) override { ++*performed; }
    void Dispose() override {
      ++*disposed;
      CChore::Dispose();
    }
  };
  std::mutex lock;
  std::condition_variable done;
  int finishedThreads = 0;
  bool threadsFinishedDuringChore = false;
  std::vector<std::thread> threads;

  auto* longChore = new NoteChore("long");
  longChore->then = [&](NoteChore*) {
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&] {
        for (int i = 0; i < kEach; ++i) {
          auto* chore = new Counted;
          chore->performed = &performed;
          chore->disposed = &disposed;
          app->AssignUrgentChore(chore);
        }
        std::lock_guard<std::mutex> hold(lock);
        ++finishedThreads;
        done.notify_all();
      });
    }
    // The chore runs on until every thread has queued all it has; a pass that kept the
    // list locked meanwhile would keep them waiting until the time-out.
    std::unique_lock<std::mutex> hold(lock);
    threadsFinishedDuringChore = done.wait_for(hold, std::chrono::seconds(20),
                                               [&] { return finishedThreads == kThreads; });
  };
  app->AssignUrgentChore(longChore);
  RunLoop();
  for (std::thread& thread : threads) thread.join();
  RunLoop();
  EXPECT_TRUE(threadsFinishedDuringChore);
  EXPECT_EQ(performed.load(), kThreads * kEach);
  EXPECT_EQ(disposed.load(), kThreads * kEach);
  EXPECT_EQ(app->UrgentChoreCount(), 0);
}

TEST_F(Chores, TheCollectionChoreOnlyMakesAPassRun) {
  gEventLoopNesting = 2;
  auto* waiting = new NoteChore("waiting");
  waiting->deferWhileNested = true;
  app->AssignUrgentChore(waiting);
  RunLoop();
  Queue().Reset();  // as if the retry had been lost
  gEventLoopNesting = 1;
  app->AssignUrgentChore(new GbgCol);
  RunLoop();
  EXPECT_EQ(journal, std::vector<std::string>{"waiting"});
}

}  // namespace
