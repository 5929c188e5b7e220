// Downloads from a one-shot server on this machine: statuses, redirects not followed, empty
// and oversized bodies, a stalled server, addresses refused before anything connects, the
// user's Stop, and a target file that a failing download leaves exactly as it was.
#include "foundation/net/http.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/files/filespec.h"
#include "foundation/core/log.h"
#include "foundation/files/xdatafile.h"
#include "support/loopbackserver.h"
#include "support/tempfolder.h"

namespace qs_test {
namespace http_test {
namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

class Downloads : public testing::Test {
 protected:
  void TearDown() override {
    gDownloadTimeouts = {};
    gProgressHooks = {};
    gDownloadTotalProgress = 0;
  }
  CFileSpec Target(const std::string& name) {
    CFileSpec spec;
    spec.Specify((folder.Root() + "/" + name).c_str());
    return spec;
  }
  TempFolder folder{"downloads"};
};

TEST_F(Downloads, StatusesOtherThan200AreTheResultAndNoRedirectIsFollowed) {
  struct Case {
    LoopbackAnswer answer;
    int16_t result;
    const char* logged;
  } cases[] = {
      {{404, "gone"}, 404, "HTTP status 404"},
      {{301, "", "Location: /elsewhere\r\n"}, 301, "HTTP status 301"},
      {{500, "broken"}, 500, "HTTP status 500"},
      {{200, ""}, 1, nullptr},  // an empty body in a text
  };
  for (const Case& c : cases) {
    LoopbackServer server({c.answer, {200, "the redirect's target"}});
    std::string text = "as before";
    EXPECT_EQ(DownloadURL(server.Url("/x").c_str(), &text), c.result) << c.answer.status;
    if (c.result != 1) {
      EXPECT_EQ(text, "as before");
    }
    if (c.logged) {
      EXPECT_NE(GetLastErrorFromLog().find(c.logged), std::string::npos) << GetLastErrorFromLog();
    }
    server.Finish();
    EXPECT_EQ(server.RequestCount(), 1u);  // the second answer is never asked for
  }
}

TEST_F(Downloads, AFileArrivesWholeAndTheUserAgentIsSent) {
  std::string body(300000, 'q');
  LoopbackServer server({{200, body}});
  CFileSpec target = Target("got.bin");
  EXPECT_EQ(DownloadURL(server.Url("/file").c_str(), target), 0);
  EXPECT_EQ(ReadFile(folder.Root() + "/got.bin"), body);
  server.Stop();
  EXPECT_NE(server.Requests()[0].find("User-Agent: Quillstack/CURL"), std::string::npos);
}

TEST_F(Downloads, AFailingDownloadLeavesTheExistingTargetByteForByte) {
  const std::string old = "the old file\n";
  struct Case {
    LoopbackAnswer answer;
    int64_t limit;
    int16_t result;
  } cases[] = {
      {{404, "not found page"}, 0, 404},
      {{200, std::string(5000, 'x')}, 4000, kDownloadTooLarge},  // beyond the caller's limit
      {{200, "", "", true}, 0, 28},                               // stalled: the low-speed limit
  };
  gDownloadTimeouts.lowSpeedBytes = 100;
  gDownloadTimeouts.lowSpeedSeconds = 1;
  for (const Case& c : cases) {
    WriteFile(folder.Root() + "/keep.txt", old);
    LoopbackServer server({c.answer});
    EXPECT_EQ(DownloadURL(server.Url("/f").c_str(), Target("keep.txt"), false, c.limit), c.result);
    EXPECT_EQ(ReadFile(folder.Root() + "/keep.txt"), old);
  }
  // Nothing else is left beside it, its private temporary folder empty.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.Root()))
    if (entry.is_regular_file()) {
      EXPECT_EQ(entry.path().filename(), "keep.txt");
    }
}

TEST_F(Downloads, ATextOverOneMebibyteIsRefused) {
  LoopbackServer server({{200, std::string(2 << 20, 'a')}});
  std::string text = "before";
  EXPECT_EQ(DownloadURL(server.Url("/big").c_str(), &text), kDownloadTooLarge);
  EXPECT_EQ(text, "before");
}

TEST_F(Downloads, AStalledServerIsEndedByTheLowSpeedLimit) {
  gDownloadTimeouts.lowSpeedBytes = 100;
  gDownloadTimeouts.lowSpeedSeconds = 1;
  LoopbackServer server({{200, "a little", "", true}});
  std::string text;
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(DownloadURLThreadSafe(server.Url("/stall").c_str(), &text), 28);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  EXPECT_TRUE(text.empty());
}

TEST_F(Downloads, OnlyHttpsOrHttpToThisMachineIsFetchedJudgedOnTheParsedAddress) {
  struct Case {
    const char* url;
    bool allowed;
  } cases[] = {
      {"https://updates.example.com/x", true},
      {"http://127.0.0.1:9/x", true},
      {"http://127.1.2.3/x", true},
      {"http://localhost/x", true},
      {"http://[::1]/x", true},
      {"http://example.com/x", false},
      {"http://127.0.0.1.example.com/x", false},
      {"http://127.0.0.1@example.com/x", false},  // the host is example.com
      {"https://user:secret@example.com/x", false},
      {"ftp://127.0.0.1/x", false},
      {"file:///etc/passwd", false},
      {"127.0.0.1/x", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsDownloadableURL(c.url), c.allowed) << c.url;

  // A refused address connects nowhere: its answer is at once, code 1, logged.
  LoopbackServer server({{200, "never"}});
  std::string url = "http://127.0.0.1:" + std::to_string(server.Port()) + "@example.com/x";
  std::string text;
  EXPECT_EQ(DownloadURL(url.c_str(), &text), kDownloadRefused);
  EXPECT_NE(GetLastErrorFromLog().find("download refused"), std::string::npos);
  int16_t error = 0;
  EXPECT_EQ(DownloadURLThreadSafe("http://example.com/x", &error), "");
  EXPECT_EQ(error, kDownloadRefused);
  server.Finish();
  EXPECT_EQ(server.RequestCount(), 0u);
}

bool gStopAsked = false;
std::vector<int32_t> gProgressValues;

TEST_F(Downloads, StopInTheProgressWindowEndsTheTransferWithMinus128) {
  gProgressValues.clear();
  gStopAsked = false;
  gProgressHooks.setValue = [](int32_t value) {
    gProgressValues.push_back(value);
    if (value > 1000) gStopAsked = true;
  };
  gProgressHooks.stopped = [] { return gStopAsked; };
  gDownloadTotalProgress = 1000;  // an earlier file of the run
  WriteFile(folder.Root() + "/old.bin", "old");
  LoopbackServer server({{200, std::string(200000, 'z'), "", true}});
  EXPECT_EQ(DownloadURL(server.Url("/slow").c_str(), Target("old.bin")), kDownloadStopped);
  EXPECT_EQ(ReadFile(folder.Root() + "/old.bin"), "old");
  ASSERT_FALSE(gProgressValues.empty());
  EXPECT_GE(gProgressValues.front(), 1000);  // this transfer's bytes come on top
  EXPECT_GT(gProgressValues.back(), 1000);
}

TEST_F(Downloads, ABackgroundFetchWithNoServerAnswers1AndLogsStatus0) {
  int port = 0;
  {
    LoopbackServer gone(std::vector<LoopbackAnswer>{});
    port = gone.Port();
  }
  std::string text = "x";
  EXPECT_EQ(DownloadURLThreadSafe(("http://127.0.0.1:" + std::to_string(port) + "/x").c_str(), &text), 1);
  EXPECT_TRUE(text.empty());
  EXPECT_NE(GetLastErrorFromLog().find("HTTP status 0"), std::string::npos) << GetLastErrorFromLog();
}

}  // namespace
}  // namespace http_test
}  // namespace qs_test
