// The panel backend switch and the headless backend.
#include "platform/panels.h"

#include <utility>

#include "platform/nativeview.h"

namespace platform {

namespace {
// Forwards panel and font requests to the backend that is set, and plays the user for the headless
// one. The pointer is looked up on each call, so a switch takes effect from the next request. The
// headless backend takes its queued answers oldest first, one per modal panel, and adds an entry
// to its record at the end of each run.
PanelBackend* panelBackend = nullptr;
}

PanelBackend& CurrentPanelBackend() { return panelBackend ? *panelBackend : HeadlessPanels::Instance(); }
// The pointer is stored without taking ownership, so the backend must stay alive until another one
// or null is set.
void SetPanelBackend(PanelBackend* newBackend) { panelBackend = newBackend; }

PanelResult RunModalPanel(PanelSpec& panel) { return CurrentPanelBackend().RunModalPanel(panel); }
void ShowFontPanel() { CurrentPanelBackend().ShowFontPanel(); }

bool SendFontToKeyWindow(const std::string& family, double size) {
  NativeWindow* window = NativeWindow::KeyWindow();
  if (!window) return false;
  for (NativeView* view = window->FirstResponder(); view; view = view->Superview())
    if (ViewClient* client = view->Client()) {
      client->ChangeFont(family, size);
      break;
    }
  return true;
}

HeadlessPanels& HeadlessPanels::Instance() {
  static HeadlessPanels instance;
  return instance;
}

PanelResult HeadlessPanels::RunModalPanel(PanelSpec& panel) {
  // Copied before the answer touches the panel, so asShown keeps the starting state.
  ShownPanel record{panel, {}};
  record.asShown.typeChosen = nullptr;  // the caller's callback does not outlive the panel
  Answer answer;  // nobody there: cancelled
  if (!answers_.empty()) {
    answer = std::move(answers_.front());
    answers_.erase(answers_.begin());
  }
  PanelResult result;
  if (answer.confirm) {
    if (panel.kind == PanelKind::Save) {
      if (!answer.typedName.empty()) panel.nameField = answer.typedName;
      // With a three-item menu, 0 to 2 are taken, while -1 and 3 leave the choice alone. The
      // choice is stored before typeChosen runs so that the callback sees it, and the path is
      // built afterwards so that it uses any name the callback sets.
      if (answer.typeChoice >= 0 && answer.typeChoice < int(panel.typeMenu.size())) {
        panel.typeMenuChoice = answer.typeChoice;
        if (panel.typeChosen) panel.typeChosen(panel);
      }
      std::string path = answer.folder;
      // Folder "/tmp" and name "a.txt" give "/tmp/a.txt"; a folder of "/" gains no second slash.
      if (!path.ends_with('/')) path += '/';
      result.paths.push_back(path + panel.nameField);
    } else {
      result.paths = std::move(answer.paths);
    }
    result.confirmed = true;
  }
  record.asClosed = panel;
  record.asClosed.typeChosen = nullptr;
  shown_.push_back(std::move(record));
  return result;
}

void HeadlessPanels::QueueCancel() { answers_.push_back({}); }

void HeadlessPanels::QueueChoose(std::vector<std::string> paths) {
  Answer answer;
  answer.confirm = true;
  answer.paths = std::move(paths);
  answers_.push_back(std::move(answer));
}

void HeadlessPanels::QueueSave(std::string folder, std::string typedName, int typeChoice) {
  Answer answer;
  answer.confirm = true;
  answer.folder = std::move(folder);
  answer.typedName = std::move(typedName);
  answer.typeChoice = typeChoice;
  answers_.push_back(std::move(answer));
}

void HeadlessPanels::Reset() {
  answers_.clear();
  shown_.clear();
  fontPanels_ = 0;
}

}  // namespace platform
