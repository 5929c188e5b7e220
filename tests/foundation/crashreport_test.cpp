/*
 * Runs CheckForCrashLog() and UploadLogFile() against real files in the diagnostic reports folder,
 * with headless alerts in place of the user and a local server in place of the upload service. A
 * test writes reports under dated names, queues the button to be pressed, makes the call, then
 * checks the alerts shown, the text on stderr and the names left on disk. The alert list, gNoGUI
 * and the address variable are process-wide, so the fixture resets them around each test. Answers
 * must be queued, and stderr captured, before the call under test.
 */
#include "foundation/core/crashreport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/core/alerts.h"
#include "foundation/core/log.h"
#include "platform/alert.h"
#include "support/loopbackserver.h"

namespace fs = std::filesystem;

namespace {

// Builds the name in local time. The part before the date has 16 characters, the date 10 and the
// closing hyphen 1; tests below cut names at 16 and 26 and rely on this.
std::string ReportName(int daysAgo, const std::string& rest) {
  std::time_t when = std::time(nullptr) - std::time_t(daysAgo) * 86400;
  std::tm day{};
  localtime_r(&when, &day);
  char name[64];
  std::snprintf(name, sizeof name, "Quillstack Lumo_%04d-%02d-%02d-", day.tm_year + 1900,
                day.tm_mon + 1, day.tm_mday);
  return name + rest;
}

// Today's and older crash reports in the diagnostic reports folder; uploads are off
// unless a test points them at its own local server.
class CrashReports : public testing::Test {
 protected:
  void SetUp() override {
    unsetenv("QUILLSTACK_CRASH_REPORT_URL");
    folder_ = fs::path(LogFolderPath()) / "DiagnosticReports";
    // Emptied first, so that a report left by an interrupted run can't be the one offered.
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    platform::HeadlessAlerts::Instance().Reset();
    gNoGUI = false;
  }
  void TearDown() override {
    unsetenv("QUILLSTACK_CRASH_REPORT_URL");
    gNoGUI = false;
    fs::remove_all(folder_);
  }
  fs::path Report(const std::string& name, const std::string& text = "crash") {
    // The stream is a temporary, so the file is flushed and closed by the end of this statement,
    // before any caller looks at it.
    std::ofstream(folder_ / name) << text;
    return folder_ / name;
  }
  const std::vector<platform::AlertSpec>& Shown() {
    return platform::HeadlessAlerts::Instance().Shown();
  }

  fs::path folder_;
};

// They must follow the order of the buttons checked in the first test: "Send log" at 0, "Don't
// Send" at 1.
constexpr int kSend = 0, kDontSend = 1;  // button indexes of the question


}  // namespace

TEST_F(CrashReports, TodaysReportIsOfferedAndIgnoredOnDontSend) {
  fs::path report = Report(ReportName(0, "103015_host.crash"));
  platform::HeadlessAlerts::Instance().QueueAnswer(kDontSend);
  CheckForCrashLog();

  ASSERT_EQ(Shown().size(), 1u);
  EXPECT_EQ(Shown()[0].messageText, "Send crash report?");
  EXPECT_EQ(Shown()[0].informativeText,
            "It looks like Quillstack crashed recently. You can help improve Quillstack by "
            "sending the crash log to Vantrel. Send now?");
  EXPECT_EQ(Shown()[0].style, platform::AlertStyle::Informational);
  ASSERT_EQ(Shown()[0].buttons.size(), 2u);
  EXPECT_EQ(Shown()[0].buttons[0].title, "Send log");
  EXPECT_EQ(Shown()[0].buttons[1].title, "Don't Send");
  EXPECT_FALSE(fs::exists(report));
  // The answer is recorded in the file name alone: ".ignored" is added after the full old name.
  EXPECT_TRUE(fs::exists(report.string() + ".ignored"));

  // No second answer is queued; the count staying at 1 shows that no question was asked.
  CheckForCrashLog();  // answered once: never offered again
  EXPECT_EQ(Shown().size(), 1u);
}

// SetUp has unset the address, so sending fails with a logged reason. The report is renamed to
// ".reported" all the same.
TEST_F(CrashReports, SentReportIsMarkedEvenWhenNothingCouldBeUploaded) {
  fs::path report = Report(ReportName(0, "1.crash"));
  platform::HeadlessAlerts::Instance().QueueAnswer(kSend);
  testing::internal::CaptureStderr();
  CheckForCrashLog();
  std::string logged = testing::internal::GetCapturedStderr();

  EXPECT_EQ(Shown().size(), 1u);
  EXPECT_NE(logged.find("crash report not uploaded: QUILLSTACK_CRASH_REPORT_URL is not set"),
            std::string::npos);
  EXPECT_TRUE(fs::exists(report.string() + ".reported"));
}

TEST_F(CrashReports, OnlyNewReportsOfTodayAreOffered) {
  // Each name misses one condition. Cutting at 16 swaps the application's part for another, and
  // cutting at 26 ends the name right after the date. The upper-case "REPORTED" in the middle
  // shows that the mark counts in either case and not only at the end.
  const std::string kept[] = {
      ReportName(1, "1.crash"),          // yesterday's
      ReportName(0, "2.crash.ignored"),  // answered before
      ReportName(0, "3.REPORTED.crash"), "Other App_" + ReportName(0, "4.crash").substr(16),
      ReportName(0, "").substr(0, 26),  // no "-" after the day
  };
  for (const std::string& name : kept) Report(name);
  // A folder with an otherwise matching name must not be taken for a report.
  fs::create_directory(folder_ / ReportName(0, "folder"));

  CheckForCrashLog();
  EXPECT_TRUE(Shown().empty());
  for (const std::string& name : kept) EXPECT_TRUE(fs::exists(folder_ / name)) << name;
}

