// What the update check and installation tests share: a fresh support folder, the update
// service's address on a loopback server, recording windows and browser, plug-in files with
// a version and their archives as the service serves them.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/document/backup.h"
#include "app/document/prefs.h"
#include "app/network/updatecheck.h"
#include "app/network/updateinstall.h"
#include "foundation/files/filespec.h"
#include "foundation/files/magicfolders.h"
#include "foundation/text/pstring.h"
#include "foundation/files/xdatafile.h"
#include "platform/alert.h"
#include "platform/urlopen.h"
#include "shell_fixture.h"
#include "support/loopbackserver.h"
#include "support/tempfolder.h"

namespace qs_test {

// Lets a test run the update check without windows or a browser. SetUp points gUpdateRecord at the
// fixture's own record and installs hooks that append to its events and answer with its accept
// flags, so a test sets the flags before the check and reads the events after it. The support
// folder is redirected to a temporary one meanwhile, and the plug-in helpers make the files and
// archives to serve.
struct UpdateRecord {
  std::vector<std::string> events;  // "setup", "offer:<names>", "changelog:<name>", "alert:<title>", "open:<url>"
  bool acceptOffer = true;
  bool acceptSetup = true;
};
// The hooks capture nothing and reach the running test's record through this pointer, which is
// null outside a test.
inline UpdateRecord* gUpdateRecord = nullptr;

class UpdateTest : public AppTest {
 protected:
  void SetUp() override {
    std::error_code ignored;
    // Done before AppTest::SetUp, so that the application is not made over settings left by an
    // earlier test. XDG_CONFIG_HOME must be set, since a std::string cannot be built from a null
    // pointer.
    std::filesystem::remove_all(std::string(std::getenv("XDG_CONFIG_HOME")) + "/quillstack", ignored);
    AppTest::SetUp();
    gUpdateRecord = &record;
    // Kept before the redirection below, so that TearDown can put it back.
    savedSupport.Specify(&gAppSupportFolderSpec);
    support = folder.MakeFolder("support");
    gAppSupportFolderSpec.Specify(support.c_str());
    ResetUpdateCheckState();
    gUpdateCheckHooks.runSetup = [] {
      gUpdateRecord->events.push_back("setup");
      return gUpdateRecord->acceptSetup;
    };
    gUpdateCheckHooks.runOffer = [](CSAXSoftwareUpdate& reader) {
      std::string names;
      // Names are joined by commas and an optional file gets a question mark: A and an optional B
      // are recorded as "offer:A,B?".
      for (const auto& file : reader.files) names += (names.empty() ? "" : ",") + file->GetDisplayName() +
                                                     (file->GetOptionalFlag() ? "?" : "");
      gUpdateRecord->events.push_back("offer:" + names);
      return gUpdateRecord->acceptOffer;
    };
    gUpdateCheckHooks.runChangelogOffer = [](UpdateFile& file) {
      gUpdateRecord->events.push_back("changelog:" + file.GetDisplayName());
      return gUpdateRecord->acceptOffer;
    };
    platform::SetURLLauncher([](const std::string& address, std::string*) {
      gUpdateRecord->events.push_back("open:" + address);
      return true;
    });
  }
  void TearDown() override {
    // The hooks go before gUpdateRecord is cleared, because they dereference it.
    gUpdateCheckHooks = {};
    platform::SetURLLauncher(nullptr);
    gAppSupportFolderSpec.Specify(&savedSupport);
    gUpdateRecord = nullptr;
    // AppTest::TearDown clears this too, but after disposing of the application; here it is off
    // beforehand.
    gNoGUI = false;
    AppTest::TearDown();
  }

  void SetUpdateAddress(const std::string& address) {
    ASSERT_TRUE(WriteAppDomainText("Services", "update", &address));
  }
  // The titles of the alerts shown so far.
  std::vector<std::string> AlertTitles() const {
    std::vector<std::string> titles;
    for (const auto& alert : platform::HeadlessAlerts::Instance().Shown()) titles.push_back(alert.messageText);
    return titles;
  }

  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  static void Write(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // The temporary stream closes at the end of the statement, so the file is complete on return.
    std::ofstream(path, std::ios::binary) << text;
  }
  // A custom report document whose 'VERS' blob 1 is the version.
  static void WritePlugIn(const std::string& path, const std::string& version, const std::string& body = "report") {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    CFileSpec spec;
    spec.Specify(path.c_str());
    auto* file = new CXDataFile;
    file->IDataFile();
    file->Specify(&spec);
    file->CreateNewReplaceExisting(MakeFourCC("QS2M"), MakeFourCC("CREP"));
    file->InstantiateBlobList();
    Str255 text;
    StdToP(version, text);
    file->PutPStringObject(MakeFourCC("VERS"), 1, text);
    file->PutStringObject(MakeFourCC("BODY"), 1, body);
    EXPECT_EQ(file->WriteBlobList(MakeFourCC("CREP")), noErr);
    file->Dispose();
  }
  // The plug-in as the service serves it: one backup-archive member.
  std::string PlugInArchive(const std::string& version, const std::string& body = "report") {
    // The path is the same for each call, so a new archive overwrites the last one. The bytes are
    // returned by value, and earlier results stay usable.
    std::string path = folder.Root() + "/served/x.crep";
    WritePlugIn(path, version, body);
    std::string archive = path + ".gz";
    // O_TRUNC matters on a second call: a shorter archive would otherwise keep the tail of the
    // longer one.
    int fd = open(archive.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    uint64_t count = 0;
    EXPECT_EQ(CompressToGZIPMember(path, fd, nullptr, count), noErr);
    close(fd);
    return Read(archive);
  }

  // The framework builds a new fixture object for each test, so events start empty and both
  // answers start as true.
  UpdateRecord record;
  TempFolder folder{"update"};
  std::string support;
  CFileSpec savedSupport;
};

}  // namespace qs_test
