// Application-modal save and open panels, in place of the platform's file dialogs. A panel
// is described by a PanelSpec and run by the backend in use. The default backend is
// headless: it answers from a script of queued answers (a cancel when none is queued) and
// records every panel it was shown, so that tests and runs without a window toolkit behave
// predictably. A window toolkit installs its own backend behind the same interface.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace platform {

enum class PanelKind { Save, Open };

struct PanelSpec {
  PanelKind kind = PanelKind::Open;
  std::string message;      // the prompt
  std::string nameField;    // a save panel's name, as the user may edit it
  std::string startFolder;  // an absolute path; empty: the platform's choice
  // Extensions without their dot. Offered always; required only with restrictsTypes.
  std::vector<std::string> allowedExtensions;
  bool restrictsTypes = false;
  // Files the extensions miss that are offered all the same (a document under another
  // name, known by its content); called for each file shown, so it must be cheap.
  std::function<bool(const std::string& path)> alsoOffers;
  bool allowsOtherTypes = false;
  bool allowsMultiple = false;
  bool choosesFiles = true;
  bool choosesFolders = false;
  bool createsFolders = false;
  // A save panel offering several types shows a pop-up of their descriptions beside the
  // label. Picking an item sets typeMenuChoice and calls typeChosen, which may change the
  // panel's name field and the extensions it allows.
  std::string typeMenuLabel;
  std::vector<std::string> typeMenu;
  int typeMenuChoice = 0;
  std::function<void(PanelSpec& panel)> typeChosen;
};

struct PanelResult {
  bool confirmed = false;
  std::vector<std::string> paths;  // absolute paths of the chosen items
};

class PanelBackend {
 public:
  virtual ~PanelBackend() = default;
  // Runs the panel modally. The panel's fields follow what the user did in it (the name
  // field, the pop-up choice), so the caller reads them afterwards.
  virtual PanelResult RunModalPanel(PanelSpec& panel) = 0;
  // Brings the font panel up (it stays until closed); a font chosen there goes to the key
  // window's first responder (ViewClient::ChangeFont).
  virtual void ShowFontPanel() {}
};

// The backend in use; never null. Setting null restores the headless backend.
PanelBackend& CurrentPanelBackend();
void SetPanelBackend(PanelBackend* backend);

PanelResult RunModalPanel(PanelSpec& panel);
void ShowFontPanel();
// Hands a chosen font to the key window's first responder or the nearest view above it
// with a client; false when there is no key window.
bool SendFontToKeyWindow(const std::string& family, double size);

// The headless backend's script and record.
class HeadlessPanels : public PanelBackend {
 public:
  struct ShownPanel {
    PanelSpec asShown;   // as the panel came up
    PanelSpec asClosed;  // as the scripted user left it
  };

  static HeadlessPanels& Instance();
  PanelResult RunModalPanel(PanelSpec& panel) override;
  void ShowFontPanel() override { ++fontPanels_; }
  int FontPanelsShown() const { return fontPanels_; }

  void QueueCancel();
  // An open panel: the user chooses these items.
  void QueueChoose(std::vector<std::string> paths);
  // A save panel: the user types a name (when not empty), picks a pop-up item (when not
  // -1), then saves in the folder under what the name field then holds.
  void QueueSave(std::string folder, std::string typedName = {}, int typeChoice = -1);

  const std::vector<ShownPanel>& Shown() const { return shown_; }
  void Reset();

 private:
  struct Answer {
    bool confirm = false;
    std::vector<std::string> paths;
    std::string folder;
    std::string typedName;
    int typeChoice = -1;
  };
  std::vector<Answer> answers_;
  std::vector<ShownPanel> shown_;
  int fontPanels_ = 0;
};

}  // namespace platform
