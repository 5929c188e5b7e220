// A program storing a new logo and saving the document is killed after the store and at
// each step of the save: the reopened document holds the old logo or the new one, whole,
// with the switches stored beside it, and its structure is sound. Killed once the store
// completed, the journal gives back the new logo.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/document/logo.h"
#include "database/structure_check.h"
#include "framework/panes_fixture.h"
#include "newdoc_fixture.h"
#include "posting/oracles.h"

extern char** environ;

namespace logo_savecrash_test {

using qs_test::ImageBytes;

class LogoSaveCrash : public qs_test::NewDocWindowsFixture {
 protected:
  void SetUp() override {
    NewDocWindowsFixture::SetUp();
    oldLogo = qs_test::SamplePNG(40, 20);
    newLogo = qs_test::SamplePNG(300, 150);
    Handle data = qs_test::HandleOfBytes(oldLogo);
    ASSERT_TRUE(StoreLogo(data, kLogoRasterType, true, false));
    DisposeHandle(data);
    ASSERT_EQ(CloseOpenDocument(), noErr);
    pristine = folder.Path("pristine.quillstack");
    std::filesystem::copy_file(document, pristine, std::filesystem::copy_options::overwrite_existing);
    logoFile = folder.MakeFile("new-logo.png", std::string(newLogo.begin(), newLogo.end()));
  }
  void TearDown() override {
    if (!DocumentIsOpen()) ::OpenDocumentFile(document);
    NewDocWindowsFixture::TearDown();
  }
  // The helper's exit status, or -1 when it was killed.
  int RunHelper(const std::string& point) {
    std::vector<std::string> args = {QS_LOGOSAVECRASH_HELPER, document, logoFile, point};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawn(&child, QS_LOGOSAVECRASH_HELPER, nullptr, nullptr, argv.data(), environ) != 0) return -2;
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
  }
  void RestorePristine() {
    for (const auto& entry : std::filesystem::directory_iterator(folder.Root()))
      if (entry.path().extension() == ".sess") std::filesystem::remove(entry.path());
    std::filesystem::copy_file(pristine, document, std::filesystem::copy_options::overwrite_existing);
  }
  // "old", "new" or what else the reopened document holds.
  std::string ReopenedLogo(const std::string& where) {
    EXPECT_EQ(::OpenDocumentFile(document), noErr) << where;
    EXPECT_EQ(qs_test::Describe(qs_test::CheckStructure(*gIFS)), "") << where;
    OSType kind = 0;
    Handle logo = LoadLogo(&kind);
    // The old logo went in with the address not printed, the new one with it printed.
    const bool printed = LogoIsPrinted(), address = AddressIsPrinted();
    const ImageBytes held = logo ? ImageBytes(reinterpret_cast<uint8_t*>(*logo),
                                              reinterpret_cast<uint8_t*>(*logo) + GetHandleSize(logo))
                                 : ImageBytes{};
    DisposeHandle(logo);
    EXPECT_EQ(CloseOpenDocument(), noErr) << where;
    if (kind == kLogoRasterType && held == oldLogo && printed && !address) return "old";
    if (kind == kLogoRasterType && held == newLogo && printed && address) return "new";
    if (held == oldLogo || held == newLogo) return "a logo with the other's switches";
    return "neither (" + std::to_string(held.size()) + " bytes)";
  }
  ImageBytes oldLogo, newLogo;
  std::string pristine, logoFile;
};

TEST_F(LogoSaveCrash, AKilledSaveLeavesTheOldLogoOrTheNewOneWhole) {
  RestorePristine();
  ASSERT_EQ(RunHelper("none"), 0);
  EXPECT_EQ(ReopenedLogo("to the end"), "new");
  int killed = 0;
  for (const char* step : {"stored", "chunk", "beforeflush", "afterflush", "beforerename", "afterrename"}) {
    for (int occurrence = 1; occurrence <= 2; ++occurrence) {
      const std::string point = std::string(step) + ":" + std::to_string(occurrence);
      SCOPED_TRACE(point);
      RestorePristine();
      const int status = RunHelper(point);
      ASSERT_TRUE(status == -1 || status == 0) << status;
      if (status == -1) ++killed;
      const std::string held = ReopenedLogo(point);
      EXPECT_TRUE(held == "old" || held == "new") << held;
      // The store is a completed operation: from then on the new logo survives any kill.
      if (status == 0 || std::string(step) == "stored") EXPECT_EQ(held, "new");
    }
  }
  EXPECT_GE(killed, 4) << "the save passes the steps it is killed at";
}

}  // namespace logo_savecrash_test
