// Directors: their windows, their place under the application and the gopher they keep.
#include "framework/core/director.h"

#include "framework/core/bartender.h"
#include <algorithm>
#include <vector>

#include "framework/core/application.h"
#include "framework/core/bartender.h"
#include "framework/views/window.h"

namespace {

// Every director between IDirector and Dispose, so that a bureaucrat that goes can be
// taken out of any director keeping it.
std::vector<CDirector*>& LivingDirectors() {
  // Ties a director to its window, to the application's list and to a process-wide register of
  // directors. IDirector enters both lists and Dispose leaves them; in between, ForgetKeptGopher
  // can find the director and replace a kept pointer to a bureaucrat that is going. Activate hands
  // the gopher to the kept bureaucrat, and the default Close disposes of the director.
  static std::vector<CDirector*> directors;
  return directors;
}

}  // namespace

void CDirector::IDirector(CApplication* application) {
  IBureaucrat(application);
  application_ = application;
  if (application) application->AddDirector(this);
  LivingDirectors().push_back(this);
  window = nullptr;
  active = 0;
  gopher = this;
}

void CDirector::Dispose() {
  if (window) {
    CWindow* going = window;
    // Cleared before the window is disposed, so code running meanwhile finds no window and cannot
    // dispose of it twice.
    window = nullptr;
    going->Dispose();
  }
  if (application_) application_->RemoveDirector(this);
  auto& living = LivingDirectors();
  living.erase(std::remove(living.begin(), living.end(), this), living.end());
  // Comes last: it calls ForgetKeptGopher, and by then this director is out of the register.
  CBureaucrat::Dispose();
}

void CDirector::ForgetKeptGopher(const CBureaucrat* going) {
  for (CDirector* director : LivingDirectors())
    if (director->gopher == going) director->gopher = director;
}

void CDirector::DoCommand(int32_t command) {
  if (command == cmdClose)
    Close(false);
  else
    CBureaucrat::DoCommand(command);
}

void CDirector::Activate() {
  if (active) return;
  active = 1;
  // A director with a floating window counts as active but does not take the gopher.
  if (window && window->IsFloating()) return;
  if (gopher) gopher->BecomeGopher();
  gSleepTime = 0;  // the next idle pass comes at once
}

void CDirector::Deactivate() {
  if (!active) return;
  active = 0;
  // Only the director itself gives up the gopher here; a pane holding it keeps it. SetGopher moves
  // it without asking.
  if (GetGopher() == this) SetGopher(supervisor);
}

void CDirector::Suspend() {
  if (window && window->IsFloating()) window->HideSuspend();
}

void CDirector::Resume() {
  if (window && window->IsFloating()) window->ShowResume();
}

bool CDirector::Close(bool) {
  Dispose();
  return true;
}

bool CDirector::Quit() {
  return Close(true);
}

bool CDirector::CloseWind(CWindow*) {
  return Close(false);
}

void CDirector::ActivateWind(CWindow*) {
  Activate();
}

void CDirector::DeactivateWind(CWindow*) {
  Deactivate();
}

int16_t CDirector::GetID() {
  return 0;
}

void CDirector::GetSymbolicID(StringPtr out) {
  out[0] = 0;
}

bool CDirector::MayOpenBehindModal() {
  return false;
}

void CDirector::UpdateMenus() {
  if (window && gBartender) gBartender->EnableCmd(cmdClose);
  CBureaucrat::UpdateMenus();
}
