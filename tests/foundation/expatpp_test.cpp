// The expat wrapper: events reach the reader's virtual methods, subtrees handed to
// sub-parsers come back at their end tag, sub-parsers left in control by an error are
// freed with the top-level reader, and a reader that refuses document types stops at one.
#include "foundation/text/expatpp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace expatpp_test {

// One log for readers at every level, so the order of events across parent and sub-parser is kept.
std::vector<std::string>& Events() {
  static std::vector<std::string> events;
  return events;
}
// Constructors add one and the destructor takes one off; a value other than 0 after a parse means
// a reader was not freed exactly once.
int& LiveReaders() {
  static int live = 0;
  return live;
}

// Records what it sees, prefixed by its own name, and hands the content of the elements
// named in `handOver` to a sub-parser named after the element.
class Recorder : public expatppNesting {
 public:
  explicit Recorder(std::string name, std::string handOver = {})
      : name_(std::move(name)), handOver_(std::move(handOver)) {
    ++LiveReaders();
  }
  Recorder(Recorder* parent, std::string name, std::string handOver)
      : expatppNesting(parent), name_(std::move(name)), handOver_(std::move(handOver)) {
    ++LiveReaders();
  }
  ~Recorder() override {
    --LiveReaders();
    // After an error no end tag arrives to free the sub-parsers, so the reader has to do it when
    // it goes.
    ReleaseSubParsers();
  }

  void startElement(const char* name, const char** attributes) override {
    std::string event = name_ + " <" + name;
    // Expat passes names and values in turn and ends the list with a null, hence the step of two.
    for (const char** a = attributes; *a; a += 2) event += std::string(" ") + a[0] + "=" + a[1];
    // The depth counts the element just opened and starts afresh in each sub-parser, so b inside A
    // is logged at 1, not 3.
    Events().push_back(event + " @" + std::to_string(depth_));
    // The slashes on both sides make the whole name match. The start tag is already logged here,
    // so it belongs to this reader and only the content goes to the new one, which is freed at its
    // end tag.
    if (handOver_.find(std::string("/") + name + "/") != std::string::npos)
      new Recorder(this, name, handOver_);
  }
  void endElement(const char* name) override {
    Events().push_back(name_ + " </" + name + " @" + std::to_string(depth_));
  }
  void charData(const char* text, int length) override {
    if (!emptyCharData(text, length))
      Events().push_back(name_ + " '" + std::string(text, size_t(length)) + "'");
  }

 private:
  std::string name_;
  std::string handOver_;
};

std::vector<std::string> Parse(const std::string& xml, const std::string& handOver,
                               bool* ok = nullptr) {
  Events().clear();
  {
    // The inner block destroys the top reader before the count of live readers is checked.
    Recorder top("top", handOver);
    bool parsed = top.Parse(xml, true);
    if (ok) *ok = parsed;
  }
  EXPECT_EQ(LiveReaders(), 0) << "every sub-parser is freed";
  return Events();
}

TEST(Expatpp, ASubtreeGoesToTheSubParserAndItsEndTagBackToTheReaderThatSawItsStart) {
  auto events = Parse("<doc><A x='1'><b>hi</b></A><c/></doc>", "/A/");
  std::vector<std::string> expected = {"top <doc @1", "top <A x=1 @2", "A <b @1",
                                       "A 'hi'",      "A </b @1",      "top </A @2",
                                       "top <c @2",   "top </c @2",    "top </doc @1"};
  EXPECT_EQ(events, expected);
}

// Once B is closed, A carries on at its own depth, so y is logged at 1.
TEST(Expatpp, ASubParserHandsADeeperSubtreeOnAndGetsControlBack) {
  auto events = Parse("<doc><A><B><x/></B><y/></A><z/></doc>", "/A/B/");
  std::vector<std::string> expected = {"top <doc @1", "top <A @2", "A <B @1",    "B <x @1",
                                       "B </x @1",    "A </B @1",  "A <y @1",    "A </y @1",
                                       "top </A @2",  "top <z @2", "top </z @2", "top </doc @1"};
  EXPECT_EQ(events, expected);
}

TEST(Expatpp, SubParsersLeftInControlByAnErrorAreFreedWithTheTopReader) {
  bool ok = true;
  // The end tag of B meets the still open x, which is not well-formed, while both A and B have
  // sub-parsers.
  Parse("<doc><A><B><x></B></A></doc>", "/A/B/", &ok);
  EXPECT_FALSE(ok);
  Parse("<doc><A><B>", "/A/B/", &ok);  // truncated inside two sub-parsers
  EXPECT_FALSE(ok);
}

// One line end or a run of blanks counts as empty. Two line ends, a tab or a mixture do not.
TEST(Expatpp, EmptyCharDataIsOnlyLineEndsOrSpaces) {
  struct Case {
    const char* text;
    int expected;
  } cases[] = {{"", 1},   {"\r", 1},  {"\n", 1},   {"\r\n", 1}, {"   ", 1},
               {"\t", 0}, {" \n", 0}, {"\n\r", 0}, {"a", 0},    {"\n\n", 0}};
  for (const Case& c : cases)
    EXPECT_EQ(expatpp::emptyCharData(c.text, int(std::string(c.text).size())), c.expected)
        << '"' << c.text << '"';
}

class Doctypeless : public expatpp {
 public:
  void charData(const char* text, int length) override { seen.append(text, size_t(length)); }
  std::string seen;
};

TEST(Expatpp, AReaderThatRefusesDocumentTypesStopsAtOneAndExpandsNothing) {
  // Expanded, b would be ten times the ten letters of a, 100 in all.
  const std::string bomb =
      "<?xml version=\"1.0\"?>\n<!DOCTYPE d [<!ENTITY a \"aaaaaaaaaa\">"
      "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]>\n<d>&b;</d>";
  Doctypeless refusing;
  // Comes before Parse, since the refusal must hold when the document type is met.
  refusing.RefuseDocumentTypes();
  EXPECT_FALSE(refusing.Parse(bomb, true));
  EXPECT_TRUE(refusing.RefusedDocumentType());
  EXPECT_EQ(refusing.seen, "");
  EXPECT_STREQ(refusing.ErrorText(), "document type declarations are refused");

  Doctypeless plain;  // without the refusal the internal subset is read
  EXPECT_TRUE(plain.Parse(bomb, true));
  EXPECT_FALSE(plain.RefusedDocumentType());
}

// No refusal is asked for here; the error is expat's own, raised because the outside subset is not
// accepted.
TEST(Expatpp, AnExternalSubsetOfADocumentNotStandaloneIsRefused) {
  Doctypeless reader;
  EXPECT_FALSE(reader.Parse("<!DOCTYPE d SYSTEM \"d.dtd\">\n<d>x</d>", true));
  EXPECT_STREQ(reader.ErrorText(), "document is not standalone");
}

class Positions : public expatpp {
 public:
  // Inside the handler the index is that of the tag's opening bracket.
  void startElement(const char*, const char**) override { starts.push_back(CurrentByteIndex()); }
  std::vector<int64_t> starts;
};

// <doc> takes bytes 0 to 4 and the line end and tab 5 and 6, so a starts at 7. It is 4 bytes long,
// which puts b at 11 although it opens the second piece.
TEST(Expatpp, ByteIndicesCountTheWholeInputAcrossPieces) {
  Positions reader;
  EXPECT_TRUE(reader.Parse("<doc>\n\t<a/>", false));
  EXPECT_TRUE(reader.Parse("<b/></doc>", true));
  EXPECT_EQ(reader.starts, (std::vector<int64_t>{0, 7, 11}));
}

}  // namespace expatpp_test
