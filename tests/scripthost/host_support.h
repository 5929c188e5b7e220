// The script host's tests: the process's name tables made once, a fresh host per test, and
// a built-in "Note" that scripts call to leave a trail the test reads back.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "app/document/scripts.h"
#include "foundation/core/alerts.h"
#include "foundation/files/filespec.h"
#include "foundation/files/magicfolders.h"
#include "foundation/text/pstring.h"
#include "parser/compiler/compiler.h"
#include "parser/identifiers.h"
#include "parser/intrinsics/registry.h"
#include "parser/nametable.h"
#include "scripthost/helperscript.h"
#include "support/tempfolder.h"

namespace qs_host_test {

// A static inside an inline function is one object for the whole program, so each test file sees
// the same trail. SetUp empties it and TearDown does not.
inline std::vector<std::string>& Notes() {
  static std::vector<std::string> notes;
  return notes;
}

// Joins the arguments with commas: a text as it stands, a number cut to its whole part, any other
// kind as "#" and its kind number. Note("a", 2.7) leaves "a,2".
inline void FnNote(CParser*, tParamList* arguments, tValue* result) {
  std::string text;
  for (int32_t i = 0; i < arguments->Count(); ++i) {
    const tValue* value = (*arguments)[i];
    if (i > 0) text += ",";
    if (value->kind == VTEXT) text += std::string(TextOf(value));
    else if (value->kind == VNUMBER) text += std::to_string(int64_t(value->number));
    else text += "#" + std::to_string(int(value->kind));
  }
  Notes().push_back(text);
  SetNumber(result, 1);
}

inline std::string P2S(ConstStringPtr p) { return PToStd(p); }

// Owns the bytes it converts to, so the pointer is good only while the object lives. A temporary
// lasts to the end of the full expression, enough for a call's argument but not for a pointer kept
// afterwards.
struct PName {
  explicit PName(const std::string& text) { StdToP(text, bytes); }
  operator ConstStringPtr() const { return bytes; }
  Str255 bytes;
};

class HostTest : public ::testing::Test {
 protected:
  // The order matters: the data folder is redirected before the standard folders are located, and
  // both are done before the new host is made. Tests that loop over cases call this and TearDown
  // themselves to get a fresh host for each case.
  void SetUp() override {
    ASSERT_TRUE(folder.Made());
    MakeParser();
    // MakeParser is called for every test, but this initializer runs once in the process, so Note
    // is inserted a single time.
    static bool inserted = [] {
      gNameTable->Insert(MakeFunction("Note", FnNote));
      return true;
    }();
    (void)inserted;
    Notes().clear();
    // An unset variable and an empty one are both kept as "", and TearDown then removes the
    // variable.
    saved = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
    setenv("XDG_DATA_HOME", folder.MakeFolder("data").c_str(), 1);
    LocateStandardFolders();
    DeleteHelperScript();
    host = HelperScript();
    gNoGUI = false;
  }

  void TearDown() override {
    DeleteHelperScript();
    gInFragileHandler = false;
    if (saved.empty()) unsetenv("XDG_DATA_HOME");
    else setenv("XDG_DATA_HOME", saved.c_str(), 1);
    LocateStandardFolders();
    gNoGUI = false;
  }

  // Returns null when the text does not compile; the entry can still be found by name. Unless
  // keepExisting is set, a script of the same name is replaced.
  CNativeScript* Load(const std::string& name, const std::string& text, bool keepExisting = false) {
    return host->LoadHelperScript(PName(name), ConvertNewlines(text), true, false, false, keepExisting);
  }

  // The global name's handler, or none.
  static CHandler* Published(const std::string& name) {
    // The cast gives null both for an unknown name and for a name that stands for something other
    // than a handler.
    return dynamic_cast<CHandler*>(gNameTable->Lookup(PName(name)));
  }

  std::string Support(const std::string& leaf) const {
    return const_cast<CFileSpec&>(gAppSupportFolderSpec).GetNativePathString() + "/" + leaf;
  }

  qs_test::TempFolder folder;
  NativeHelperScript* host = nullptr;
  std::string saved;
};

}  // namespace qs_host_test
