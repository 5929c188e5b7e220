#include "foundation/crashreport.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "foundation/alerts.h"
#include "foundation/log.h"
#include "platform/alert.h"

namespace fs = std::filesystem;

namespace {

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
    std::ofstream(folder_ / name) << text;
    return folder_ / name;
  }
  const std::vector<platform::AlertSpec>& Shown() {
    return platform::HeadlessAlerts::Instance().Shown();
  }

  fs::path folder_;
};

constexpr int kSend = 0, kDontSend = 1;  // button indexes of the question

// Answers one HTTP post on a loopback port and keeps the request it received.
class OneShotServer {
 public:
  explicit OneShotServer(std::string answer) : answer_(std::move(answer)) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(listener_, reinterpret_cast<sockaddr*>(&address), length);
    listen(listener_, 1);
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~OneShotServer() {
    shutdown(listener_, SHUT_RDWR);
    thread_.join();
    close(listener_);
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/crashrpt"; }
  // Only valid once the upload returned.
  const std::string& Request() const { return request_; }

 private:
  void Serve() {
    int connection = accept(listener_, nullptr, nullptr);
    if (connection < 0) return;
    char buffer[4096];
    size_t bodyStart = std::string::npos, bodyLength = 0;
    for (;;) {
      ssize_t n = read(connection, buffer, sizeof buffer);
      if (n <= 0) break;
      request_.append(buffer, size_t(n));
      if (bodyStart == std::string::npos) {
        size_t end = request_.find("\r\n\r\n");
        if (end == std::string::npos) continue;
        bodyStart = end + 4;
        const char* field = strcasestr(request_.c_str(), "\r\nContent-Length:");
        bodyLength = field ? std::strtoul(field + 17, nullptr, 10) : 0;
      }
      if (request_.size() >= bodyStart + bodyLength) break;
    }
    std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(answer_.size()) +
                        "\r\nConnection: close\r\n\r\n" + answer_;
    (void)!write(connection, reply.data(), reply.size());
    close(connection);
  }

  std::string answer_;
  std::string request_;
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
};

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
  EXPECT_TRUE(fs::exists(report.string() + ".ignored"));

  CheckForCrashLog();  // answered once: never offered again
  EXPECT_EQ(Shown().size(), 1u);
}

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
  const std::string kept[] = {
      ReportName(1, "1.crash"),          // yesterday's
      ReportName(0, "2.crash.ignored"),  // answered before
      ReportName(0, "3.REPORTED.crash"), "Other App_" + ReportName(0, "4.crash").substr(16),
      ReportName(0, "").substr(0, 26),  // no "-" after the day
  };
  for (const std::string& name : kept) Report(name);
  fs::create_directory(folder_ / ReportName(0, "folder"));

  CheckForCrashLog();
  EXPECT_TRUE(Shown().empty());
  for (const std::string& name : kept) EXPECT_TRUE(fs::exists(folder_ / name)) << name;
}

TEST_F(CrashReports, NameMatchIgnoresCaseAndTheFirstByNameIsOffered) {
  std::string lower = ReportName(0, "b.crash");
  for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
  Report(lower);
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
  EXPECT_TRUE(fs::exists(report));
}

TEST_F(CrashReports, UploadNeedsAConfiguredSafeAddressAndAFile) {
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
  struct Case {
    const char* answer;
    bool accepted;
  } cases[] = {{"200 received", true}, {"500 rejected", false}, {"", false}};
  for (const Case& c : cases) {
    OneShotServer server(c.answer);
    setenv("QUILLSTACK_CRASH_REPORT_URL", server.Url().c_str(), 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(UploadLogFile(report.c_str()), c.accepted) << c.answer;
    std::string logged = testing::internal::GetCapturedStderr();

    EXPECT_NE(logged.find(std::string("uploading log returned: ") + c.answer), std::string::npos);
    const std::string& request = server.Request();
    EXPECT_EQ(request.rfind("POST /crashrpt ", 0), 0u) << request;
    EXPECT_NE(request.find("multipart/form-data; boundary="), std::string::npos);
    EXPECT_NE(request.find("name=\"crashrpt\"; filename=\"Quillstack_Lumo.log\""),
              std::string::npos)
        << request;
    EXPECT_NE(request.find("\r\n\r\nline one\nline two\n\r\n--"), std::string::npos) << request;
  }
}

TEST_F(CrashReports, UnreachableServiceIsLoggedAsAFailedUpload) {
  fs::path report = Report("log.txt");
  int port = 0;
  {
    OneShotServer closed("");  // a port nobody listens on once it is gone
    port = std::stoi(closed.Url().substr(17));
  }
  setenv("QUILLSTACK_CRASH_REPORT_URL", ("http://127.0.0.1:" + std::to_string(port)).c_str(), 1);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(UploadLogFile(report.c_str()));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("uploading log returned: "),
            std::string::npos);
}
