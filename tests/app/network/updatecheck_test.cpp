// The update check: the document's reader and its `if` sections, conditions that can run
// nothing, damaged documents, alerts, the request, the check's answers to the user, the
// background fetch and its hand-over to the idle pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/shell/appcommands.h"
#include "app/shell/idle.h"
#include "app/shell/preload.h"
#include "app/shell/shellhelpers.h"
#include "foundation/core/dates.h"
#include "foundation/core/alerts.h"
#include "foundation/core/error.h"
#include "foundation/core/panels.h"
#include "framework/core/appdelegate.h"
#include "foundation/net/http.h"
#include "foundation/core/log.h"
#include "app/document/globals.h"
#include "platform/events.h"
#include "app/update_fixture.h"

namespace qs_test {
namespace {

std::vector<std::string> FileNames(const CSAXSoftwareUpdate& reader) {
  std::vector<std::string> names;
  for (const auto& file : reader.files) names.push_back(file->GetDisplayName());
  return names;
}

TEST(UpdateDocument, IfSectionsHideTheirContentAndNestedSectionsStaySkipped) {
  CSAXSoftwareUpdate reader;
  ASSERT_TRUE(reader.Parse(
      "<?xml version=\"1.0\"?><software_update>"
      "<if condition=\"0\"><newfile name=\"hidden\"/>"
      "  <if condition=\"1\"><newfile name=\"nested\"/></if><newfile name=\"after nested\"/></if>"
      "<if condition=\"1\"><newfile NAME=\"shown\" Version=\"2\"/></if>"
      "<newfile name=\"after\"/><alert reason=\"r\"/><note text=\"kept\"/>"
      "</software_update>"));
  EXPECT_EQ(FileNames(reader), (std::vector<std::string>{"shown", "after"}));
  EXPECT_EQ(reader.files[0]->Attribute("version"), "2");  // names match ignoring case
  ASSERT_EQ(reader.elements.size(), 2u);
  EXPECT_NE(dynamic_cast<AlertElem*>(reader.GetElement("alert", 1)), nullptr);
  EXPECT_EQ(reader.GetElement("note", 1)->Attribute("text"), "kept");
  EXPECT_EQ(reader.GetElement("note", 2), nullptr);
  EXPECT_EQ(reader.GetElement("note", 1)->Attribute("missing"), "");
}

TEST(UpdateDocument, AnEncryptedFileIsDroppedWhenRead) {
  CSAXSoftwareUpdate reader;
  ASSERT_TRUE(reader.Parse("<?xml version=\"1.0\"?><software_update><newfile name=\"a\" crypto=\"aes\"/>"
                           "<newfile name=\"b\" crypto=\"\"/></software_update>"));
  EXPECT_EQ(FileNames(reader), std::vector<std::string>{"b"});
  EXPECT_NE(GetLastErrorFromLog().find("encrypted update file \"a\" dropped"), std::string::npos);
}

TEST(UpdateConditions, OnlyItsOwnNamesAndOperatorsEvaluate) {
  struct Case {
    std::string condition;
    bool holds;
  } cases[] = {
      {"1", true},
      {"0", false},
      {"2 * 3 - 6", false},
      {"(1 + 2) * 2 = 6 and not 0", true},
      {"1 < 2 & 3 >= 3 | 0", true},
      {"Platform = \"linux\"", true},
      {"CompareVersions(AppVersion, \"9.0.0\") > 0", true},
      {"CompareVersions(AppVersion, \"" + std::string(kVersionNumber) + "\") = 0", true},
      {"Architecture = \"" + GetArchitectureStr() + "\"", true},
      {"Len(OSVersion) >= 0", true},
      {"Max(1, 5) = 5 and Abs(-2) = 2 and Min(1, 5) = 1", true},
      {"\"text\"", false},                 // not a number
      {"1 / 0", false},                     // refused, not infinite
      {"1 +", false},                       // syntax
      {"(1", false},
      {"Len(\"a\", \"b\")", false},         // wrong arguments
      {std::string(200, '(') + "1" + std::string(200, ')'), false},  // too deep
      {std::string(5000, '-') + "1", false},
  };
  for (const Case& c : cases) EXPECT_EQ(EvaluateUpdateCondition(c.condition), c.holds) << c.condition;
}

TEST(UpdateConditions, ANameOfAFileCommandOrScriptFunctionIsFalseAndRunsNothing) {
  std::string marker = std::string(std::getenv("HOME")) + "/condition-ran";
  const std::string conditions[] = {
      "DeleteFile(\"" + marker + "\")",
      "WriteFile(\"" + marker + "\", \"x\")",
      "DoCommand(1) = 0",
      "Quit()",
      "Beep",
      "MyScriptHandler(1)",
      "gNameTable",
      "system(\"touch " + marker + "\")",
  };
  for (const std::string& condition : conditions) {
    EXPECT_FALSE(EvaluateUpdateCondition(condition)) << condition;
    EXPECT_NE(GetLastErrorFromLog().find("update condition"), std::string::npos) << condition;
  }
  EXPECT_FALSE(std::filesystem::exists(marker));

  CSAXSoftwareUpdate reader;
  ASSERT_TRUE(reader.Parse("<?xml version=\"1.0\"?><software_update><if condition=\"Quit()\">"
                           "<newfile name=\"x\"/></if></software_update>"));
  EXPECT_TRUE(reader.files.empty());
}

// A document cut at every offset, or with bytes flipped, is read or refused, never more.
TEST(UpdateDocument, CutOrFlippedDocumentsNeverCrash) {
  const std::string document =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<software_update>\n"
      "<if condition=\"CompareVersions(AppVersion, &quot;1.0&quot;) &gt; 0\">"
      "<newfile name=\"Sales by Month\" version=\"9.1\" size=\"12345\" download=\"true\" "
      "local_path=\"~/Plugins/Reports/sales.crep\" path_on_server=\"files/sales.gz\"/></if>\n"
      "<alert reason=\"Hello\" explanation=\"World\" yesno=\"true\" actionbutton=\"Go\" open_url=\"https://x\" "
      "phase=\"pre\"/>\n<motd date=\"1/2/2026\" message=\"news\" link=\"https://n\"/>\n"
      "<if condition=\"0\"><if condition=\"1\"><newfile name=\"n\"/></if></if>\n</software_update>\n";
  for (size_t cut = 0; cut <= document.size(); ++cut) {
    CSAXSoftwareUpdate reader;
    reader.Parse(document.substr(0, cut));
    for (const auto& file : reader.files) file->GetDisplayName();
  }
  uint32_t seed = 12345;
  for (int round = 0; round < 3000; ++round) {
    std::string damaged = document;
    for (int flips = 0; flips < 1 + round % 4; ++flips) {
      seed = seed * 1103515245u + 12345u;
      damaged[(seed >> 8) % damaged.size()] ^= char(1u << ((seed >> 4) % 8));
    }
    CSAXSoftwareUpdate reader;
    reader.Parse(damaged);
    for (const auto& file : reader.files) {
      file->GetSize();
      file->IsProgram();
      IsSafeLocalPath(file->Attribute("local_path"));
    }
  }
}

TEST(UpdateRequest, NamesThisSystemAndJoinsRelativePaths) {
  std::string url = UpdateRequestURL("https://updates.example.com/base?x=1", false);
  EXPECT_EQ(url, "https://updates.example.com/base/services/get_update_info.php?vers=" + std::string(kVersionNumber) +
                     "&plat=linux&proc=" + GetArchitectureStr() + "&os_ver=" + GetOSVersionStr() + "&release=0");
  EXPECT_EQ(UpdateRequestURL("https://u.example.com/", true).substr(UpdateRequestURL("https://u.example.com/", true).size() - 12),
            "&silent=true");
  EXPECT_EQ(UpdateFileURL("https://u.example.com/svc/", "/files/a.gz"), "https://u.example.com/svc/files/a.gz");
  EXPECT_EQ(UpdateFileURL("https://u.example.com", "https://cdn.example.com/a.gz"), "https://cdn.example.com/a.gz");
  EXPECT_EQ(UpdateFileURL("https://u.example.com", "http://cdn.example.com/a.gz"), "");  // not to this machine
}

// ---- The check through a loopback update service ----

const char kCurrentOnly[] =
    "<?xml version=\"1.0\"?><software_update><newfile name=\"Optional\" version=\"1\" download=\"optional\" "
    "local_path=\"~/Plugins/o.crep\"/></software_update>";

class UpdateCheck : public UpdateTest {};

TEST_F(UpdateCheck, WithoutAnAddressNothingIsContactedAndTheSettingIsNamed) {
  SoftwareUpdateCheck(false, nullptr, "");
  ASSERT_EQ(AlertTitles(), std::vector<std::string>{"No update service is set"});
  EXPECT_NE(platform::HeadlessAlerts::Instance().Shown()[0].informativeText.find("\"update\""), std::string::npos);
  EXPECT_TRUE(record.events.empty());
}

TEST_F(UpdateCheck, CheckForUpdatesTheStartUpCheckAndTheIdlePassReachTheCheck) {
  EXPECT_TRUE(DoApplicationCommand(1018));
  EXPECT_EQ(AlertTitles(), std::vector<std::string>{"No update service is set"});
  EXPECT_EQ(gIdleServices.softwareUpdateCheck, &SoftwareUpdateCheckWithDocument);
  ASSERT_NE(gPreloadHooks.softwareUpdateCheck, nullptr);
  gPreloadHooks.softwareUpdateCheck(true);  // quiet, no address: nothing starts, nothing shown
  EXPECT_FALSE(BackgroundFetchRunning());
  EXPECT_EQ(AlertTitles().size(), 1u);
}

TEST_F(UpdateCheck, OnlyOptionalFilesMeanTheSoftwareIsUpToDate) {
  LoopbackServer server({{200, kCurrentOnly}});
  SetUpdateAddress(server.Url("/"));
  SoftwareUpdateCheck(false, nullptr, "");
  EXPECT_EQ(AlertTitles(), std::vector<std::string>{"There are no new software updates at this time"});
  EXPECT_EQ(record.events, std::vector<std::string>{"setup"});
  server.Stop();
  const std::string request = server.Requests().at(0);
  EXPECT_EQ(request.rfind("GET /services/get_update_info.php?vers=9.0.1&plat=linux&proc=" + GetArchitectureStr(), 0),
            0u)
      << request;
  EXPECT_EQ(request.find("silent"), std::string::npos);
}

TEST_F(UpdateCheck, FailedFetchesAndRepliesThatAreNoDocumentSayTheServerCouldNotBeReached) {
  struct Case {
    LoopbackAnswer answer;
    const char* code;
  } cases[] = {{{404, "<?xml"}, "404"}, {{200, " <?xml version=\"1.0\"?><software_update/>"}, "0"}};
  for (const Case& c : cases) {
    platform::HeadlessAlerts::Instance().Reset();
    LoopbackServer server({c.answer});
    SetUpdateAddress(server.Url("/"));
    SoftwareUpdateCheck(false, nullptr, "");
    ASSERT_EQ(AlertTitles(), std::vector<std::string>{"Could not contact Software Updates Server"});
    EXPECT_NE(platform::HeadlessAlerts::Instance().Shown()[0].informativeText.find(std::string("(result code = ") +
                                                                                   c.code + ")"),
              std::string::npos)
        << platform::HeadlessAlerts::Instance().Shown()[0].informativeText;
  }
}

TEST_F(UpdateCheck, ADocumentThatCannotBeReadIsReportedToTheService) {
  LoopbackServer server({{200, "<?xml version=\"1.0\"?><software_update><newfile"}, {200, "error_logged"}});
  SetUpdateAddress(server.Url("/svc/"));
  SoftwareUpdateCheck(false, nullptr, "");
  EXPECT_EQ(AlertTitles(), std::vector<std::string>{"There is a problem with the Software Updates Service"});
  EXPECT_EQ(platform::HeadlessAlerts::Instance().Shown()[0].informativeText,
            "The problem has been logged - please try again later.");
  server.Stop();
  ASSERT_EQ(server.RequestCount(), 2u);
  EXPECT_EQ(server.Requests()[1].rfind("GET /svc/xml_parse_error.php?vers=9.0.1 ", 0), 0u) << server.Requests()[1];
}

TEST_F(UpdateCheck, PreAlertsComeBeforeTheOfferOthersAfterAndARepeatedAlertIsShownOnce) {
  const std::string document =
      "<?xml version=\"1.0\"?><software_update>"
      "<alert reason=\"Before\" explanation=\"e\" phase=\"pre\"/><alert reason=\"After\" explanation=\"e\"/>"
      "<newfile name=\"Report\" version=\"2\" local_path=\"~/Plugins/r.crep\" path_on_server=\"r.gz\"/>"
      "</software_update>";
  size_t alertsAtOffer = 99;
  static size_t* seen = nullptr;
  seen = &alertsAtOffer;
  gUpdateCheckHooks.runOffer = [](CSAXSoftwareUpdate&) {
    *seen = platform::HeadlessAlerts::Instance().Shown().size();
    return false;  // cancelled: the install-phase alerts still show
  };
  SoftwareUpdateCheck(true, nullptr, document);
  EXPECT_EQ(alertsAtOffer, 1u);
  EXPECT_EQ(AlertTitles(), (std::vector<std::string>{"Before", "After"}));
  // The last alert again, in another document of the same run.
  SoftwareUpdateCheck(true, nullptr,
                      "<?xml version=\"1.0\"?><software_update><alert reason=\"After\" explanation=\"e\"/>"
                      "</software_update>");
  EXPECT_EQ(AlertTitles().size(), 2u);
}

TEST_F(UpdateCheck, AnAcceptedAlertOpensItsAddressOnlyWhenItIsAWebAddress) {
  platform::HeadlessAlerts::Instance().QueueAnswer(0);  // the action button
  SoftwareUpdateCheck(true, nullptr,
                      "<?xml version=\"1.0\"?><software_update><alert reason=\"Q\" explanation=\"?\" yesno=\"true\" "
                      "actionbutton=\"Read\" open_url=\"https://example.com/read\"/>"
                      "<alert reason=\"F\" open_url=\"file:///etc/passwd\"/></software_update>");
  EXPECT_EQ(record.events, std::vector<std::string>{"open:https://example.com/read"});
}

TEST_F(UpdateCheck, WithShiftHeldCurrentFilesAreOfferedAgainAsOptional) {
  WritePlugIn(support + "/Plugins/r.crep", "2.0");
  const std::string document =
      "<?xml version=\"1.0\"?><software_update><newfile name=\"Report\" version=\"2.0\" "
      "local_path=\"~/Plugins/r.crep\"/><newfile name=\"New\" version=\"1\" local_path=\"~/Plugins/n.crep\"/>"
      "</software_update>";
  LoopbackServer server({{200, document}, {200, document}});
  SetUpdateAddress(server.Url("/"));
  record.acceptOffer = false;
  SoftwareUpdateCheck(false, nullptr, "");
  platform::SetCurrentEvent(platform::MakeModifierEvent(platform::kShiftKeyFlag));
  SoftwareUpdateCheck(false, nullptr, "");
  platform::SetCurrentEvent(nullptr);
  EXPECT_EQ(record.events, (std::vector<std::string>{"setup", "offer:New", "setup", "offer:Report?,New"}));
}

TEST_F(UpdateCheck, ACheckEnteredWhileOneRunsReturnsAtOnce) {
  static int nested = 0;
  nested = 0;
  gUpdateCheckHooks.runSetup = [] {
    ++nested;
    SoftwareUpdateCheck(false, nullptr, "");
    return false;
  };
  SetUpdateAddress("https://updates.example.com/");
  SoftwareUpdateCheck(false, nullptr, "");
  EXPECT_EQ(nested, 1);
  EXPECT_TRUE(AlertTitles().empty());
}

TEST_F(UpdateCheck, WithoutAUserInterfaceTheOfferIsLoggedAndNothingInstalled) {
  gNoGUI = true;
  SoftwareUpdateCheck(true, nullptr,
                      "<?xml version=\"1.0\"?><software_update><newfile name=\"Report\" version=\"2\" "
                      "local_path=\"~/Plugins/r.crep\" path_on_server=\"http://127.0.0.1:9/r.gz\"/></software_update>");
  EXPECT_TRUE(record.events.empty());
  EXPECT_FALSE(std::filesystem::exists(support + "/Plugins/r.crep"));
}

TEST_F(UpdateCheck, AQuietCheckFetchesInTheBackgroundAndTheIdlePassFinishesIt) {
  LoopbackServer server({{200, "<?xml version=\"1.0\"?><software_update><alert reason=\"Fetched\"/></software_update>"}});
  SetUpdateAddress(server.Url("/"));
  gGlobals.app.softwareUpdatePeriodicity = 3;
  SoftwareUpdateCheck(true, nullptr, "");
  EXPECT_EQ(gGlobals.app.softwareUpdateNextCheck, CurrentDate() + 3 * 86400u);
  WaitForBackgroundFetch();
  EXPECT_TRUE(record.events.empty());  // no setup window for a quiet check
  ASSERT_TRUE(FetchedDocumentWaiting());
  // Earlier tests of the process may leave the idle pass held back.
  int32_t suppression = alertEventSuppression;
  alertEventSuppression = 0;
  gModal = gMouseIsDown = gInSavePanel = false;
  DoIdleTasks();
  alertEventSuppression = suppression;
  EXPECT_FALSE(FetchedDocumentWaiting());
  EXPECT_EQ(AlertTitles(), std::vector<std::string>{"Fetched"});
  server.Stop();
  EXPECT_NE(server.Requests()[0].find("&silent=true"), std::string::npos);
}

TEST_F(UpdateCheck, AFailedBackgroundFetchIsOnlyLogged) {
  LoopbackServer server({{200, "not a document"}});
  ASSERT_TRUE(StartBackgroundFetch(server.Url("/"), "silent software update check failed"));
  WaitForBackgroundFetch();
  EXPECT_FALSE(FetchedDocumentWaiting());
  EXPECT_NE(GetLastErrorFromLog().find("silent software update check failed"), std::string::npos);
}

TEST_F(UpdateCheck, ASecondFetchIsNotStartedWhileOneRuns) {
  gDownloadTimeouts.lowSpeedBytes = 100;
  gDownloadTimeouts.lowSpeedSeconds = 1;
  LoopbackServer server({{200, "<?xml", "", true}});
  ASSERT_TRUE(StartBackgroundFetch(server.Url("/"), "stalled fetch failed"));
  EXPECT_FALSE(StartBackgroundFetch(server.Url("/"), "never"));
  WaitForBackgroundFetch();
  gDownloadTimeouts = {};
  EXPECT_NE(GetLastErrorFromLog().find("stalled fetch failed"), std::string::npos);
}

TEST_F(UpdateCheck, FetchesAndTheHandOverRunTogetherManyTimesEachDocumentTakenOnce) {
  constexpr int kRounds = 60;
  std::vector<LoopbackAnswer> answers;
  for (int i = 0; i < kRounds; ++i) answers.push_back({200, "<?xml version=\"1.0\"?><n i=\"" + std::to_string(i) + "\"/>"});
  LoopbackServer server(answers);
  std::vector<std::string> taken;
  int started = 0;
  while (started < kRounds || BackgroundFetchRunning() || FetchedDocumentWaiting()) {
    // A second fetch is refused while one runs.
    if (started < kRounds && StartBackgroundFetch(server.Url("/"), "failed")) ++started;
    std::string document;
    if (TakeFetchedDocument(&document)) taken.push_back(document);
    std::this_thread::yield();
  }
  WaitForBackgroundFetch();
  std::string last;
  if (TakeFetchedDocument(&last)) taken.push_back(last);
  std::vector<std::string> unique = taken;
  std::sort(unique.begin(), unique.end());
  EXPECT_EQ(std::unique(unique.begin(), unique.end()), unique.end());  // none twice
  EXPECT_FALSE(taken.empty());
  EXPECT_EQ(taken.back(), answers.back().body);
}

}  // namespace
}  // namespace qs_test