TEST_F(CrashReports, NameMatchIgnoresCaseAndTheFirstByNameIsOffered) {
  std::string lower = ReportName(0, "b.crash");
  // The cast matters because tolower() is undefined for negative char values other than EOF.
  for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
  Report(lower);
  // Written after the "b" report, so creation order would pick the wrong one. One call handles one
  // report, and "b" keeps its name.
  Report(ReportName(0, "a.crash"));
  platform::HeadlessAlerts::Instance().QueueAnswer(kDontSend);
  CheckForCrashLog();

  EXPECT_EQ(Shown().size(), 1u);
  EXPECT_TRUE(fs::exists(folder_ / (ReportName(0, "a.crash") + ".ignored")));
  EXPECT_TRUE(fs::exists(folder_ / lower));
}

TEST_F(CrashReports, WithoutAUserInterfaceNothingIsAskedOrRenamed) {
  fs::path report = Report(ReportName(0, "1.crash"));
  gNoGUI = true;
  CheckForCrashLog();
  EXPECT_TRUE(Shown().empty());
  // With its name unchanged, the report can still be offered once there is a user interface.
  EXPECT_TRUE(fs::exists(report));
}

TEST_F(CrashReports, UploadNeedsAConfiguredSafeAddressAndAFile) {
  // Both paths stay in named strings because the table below holds only their c_str() pointers.
  std::string report = Report("log.txt").string();
  std::string missing = (folder_ / "missing").string();
  struct Case {
    const char* address;  // null: unset
    const char* path;
    const char* why;
  } cases[] = {
      {nullptr, report.c_str(), "QUILLSTACK_CRASH_REPORT_URL is not set"},
      {"", report.c_str(), "QUILLSTACK_CRASH_REPORT_URL is not set"},
      {"http://example.com/crashrpt", report.c_str(), "the address must be https"},
      {"file:///tmp/crashrpt", report.c_str(), "the address must be https"},
      {"not a url", report.c_str(), "the address is not a URL"},
      {"http://127.0.0.1:9/crashrpt", missing.c_str(), "no file"},
      {"http://127.0.0.1:9/crashrpt", nullptr, "no file"},
  };
  for (const Case& c : cases) {
    if (c.address)
      setenv("QUILLSTACK_CRASH_REPORT_URL", c.address, 1);
    else
      unsetenv("QUILLSTACK_CRASH_REPORT_URL");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(UploadLogFile(c.path)) << (c.address ? c.address : "unset");
    std::string logged = testing::internal::GetCapturedStderr();
    EXPECT_NE(logged.find(std::string("crash report not uploaded: ") + c.why), std::string::npos)
        << logged;
  }
}

TEST_F(CrashReports, UploadPostsTheFileAsTheCrashReportField) {
  fs::path report = Report("Quillstack_Lumo.log", "line one\nline two\n");
  // The server answers with 200 in each case, so the text of the answer decides: "200 received" is
  // a success and "500 rejected" a failure.
  struct Case {
    const char* answer;
    bool accepted;
  } cases[] = {{"200 received", true}, {"500 rejected", false}, {"", false}};
  for (const Case& c : cases) {
    // A new server for each case keeps the request count at 1.
    LoopbackServer server({{200, c.answer}});
    setenv("QUILLSTACK_CRASH_REPORT_URL", server.Url("/crashrpt").c_str(), 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(UploadLogFile(report.c_str()), c.accepted) << c.answer;
    std::string logged = testing::internal::GetCapturedStderr();

    EXPECT_NE(logged.find(std::string("uploading log returned: ") + c.answer), std::string::npos);
    server.Stop();
    ASSERT_EQ(server.RequestCount(), 1u);
    const std::string request = server.Requests()[0];
    // rfind() with position 0 can only match at the very start, which makes this a prefix test.
    EXPECT_EQ(request.rfind("POST /crashrpt ", 0), 0u) << request;
    EXPECT_NE(request.find("multipart/form-data; boundary="), std::string::npos);
    // Only the last part of the path is sent as the file name, not the folder.
    EXPECT_NE(request.find("name=\"crashrpt\"; filename=\"Quillstack_Lumo.log\""),
              std::string::npos)
        << request;
    // The blank line ends the part's headers and "\r\n--" starts the next boundary. Between them
    // the file's bare "\n" line ends must arrive unconverted.
    EXPECT_NE(request.find("\r\n\r\nline one\nline two\n\r\n--"), std::string::npos) << request;
  }
}

TEST_F(CrashReports, UnreachableServiceIsLoggedAsAFailedUpload) {
  fs::path report = Report("log.txt");
  int port = 0;
  {
    LoopbackServer closed(std::vector<LoopbackAnswer>{});  // a port nobody listens on once it is gone
    // Read while the server still exists; the end of the block then frees the port.
    port = closed.Port();
  }
  setenv("QUILLSTACK_CRASH_REPORT_URL", ("http://127.0.0.1:" + std::to_string(port)).c_str(), 1);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(UploadLogFile(report.c_str()));
  // A failed connection is logged with the same prefix as a server's answer, not as "crash report
  // not uploaded".
  EXPECT_NE(testing::internal::GetCapturedStderr().find("uploading log returned: "),
            std::string::npos);
}
