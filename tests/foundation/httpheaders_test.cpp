#include "foundation/net/httpheaders.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(ResponseHeaders, StatusIsTheNumberAfterTheProtocol) {
  struct Case {
    const char* firstLine;
    int32_t status;
  } cases[] = {
      {"HTTP/1.1 200 OK", 200},
      {"HTTP/1.1 200", 200},
      {"HTTP/2 200 OK", 200},
      {"HTTP/2 200", 200},
      {"HTTP/1.0 404 Not Found", 404},
      {"HTTP/1.1 OK", 0},
      {"HTTP/1.1", 0},
      {"HTTP/1.1 -200", 0},
      {"HTTP/1.1 99999999999", 0},
      {"FTP/1.1 200 OK", 0},
      {"", 0},
  };
  for (const Case& c : cases) {
    WWWResponseHeaders headers;
    headers.Parse((std::string(c.firstLine) + "\r\nServer: x\r\n\r\n").c_str());
    EXPECT_EQ(headers.firstLine, c.firstLine);
    EXPECT_EQ(headers.GetStatus(), c.status) << c.firstLine;
  }
}

TEST(ResponseHeaders, NamesAndValuesInBlockOrder) {
  WWWResponseHeaders headers;
  headers.Parse(
      "HTTP/1.1 200 OK\r\n"
      "Content-Type: text/xml\r\n"
      "X-A:1\r\n"
      "X-B:   padded\r\n"
      "no colon here\r\n"
      "Set-Cookie: a=1\r\n"
      "Set-Cookie: b=2\r\n"
      "Empty:\r\n"
      "\r\n"
      "Body: not a header\r\n\r\n");
  EXPECT_EQ(headers.GetStatus(), 200);
  EXPECT_EQ(headers.names, (std::vector<std::string>{"Content-Type", "X-A", "X-B", "Set-Cookie",
                                                     "Set-Cookie", "Empty"}));
  EXPECT_EQ(headers.values,
            (std::vector<std::string>{"text/xml", "", "  padded", "a=1", "b=2", ""}));
}

TEST(ResponseHeaders, TextWithoutAnEmptyLineParsesToNothing) {
  for (const char* text :
       {"HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\n", "", "\r\n\r", "HTTP/1.1 200 OK\n\n"}) {
    WWWResponseHeaders headers;
    headers.Parse(text);
    EXPECT_EQ(headers.GetStatus(), 0) << text;
    EXPECT_TRUE(headers.names.empty());
    EXPECT_EQ(headers.firstLine, "");
  }
  WWWResponseHeaders headers;
  headers.Parse(nullptr);
  EXPECT_EQ(headers.GetStatus(), 0);
}

TEST(ResponseHeaders, ABareEmptyLineGivesAnEmptyBlock) {
  WWWResponseHeaders headers;
  headers.Parse("\r\n\r\nHTTP/1.1 200 OK\r\n\r\n");
  EXPECT_EQ(headers.firstLine, "");
  EXPECT_TRUE(headers.names.empty());
  EXPECT_EQ(headers.GetStatus(), 0);
}

TEST(ResponseHeaders, ReparsingReplacesTheHeaders) {
  WWWResponseHeaders headers;
  headers.Parse("HTTP/1.1 301 Moved\r\nLocation: /b\r\n\r\n");
  headers.Parse("HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabc");
  EXPECT_EQ(headers.GetStatus(), 200);
  EXPECT_EQ(headers.names, std::vector<std::string>{"Content-Length"});
  EXPECT_EQ(headers.values, std::vector<std::string>{"3"});
}
