// The JSON reader and its tagged XML: the lenient syntax it accepts, \u escapes decoded
// to UTF-8, what fails, deep copies, bounded nesting, and one document against a golden
// XML file.
#include "parser/intrinsics/jsonfns.h"

#include <gtest/gtest.h>

#include "support/fixtures.h"

#include <fstream>
#include <sstream>
#include <string>

namespace {

using jsonxx::Array;
using jsonxx::Object;
using jsonxx::Value;

// Names are relative to the json folder of the test fixtures.
std::string Fixture(const std::string& name) { return qs_test::ReadFixture("json/" + name); }

TEST(JsonRead, AcceptsTheLenientSyntax) {
  Value value;
  // One text covers several liberties: keys in either kind of quote, a comment that runs to the
  // line feed, and loose commas. In [1,,2,] the gap between two commas becomes null and the last
  // comma adds nothing, so three values come out: 1, null, 2.
  ASSERT_TRUE(value.parse("{ 'a' : 1, // note\n \"b\": [1,,2,], }"));
  ASSERT_EQ(value.type, Value::OBJECT_);
  const Array& b = *value.object_value->members.at("b")->array_value;
  ASSERT_EQ(b.size(), 3u);
  EXPECT_EQ(b.values[1]->type, Value::NULL_);
  EXPECT_EQ(value.object_value->members.at("a")->number_value, 1);

  ASSERT_TRUE(value.parse("[,]"));
  // The comma closes an empty first place, which becomes null. Nothing follows it, so there is no
  // second value.
  ASSERT_EQ(value.array_value->size(), 1u);
  EXPECT_EQ(value.array_value->values[0]->type, Value::NULL_);

  // A malformed member value followed by "}" drops that member only.
  ASSERT_TRUE(value.parse(R"({"a": 1, "b": })"));
  EXPECT_EQ(value.object_value->members.size(), 1u);
  // What follows a value is ignored.
  ASSERT_TRUE(value.parse("true junk"));
  EXPECT_TRUE(value.bool_value);
}

TEST(JsonRead, DecodesEscapesToUTF8) {
  // Expected texts are given as UTF-8 bytes. The pair d83d de00 joins into the single character
  // U+1F600 and so takes four bytes, F0 9F 98 80; half a pair has no character and becomes U+FFFD,
  // EF BF BD.
  struct Case {
    const char* json;
    std::string text;
  } cases[] = {
      {R"("\u00e9")", "\xC3\xA9"},
      {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
      {R"("\u263A")", "\xE2\x98\xBA"},
      {R"("\ud83d")", "\xEF\xBF\xBD"},  // a lone surrogate
      {R"("a\/b\\c\n")", "a/b\\c\n"},
      {R"("it\'s")", "it\\'s"},  // not the closing quote: the backslash stays
      {R"("say \"hi\"")", "say \"hi\""},
      {R"('x\'y')", "x'y"},
      {R"("\uZZ")", "ZZ"},  // no hex digit: nothing stored, nothing eaten
  };
  for (const Case& c : cases) {
    Value value;
    ASSERT_TRUE(value.parse(c.json)) << c.json;
    EXPECT_EQ(value.string_value, c.text) << c.json;
  }
}

TEST(JsonRead, RefusesMalformedTextAndLeavesTheValueEmpty) {
  const char* cases[] = {"", "\"open", "[1, 2", "{\"a\" 1}", "{\"a\": 1, \"b\": x}", "tru",
                         "[1 2]", "{", "-", "/ comment"};
  for (const char* json : cases) {
    Value value;
    EXPECT_FALSE(value.parse(json)) << json;
    // Some cases fail after part of the value has been read, such as the member "a" before the bad
    // "b". The type must still be INVALID_, so a caller cannot take half an object for a whole
    // one.
    EXPECT_EQ(value.type, Value::INVALID_) << json;
  }
}

TEST(JsonRead, RefusesNestingBeyondTheBoundWithoutCrashing) {
  // The brackets are balanced, so depth is the one reason to refuse this text. A reader that
  // recursed without a bound could exhaust the stack here; 100 levels must still be accepted.
  std::string deep(100000, '[');
  Value value;
  EXPECT_FALSE(value.parse(deep + std::string(100000, ']')));
  std::string fine(100, '[');
  EXPECT_TRUE(value.parse(fine + std::string(100, ']')));
}

TEST(JsonRead, StreamParseStopsAfterTheValue) {
  std::istringstream input("[1] {\"k\":2}");
  Array array;
  // Both reads share one stream. The second succeeds only if the first stops behind "]" and leaves
  // the object unread.
  ASSERT_TRUE(Array::parse(input, array));
  Object object;
  ASSERT_TRUE(Object::parse(input, object));
  EXPECT_EQ(object.members.at("k")->number_value, 2);
}

TEST(JsonValues, CopiesAreDeep) {
  Value value;
  ASSERT_TRUE(value.parse(R"({"a": [1, {"b": "x"}]})"));
  Object copy(*value.object_value);
  // The change is made three levels down, inside an object within an array within the copy. A copy
  // that shared any of these levels would show "y" in the original as well.
  copy.members.at("a")->array_value->values[1]->object_value->members.at("b")->string_value = "y";
  EXPECT_EQ(value.object_value->members.at("a")->array_value->values[1]->object_value->members.at("b")
                ->string_value,
            "x");
  // Source and target are the same object, so an import that cleared or replaced members while
  // reading them would lose the one it has.
  copy.import(copy);  // into itself: no change
  EXPECT_EQ(copy.members.size(), 1u);
}

TEST(JsonXml, WritesTheTaggedForm) {
  // Members are written in name order, so "a" comes before "b" although the text has them the
  // other way round. A member's name becomes its tag, while array elements have no name and use
  // JsonItem with their type. The "<" in the text has to be escaped.
  EXPECT_EQ(jsonxx::xml(R"({"b": [1, "x<y"], "a": true})"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<JsonItem type=\"json:object\">\n"
            "\t<a name=\"a\">true</a>\n"
            "\t<b name=\"b\">\n"
            "\t\t<JsonItem type=\"json:number\">1</JsonItem>\n"
            "\t\t<JsonItem type=\"json:string\">x&lt;y</JsonItem>\n"
            "\t</b>\n"
            "</JsonItem>\n");
  // Text that does not parse gives the XML declaration and nothing after it, the same for an
  // unknown word as for an array cut short.
  EXPECT_EQ(jsonxx::xml("hello"), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
  EXPECT_EQ(jsonxx::xml("[1,"), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
}

TEST(JsonXml, MatchesTheGoldenFile) {
  // Checked first because two empty or missing texts could otherwise compare in a way that proves
  // nothing about the writer.
  ASSERT_FALSE(Fixture("invoice.xml").empty());
  EXPECT_EQ(jsonxx::xml(Fixture("invoice.json")), Fixture("invoice.xml"));
}

}  // namespace
