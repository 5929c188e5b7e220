// CApplication, the top of the chain of command: every command, key and task that climbs
// the chain ends here, and Apple events enter here. It keeps the directors of the open
// windows and the two chore lists, and runs their passes: the idle pass (idle time for the
// bureaucrats from the gopher up, then the idle chores) and the urgent pass (the chores
// queued from any thread, performed on the main thread). The application shell derives
// its application object from it.
#pragma once

#include <cstdint>

#include "framework/core/bureaucrat.h"
#include "platform/mactypes.h"

class CChore;
class CDirector;
class CFileSpec;
class CList;
struct AEDesc;

// The ticks of 1/60 s the next idle pass may wait: the smallest any bureaucrat or idle
// chore asked for in the last pass, 0 once an idle chore is assigned.
extern int32_t gSleepTime;
// The depth of the event loop: 1 at the outermost level, more while a modal form or an
// alert runs a loop of its own.
extern int32_t gEventLoopNesting;
// Whether the user accepted the last modal form.
extern bool gAccepted;

class CApplication;
extern CApplication* gApplication;

// The urgent pass the main queue runs: the application delegate's while there is one
// (it also carries out the deferred window updates), otherwise the application object's.
extern void (*gUrgentPassRunner)();
// Asks the main queue for an urgent pass after the given ticks.
void PostUrgentPass(uint32_t delayTicks);

class CApplication : public CBureaucrat {
 public:
  // What the sleep time starts at in each bureaucrat's Dawdle.
  static constexpr int32_t kDawdleSleep = 300;

  // The application's part of start-up: empty lists, the application the gopher.
  virtual void IApplication();
  // The make steps of start-up; the application shell runs them in its order. InitToolbox
  // inspects the system and makes the number formatter; MakeDesktop makes gDesktop with
  // the application as supervisor, MakeDecorator gDecorator.
  virtual void InitToolbox();
  virtual void InspectSystem();
  virtual void MakeDesktop();
  virtual void MakeDecorator();
  virtual void SetUpFileParameters() {}
  // The directors and the chores still queued go with it.
  void Dispose() override;

  // The end of every road.
  using CBureaucrat::Notify;
  void Notify(CTask* task) override;
  void DoKeyDown(int key, CMachineEvent* event) override;
  void DoAutoKey(char key, CMachineEvent* event) override;
  void DoKeyUp(char key, CMachineEvent* event) override;
  void DoCommand(int32_t command) override;
  void UpdateMenus() override;

  void AddDirector(CDirector* director);
  void RemoveDirector(CDirector* director);
  virtual void Suspend();
  virtual void Resume();
  // Closes the windows from the front (each director's Quit; one that refuses stops it
  // and leaves running 1), then asks the platform to terminate.
  virtual void Quit();
  // One pass of the event loop's body for long operations: pending events, then the
  // urgent chores.
  virtual void EventLoopBody();
  virtual void ProcessEvent() {}
  virtual void ReleaseMemory() {}

  // One idle pass; leaves in gSleepTime how long the next may wait. Nothing runs while an
  // alert is up.
  virtual void Idle(CMachineEvent* event);
  void AssignIdleChore(CChore* chore);
  // Takes the chore out of the idle list; the caller disposes of it.
  void CancelIdleChore(CChore* chore);

  // Any thread. Queues the chore (the list owns it from now on) and asks the main queue
  // for an urgent pass; null only asks for the pass.
  void AssignUrgentChore(CChore* chore);
  // Any thread. Disposes the queued urgent chores of the identifier; one being performed
  // goes once its Perform returns.
  void KillUrgentsWithID(int32_t identifier);
  // The urgent pass, from the main queue.
  virtual void PerformUrgentChores();
  int32_t UrgentChoreCount();

  // Installs the authored menu bar and makes the menu-bar manager (gBartender).
  virtual void SetUpMenus();
  // Makes gClipboard, without a window: its owner gives it one later.
  virtual void MakeClipboard();
  // The launch's last steps, a change of the user's locale and the end of the run; the
  // application shell fills them in.
  virtual void Preload() {}
  // The number formatter follows the new regional settings and every window redraws.
  virtual void LocaleChanged();
  virtual void Exit() {}

  // The application shell opens documents; here nothing opens.
  virtual void OpenDocument(CFileSpec* spec);
  // The platform's open panel with no prompt, offering the document types (any file when
  // there are none); true when one file was chosen, which the specification then names.
  virtual bool ChooseFile(CFileSpec* spec);
  // Wraps the event and its reply, lets the chain handle it from the top and answers the
  // handler's error result (-1708 when no handler took it).
  virtual OSErr HandleAppleEvent(const AEDesc* event, AEDesc* reply, int64_t refCon);

  CList* directors = nullptr;
  CList* idleChores = nullptr;
  uint8_t running = 0;
  uint8_t quitting = 0;
  // Raised each time the open document is closed, reverted or rolled back: a report
  // preview drills down only while it is unchanged.
  uint32_t documentGeneration = 0;
  // The document types ChooseFile offers.
  int16_t fileTypeCount = 0;
  OSType fileTypes[4] = {};
  // Set while Suspend tells the directors.
  static inline bool suspending = false;

 private:
  struct UrgentChores;
  void FinishUrgentPass(uint64_t lastOffered);

  UrgentChores* urgent_ = nullptr;
  bool madeBartender_ = false;
};
