// Loads and unloads a script over and over, its 40 persistent properties changed between
// two texts each round, so that its properties file is written again and again until the
// test kills the process.
//
//   test_helper_propscrash <data home>
#include <cstdlib>
#include <string>

#include "app/document/scripts.h"
#include "foundation/core/alerts.h"
#include "foundation/files/magicfolders.h"
#include "foundation/text/pstring.h"
#include "parser/identifiers.h"
#include "parser/nametable.h"
#include "scripthost/helperscript.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  setenv("XDG_DATA_HOME", argv[1], 1);
  LocateStandardFolders();
  MakeParser();
  gNoGUI = false;
  Str255 name;
  StdToP("Crash", name);
  std::string text;
  for (int i = 0; i < 40; ++i) text += "persistent local property p" + std::to_string(i) + " = \"\"\n";
  text += "on Load\nend\n";
  for (int round = 0;; ++round) {
    CNativeScript* script = HelperScript()->LoadHelperScript(name, text, true, false, false, false);
    if (script == nullptr) return 1;
    CNameTable* parent = script->table->parent;
    script->table->parent = nullptr;
    for (int i = 0; i < 40; ++i) {
      Str255 property;
      StdToP("p" + std::to_string(i), property);
      auto* variable = dynamic_cast<CVariable*>(script->table->Lookup(property));
      if (variable == nullptr) return 1;
      variable->SetStringValue(std::string(200, round % 2 ? 'B' : 'A'));
    }
    script->table->parent = parent;
    script->Unload();
  }
}
