// Reading form templates: the fixture forms as formc compiled them into the test program
// read back field by field; one template's bytes spelled out by hand against both the
// compiler and the reader; damaged and hostile templates refused without harm; the
// compiled-in table looked up by number.
#include "framework/forms/formtemplate.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "formc/formsource.h"
#include "foundation/bytes/bloblist.h"
#include "foundation/core/log.h"
#include "foundation/text/pstring.h"
#include "platform/memory.h"
#include "support/fixtures.h"

// Runs the form template reader over compiled-in fixture templates, one template spelled out by
// hand, and records assembled in memory. Good bytes go through ReadFormTemplate into a
// FormTemplate, whose header and items are compared with literal values, and some items go on
// through ToTemplate. Bad bytes come from changing the hand template or from laying out faulty
// records, and must fail with a particular message in the log. Put16 and PutText write fields,
// HeaderRecord and ItemRecord build records from them, and Template joins records into a flat
// list. Tables of templates end with an entry numbered 0, which the loops rely on.
extern const BuiltInFormTemplate kFixtureFormTemplates[];

namespace {

using Bytes = std::vector<unsigned char>;

// Turns a length-prefixed string into a std::string, so that a comparison with a literal is by
// content and a failure prints readable text.
std::string S(ConstStringPtr s) {
  return PToStd(s);
}

bool ReadBytes(const Bytes& bytes, FormTemplate* form) {
  return ReadFormTemplate(bytes.data(), bytes.size(), form);
}

// A missing entry or a failed read is recorded as a failure but does not stop the caller, which
// still gets a FormTemplate back. Tests that index the items therefore assert the item count
// first.
FormTemplate ReadFixture(int16_t number) {
  const BuiltInFormTemplate* entry = FindFormTemplateIn(kFixtureFormTemplates, number);
  FormTemplate form{};
  EXPECT_NE(entry, nullptr) << number;
  if (entry) {
    EXPECT_TRUE(ReadFormTemplate(entry->bytes, entry->length, &form)) << GetLastErrorFromLog();
  }
  return form;
}

// What the item reader holds after each record.
struct ItemFields {
  // The rows in the tests fill these members by position, so a member added or moved here shifts
  // the values of each row. The rectangle runs left, top, right, bottom, the order the records
  // use.
  int16_t kind;
  uint16_t flags;
  int16_t left, top, right, bottom;
  const char* name;
  const char* help;
  uint8_t hSizing, vSizing, layer;
  int8_t fontSize;
  const char* title;
  const char* groupName;
  int16_t number;
  const char* text;
  int16_t width;
  uint8_t alignment, fieldType, formatNumber;
  int8_t style;
  uint8_t borderStyle, borderOption;
};

// Compares each member separately, so one run shows every field that differs. The number n counts
// from 1, like the item numbers of the form, and is used only to label failures.
void ExpectItem(const CTemplate& got, const ItemFields& want, int n) {
  SCOPED_TRACE("item " + std::to_string(n));
  EXPECT_EQ(got.kind, want.kind);
  EXPECT_EQ(got.flags, want.flags);
  EXPECT_EQ(got.rect.left, want.left);
  EXPECT_EQ(got.rect.top, want.top);
  EXPECT_EQ(got.rect.right, want.right);
  EXPECT_EQ(got.rect.bottom, want.bottom);
  EXPECT_EQ(S(got.name), want.name);
  EXPECT_EQ(S(got.help), want.help);
  EXPECT_EQ(got.hSizing, want.hSizing);
  EXPECT_EQ(got.vSizing, want.vSizing);
  EXPECT_EQ(got.layer, want.layer);
  EXPECT_EQ(got.fontSize, want.fontSize);
  EXPECT_EQ(S(got.title), want.title);
  EXPECT_EQ(S(got.groupName), want.groupName);
  EXPECT_EQ(got.number, want.number);
  EXPECT_EQ(S(got.text), want.text);
  EXPECT_EQ(got.width, want.width);
  EXPECT_EQ(got.alignment, want.alignment);
  EXPECT_EQ(got.fieldType, want.fieldType);
  EXPECT_EQ(got.formatNumber, want.formatNumber);
  EXPECT_EQ(got.style, want.style);
  EXPECT_EQ(got.borderStyle, want.borderStyle);
  EXPECT_EQ(got.borderOption, want.borderOption);
}

// Form 100 holds sixteen items whose kinds run from 1 to 16 with 13 left out and 5, the radio
// button, used twice. The values include signed and unsigned extremes: a font size of -128 must
// stay negative, while a layer of 255 must not become -1.
TEST(FormTemplateRoundTrip, EveryKindAndKeyReadsBackFieldByField) {
  FormTemplate form = ReadFixture(100);
  EXPECT_EQ(S(form.header.name), "allkinds");
  EXPECT_EQ(S(form.header.title), "All ^0 kinds");
  EXPECT_EQ(form.header.rect.left, 100);
  EXPECT_EQ(form.header.rect.top, 80);
  EXPECT_EQ(form.header.rect.right, 700);
  EXPECT_EQ(form.header.rect.bottom, 580);
  EXPECT_EQ(form.header.windowKind, kFormDialog);
  EXPECT_EQ(form.header.flags, kFormCloseBox | kFormResizable | kFormToFront | kFormSizeIsMinimum);
  EXPECT_EQ(form.header.placement, 3);
  ASSERT_EQ(form.header.itemCount, 16);
  // The loop at the end takes its bound from form.items and indexes the table of expected rows
  // with it, so a seventeenth item would read past the table. That is why this is an assertion
  // that ends the test.
  ASSERT_EQ(form.items.size(), 16u);

  // From item 7 on, a field the kind's tail does not fill keeps the value of the record
  // before: the radio's group name, the popup's menu number and width, the edit field's
  // text and character fields, the picture's option.
  const ItemFields want[] = {
      {1, 0x30, 500, 450, 580, 470, "ok", "Accept\rthe form", 1, 3, 0, 12, "OK", "", 0, "",
       0, 0,    0,   0,   0,   0,   0},
      {2,        0x30, 410, 450, 490, 470, "cancel", "", 1, 3, 0, -2,
       "Cancel", "",   0,   "",  0,   0,   0,        0,  0, 0, 0},
      {3, 0x34, 20, 450, 120, 470, "", "", 0, 0, 0, 11, "Open...", "", 0, "", 0, 0, 0, 0, 0, 0, 0},
      {4,  0x30, 20, 20, 200, 38, "remember", "", 0, 0, 0, 10, "Remember \"this\"",
       "", 0,    "", 0,  0,   0,  0,          0,  0, 0},
      {5,       0x30,     20, 50, 200, 68, "", "", 0, 0, 0, 11,
       "First", "choice", 3,  "", 0,   0,  0,  0,  0, 0, 0},
      {5,        0x30,     20, 70, 200, 88, "", "", 0, 0, 0, 0,
       "Second", "chóice", -3, "", 0,   0,  0,  0,  0, 0, 0},
      {6,           0x34,     220,  20,         400, 40, "currency", "", 6, 0, 0, 12,
       "Currency.", "chóice", 1204, "NZD\\AUD", 150, 0,  0,          0,  0, 0, 0},
      {7,           0x20,     220,  50,        400, 66,  "", "", 0, 0, 0, 11,
       "Currency.", "chóice", 1204, "Amount:", 150, 'R', 0,  0,  1, 0, 0},
      {8,        0x30, 410,    50,  580, 70, "amount", "Café total", 0, 7, 0, 12, "Currency.",
       "chóice", 1204, "0.00", 150, 'L', 3,  2,        -1,           0, 0},
      {9,       0x28,     10,   100,    590, 250, "", "", 0,  0,   0, 12,
       "Group", "chóice", 1204, "0.00", 150, 'L', 3,  2,  -1, 'c', 24},
      {10, 0x20,     10,   260,    590, 262, "", "", 0,  0,   0,  12,
       "", "chóice", 1204, "0.00", 150, 'L', 3,  2,  -1, 'X', 127},
      {11, 0x30,     20, 110,    300, 240, "", "", 5,  5,   0,  12,
       "", "chóice", -7, "0.00", 150, 'L', 3,  2,  -1, 'X', 127},
      {12, 0x30,     310, 110,          580, 240, "", "", 4,  0, 0,  12,
       "", "chóice", -7,  "name_badge", 150, 'L', 3,  2,  -1, 2, 127},
      {14, 0x20,           20,  270, 300, 440, "", "",  0,  0, 1, 12, "", "chóice",
       -7, "<p>Hello</p>", 150, 'L', 3,   2,   -1, 'w', 127},
      {15, 0x30,           310, 270, 580, 290, "", "",  0,  2, 255, 12, "", "chóice",
       -7, "<p>Hello</p>", 150, 'L', 3,   2,   -1, 'w', 127},
      {16, 0x30,     310, 300,       580, 440, "", "", 0,  0,   2,  -128,
       "", "chóice", -7,  "One;Two", 150, 'L', 3,  2,  -1, 'w', 127},
  };
  for (size_t i = 0; i < form.items.size(); ++i) ExpectItem(form.items[i], want[i], int(i + 1));
}

// The reader keeps what a kind's tail does not fill, but an item is made from its own
// record's title and text only: a line after an edit field, or a list after a line, gets
// neither (a check box with no title would otherwise show the field's text as its title).
TEST(FormTemplateRoundTrip, AnItemIsMadeWithNoTitleOrTextKeptFromTheItemBefore) {
  // Items are found by index, one below their number: items[10] is item 11. The four templates are
  // separate variables, so an empty text cannot be confused with something an earlier ToTemplate
  // call left in the same target.
  FormTemplate form = ReadFixture(100);
  ASSERT_EQ(form.items.size(), 16u);
  tTemplate line{}, list{}, popup{}, field{};
  form.items[10].ToTemplate(&line);  // the line after the group border
  EXPECT_EQ(S(line.text), "");
  EXPECT_EQ(S(line.title), "");
  form.items[11].ToTemplate(&list);  // the list after it
  EXPECT_EQ(S(list.text), "");
  EXPECT_EQ(S(list.title), "");
  form.items[6].ToTemplate(&popup);  // a popup has both
  EXPECT_EQ(S(popup.title), "Currency.");
  EXPECT_EQ(S(popup.text), "NZD\\AUD");
  form.items[7].ToTemplate(&field);  // a static text: its text, no title
  EXPECT_EQ(S(field.text), "Amount:");
  EXPECT_EQ(S(field.title), "");
}

TEST(FormTemplateRoundTrip, ItemTemplateTakesSizeClassSignsAndOffset) {
  FormTemplate form = ReadFixture(100);
  ASSERT_EQ(form.items.size(), 16u);
  // One target serves all three conversions below, so a field that ToTemplate failed to write
  // would still show the value of the item before. The last conversion checks this for the border
  // fields, which go from 'w' and 127 to 'c' and 24.
  tTemplate item{};
  form.items[0].ToTemplate(&item);  // OK button, 12 points
  EXPECT_EQ(item.sizeClass, 0);
  EXPECT_EQ(item.fontSize, 12);
  EXPECT_EQ(item.rect.top, 450);
  EXPECT_EQ(item.rect.left, 500);
  EXPECT_EQ(item.rect.bottom, 470);
  EXPECT_EQ(item.rect.right, 580);
  EXPECT_EQ(S(item.help), "Accept\rthe form");

  // The first number moves the item down and the second moves it right. Item 16 has left 310, top
  // 300, right 580 and bottom 440, so 10 and 5 give top 310, left 315, bottom 450 and right 585.
  LongPoint offset{10, 5};
  form.items[15].ToTemplate(&item, &offset);  // tab control after a web view
  EXPECT_EQ(item.kind, kItemTabControl);
  EXPECT_EQ(item.sizeClass, 3);
  EXPECT_EQ(item.fontSize, -128);
  // The style is a signed byte in the record, so -1 has to arrive as -1 and not as 255.
  EXPECT_EQ(item.style, -1);
  EXPECT_EQ(item.rect.top, 310);
  EXPECT_EQ(item.rect.left, 315);
  EXPECT_EQ(item.rect.bottom, 450);
  EXPECT_EQ(item.rect.right, 585);
  EXPECT_EQ(item.number, -7);
  // The record has a single number, -7, and the item template shows it both as its number and as
  // its group.
  EXPECT_EQ(item.group, -7);
  EXPECT_EQ(item.alignment, 'L');
  EXPECT_EQ(item.borderStyle, 'w');  // the web view's option byte
  EXPECT_EQ(item.borderOption, 127);
  EXPECT_EQ(item.fieldType, 3);
  EXPECT_EQ(item.formatNumber, 2);
  EXPECT_EQ(item.layer, 2);
  EXPECT_EQ(S(item.text), "One;Two");

  form.items[9].ToTemplate(&item);  // a border: its title and border style
  EXPECT_EQ(S(item.title), "Group");
  EXPECT_EQ(item.borderStyle, 'c');
  EXPECT_EQ(item.borderOption, 24);
}

TEST(FormTemplateRoundTrip, GeneratedTableHoldsWhatTheCompilerWrites) {
  int count = 0;
  // The walk stops at the entry numbered 0 and counts the forms before it. Each source is compiled
  // again while the test runs, and its bytes must equal those in the table, so a table left behind
  // by a change to the compiler or to a fixture form fails here.
  for (const BuiltInFormTemplate* entry = kFixtureFormTemplates; entry->number != 0;
       ++entry, ++count) {
    SCOPED_TRACE(entry->source);
    std::string path = qs_test::FixturePath(std::string("forms/") + entry->source);
    CompiledForm compiled;
    FormSourceError error;
    ASSERT_TRUE(CompileFormSource(path, qs_test::ReadFixture(std::string("forms/") + entry->source),
                                  &compiled, &error))
        << error.Text();
    EXPECT_EQ(compiled.number, entry->number);
    EXPECT_EQ(Bytes(entry->bytes, entry->bytes + entry->length), compiled.bytes);
    // The first entry has none before it, so entry[-1] may be read only from the second on. The
    // strict comparison requires rising numbers and also rules out the same number twice.
    if (entry != kFixtureFormTemplates) {
      EXPECT_LT(entry[-1].number, entry->number);
    }
  }
  EXPECT_EQ(count, 3);
}

// Form 101, byte by byte: the blob list header, the 'fhdr' record and one 'fitm' record.
// clang-format off
const Bytes kHandTemplate = {
    'M', 'o', 'o', 'M', 'f', 'o', 'r', 'm', 0, 0, 0, 0, 0, 0, 0, 2,  // magic, kind, version, 2 blobs
    0, 0, 0, 20, 'f', 'h', 'd', 'r', 0, 0, 0, 0,  // 20 bytes, 'fhdr' 0
    1, 't', 1, 'T',                               // name, title
    0, 10, 0, 20, 0, 110, 0, 70,                  // left, top, right, bottom
    0, 5, 0, 9, 0, 1, 0, 1,                       // dialog, close box and front, placement 1, 1 item
    0, 0, 0, 24, 'f', 'i', 't', 'm', 0, 1, 0, 0,  // 24 bytes, 'fitm' 1
    0, 1, 0, 0x30,                                // default button, enabled and visible
    0, 50, 0, 20, 0, 90, 0, 40,                   // left, top, right, bottom
    2, 'o', 'k', 1, 'h',                          // name, help
    1, 3, 2,                                      // sizing right and bottom, layer 2
    12, 2, 'O', 'K',                              // 12 points, "OK"
};
// clang-format on

TEST(FormTemplateBytes, HandSpelledTemplateMatchesCompilerAndReader) {
  // The same bytes are checked from both sides: the compiler must produce them and the reader must
  // understand them. If compiler and reader changed the layout together, the round trip tests
  // could still pass, but this one would not.
  const BuiltInFormTemplate* entry = FindFormTemplateIn(kFixtureFormTemplates, 101);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(Bytes(entry->bytes, entry->bytes + entry->length), kHandTemplate);

  FormTemplate form{};
  ASSERT_TRUE(ReadBytes(kHandTemplate, &form));
  EXPECT_EQ(S(form.header.name), "t");
  EXPECT_EQ(S(form.header.title), "T");
  EXPECT_EQ(form.header.rect.top, 20);
  EXPECT_EQ(form.header.rect.left, 10);
  EXPECT_EQ(form.header.rect.bottom, 70);
  EXPECT_EQ(form.header.rect.right, 110);
  EXPECT_EQ(form.header.windowKind, kFormDialog);
  EXPECT_EQ(form.header.flags, kFormCloseBox | kFormToFront);
  EXPECT_EQ(form.header.placement, 1);
  ASSERT_EQ(form.items.size(), 1u);
  ExpectItem(form.items[0],
             {1, 0x30, 50, 20, 90, 40, "ok", "h", 1, 3, 2, 12, "OK", "", 0, "", 0, 0, 0, 0, 0, 0, 0},
             1);
}

// --- Damaged and hostile templates ---

void Put16(Bytes& b, int value) {
  // The high byte goes first. The cast to 16 bits before the shift makes negative numbers come out
  // in two's complement, so -1 is written as 0xFF 0xFF.
  b.push_back(uint8_t(uint16_t(value) >> 8));
  b.push_back(uint8_t(value));
}

// Writes one length byte and then the text, with no terminator. The length is in bytes and not
// characters, and it wraps above 255, so callers must keep their texts shorter than 256 bytes.
void PutText(Bytes& b, const std::string& text) {
  b.push_back(uint8_t(text.size()));
  b.insert(b.end(), text.begin(), text.end());
}

Bytes HeaderRecord(const std::string& name, int count) {
  Bytes b;
  PutText(b, name);
  PutText(b, "Title");
  // The order is that of the hand template: left, top, right, bottom, window kind, flags,
  // placement, item count. The count is written as given and may disagree with the records that
  // follow, which is how the tests for missing items are made.
  for (int v : {0, 0, 200, 100, int(kFormDialog), 0, 0, count}) Put16(b, v);
  return b;
}

// The common part of an item record, then the tail given.
Bytes ItemRecord(int kind, const std::string& name, const Bytes& tail = {}) {
  Bytes b;
  for (int v : {kind, 0x30, 10, 10, 50, 30}) Put16(b, v);
  PutText(b, name);
  PutText(b, "");
  // Horizontal sizing, vertical sizing and layer, all zero. The bytes after them depend on the
  // kind and are the caller's to supply; with no tail the record ends here.
  b.insert(b.end(), {0, 0, 0});
  b.insert(b.end(), tail.begin(), tail.end());
  return b;
}

// A template of the records given, laid out by the blob list writer.
Bytes Template(const Bytes& header, const std::vector<Bytes>& items) {
  // The header is stored as number 0 and the items from 1 up, the numbers the reader asks for. The
  // flattened handle is separate from the list, so the list can go first, but the bytes must be
  // copied out before the handle is disposed of.
  auto* list = new CBlobList;
  list->IBlobList();
  list->PutObjectPtr(header.data(), int32_t(header.size()), kFormHeaderType, 0);
  for (size_t i = 0; i < items.size(); ++i)
    list->PutObjectPtr(items[i].data(), int32_t(items[i].size()), kFormItemType, int16_t(i + 1));
  Handle flat = list->FlattenToHandle(kFormTemplateKind);
  list->DisposeAll();
  Bytes bytes(reinterpret_cast<unsigned char*>(*flat),
              reinterpret_cast<unsigned char*>(*flat) + GetHandleSize(flat));
  DisposeHandle(flat);
  return bytes;
}

// Changes bytes of the hand template first and cuts it to length afterwards, so offsets always
// refer to the full 84 bytes and must stay below that. The default length leaves the template
// whole.
Bytes HandWith(std::initializer_list<std::pair<size_t, unsigned char>> changes,
               size_t length = SIZE_MAX) {
  Bytes b = kHandTemplate;
  for (auto [at, value] : changes) b[at] = value;
  b.resize(std::min(length, b.size()));
  return b;
}

struct DamageCase {
  const char* what;
  Bytes bytes;
  const char* logged;  // null: the template reads
};

TEST(FormTemplateReader, DamagedTemplatesAreRefusedCleanly) {
  // Offsets in the hand template: item count 46, item kind 60, item name 72, sizing 77 and 78,
  // item title 81.
  const Bytes tailOK = {12, 2, 'O', 'K'};
  // The two bytes at 46 and 47 form the item count. Setting 47 to 2 asks for one item more than
  // there is, setting 46 to 0x7F makes the count 0x7F01 or 32513, and 0xFF in both makes it -1;
  // each has its own message. A title length of 3 at offset 81 is one more than the two bytes left
  // in the record.
  const DamageCase cases[] = {
      {"no bytes", {}, "there is no header"},
      {"shorter than the list header", HandWith({}, 10), "there is no header"},
      {"list header without its blobs", HandWith({}, 16), "damaged"},
      {"cut inside the item record", HandWith({}, 75), "damaged"},
      {"blob count beyond the limit", HandWith({{12, 0x7f}}), "damaged"},
      {"newer list format", HandWith({{11, 1}}), "damaged"},
      {"blob of type 0", HandWith({{20, 0}, {21, 0}, {22, 0}, {23, 0}}), "there is no header"},
      {"no 'fhdr' record", HandWith({{23, 'X'}}), "there is no header"},
      {"header numbered 1", HandWith({{25, 1}}), "there is no header"},
      {"header title runs past its record", HandWith({{30, 100}}), "a text runs past the header"},
      {"item count beyond the records", HandWith({{47, 2}}), "item 2: missing item"},
      {"item count far beyond the records", HandWith({{46, 0x7f}}), "items are missing"},
      {"negative item count", HandWith({{46, 0xff}, {47, 0xff}}), "negative"},
      {"item kind 0", HandWith({{61, 0}}), "bad kind"},
      {"item kind 13", HandWith({{61, 13}}), "bad kind"},
      {"item kind 17", HandWith({{61, 17}}), "bad kind"},
      {"item kind -1", HandWith({{60, 0xff}, {61, 0xff}}), "bad kind"},
      {"horizontal sizing 8", HandWith({{77, 8}}), "bad sizing"},
      {"vertical sizing 255", HandWith({{78, 0xff}}), "bad sizing"},
      {"item name runs past its record", HandWith({{72, 200}}), "a text runs past the record"},
      {"item title runs past its record", HandWith({{81, 3}}), "a text runs past the record"},
      {"'fitm' 2 missing", Template(HeaderRecord("f", 2), {ItemRecord(3, "a", tailOK)}),
       "missing item"},
      {"empty 'fitm' record", Template(HeaderRecord("f", 2), {ItemRecord(3, "a", tailOK), {}}),
       "bad kind"},
      {"form name over 32 bytes", Template(HeaderRecord(std::string(33, 'n'), 0), {}),
       "form name is too long"},
      {"item name over 19 characters",
       Template(HeaderRecord("f", 1), {ItemRecord(3, std::string(20, 'n'), tailOK)}),
       "the name is too long"},
      {"radio group name over 19 characters",
       Template(HeaderRecord("f", 1), {ItemRecord(5, "r",
                                                  [] {
                                                    // The tail of a radio button: font size, title,
                                                    // group name, number. The group name has 20
                                                    // characters, one over the limit, and everything
                                                    // else is valid, so only the name can cause the
                                                    // refusal.
                                                    Bytes t = {11};
                                                    PutText(t, "Radio");
                                                    PutText(t, std::string(20, 'g'));
                                                    Put16(t, 1);
                                                    return t;
                                                  }())}),
       "group name is too long"},
      {"popup item text runs past its record",
       Template(HeaderRecord("f", 1), {ItemRecord(6, "p", {12, 0, 9, 'x'})}),
       "a text runs past the record"},
      // Short records read as if padded with zeros.
      {"item record ending before its tail", Template(HeaderRecord("f", 1), {ItemRecord(3, "b")}),
       nullptr},
      {"slider record of kind and flags only", Template(HeaderRecord("f", 1), {{0, 15, 0, 0x30}}),
       nullptr},
      {"header of name and title only", Template({1, 'f', 0}, {}), nullptr},
      {"records beyond the count and bytes after the list",
       [] {
         // The header counts one item, so the second record must be left alone. Its kind, 99,
         // would be refused if it were read, and the 50 extra bytes follow the last record of the
         // list.
         Bytes b =
             Template(HeaderRecord("f", 1), {ItemRecord(3, "b", {12, 0}), ItemRecord(99, "x")});
         b.insert(b.end(), 50, 0xEE);
         return b;
       }(),
       nullptr},
      {"name of 19 two-byte characters",
       Template(HeaderRecord("f", 1), {ItemRecord(
                                          4,
                                          [] {
                                            std::string s;
                                            // Nineteen characters of two bytes each make 38 bytes.
                                            // The name must be accepted, which shows that the
                                            // limit of 19 counts characters, unlike the 32 byte
                                            // limit on the form's name.
                                            for (int i = 0; i < 19; ++i) s += "é";
                                            return s;
                                          }(),
                                          tailOK)}),
       nullptr},
  };
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Without this, a message logged for the case before could satisfy the search below even if
    // the present case logged nothing.
    ClearLastError();
    FormTemplate form{};
    bool read = ReadBytes(c.bytes, &form);
    if (c.logged) {
      EXPECT_FALSE(read);
      // Looks for part of the message only, so the wording around it may change. The reason has to
      // match as well as the refusal, or a template could be refused for some other damage than
      // the one under test.
      EXPECT_NE(GetLastErrorFromLog().find(c.logged), std::string::npos) << GetLastErrorFromLog();
    } else {
      EXPECT_TRUE(read) << GetLastErrorFromLog();
    }
  }
}

TEST(FormTemplateReader, ShortRecordsReadAsZeros) {
  // The header here stops after its left edge: 0 and 10 make 10, and everything after that reads
  // as 0, including the item count. The second read then gives a full header that counts both
  // records, so the short slider record is really read: its left is 7 and the rest of its
  // rectangle 0.
  FormTemplate form{};
  ASSERT_TRUE(
      ReadBytes(Template({1, 'f', 0, 0, 10}, {{0, 15, 0, 0x30, 0, 7}, ItemRecord(3, "b")}), &form));
  EXPECT_EQ(form.header.rect.left, 10);
  EXPECT_EQ(form.header.rect.top, 0);
  EXPECT_EQ(form.header.itemCount, 0);  // so the records are not read
  EXPECT_TRUE(form.items.empty());

  ASSERT_TRUE(ReadBytes(
      Template(HeaderRecord("f", 2), {{0, 15, 0, 0x30, 0, 7}, ItemRecord(3, "b")}), &form));
  ASSERT_EQ(form.items.size(), 2u);
  EXPECT_EQ(form.items[0].kind, kItemSlider);
  EXPECT_EQ(form.items[0].rect.left, 7);
  EXPECT_EQ(form.items[0].rect.top, 0);
  EXPECT_EQ(form.items[0].rect.bottom, 0);
  EXPECT_EQ(form.items[1].fontSize, 0);
  EXPECT_EQ(S(form.items[1].title), "");
}

TEST(FormTemplateReader, TextNotInUTF8IsTakenAsLegacyText) {
  FormTemplate form{};
  // The byte 0x8E cannot stand alone in UTF-8, but in Mac Roman it is an accented e. Form name,
  // form title, item name and item title each carry it, so all four have to be converted.
  ASSERT_TRUE(ReadBytes(Template({3, 'c', 'a', 0x8E, 4, 'c', 'a', 'f', 0x8E}, {}), &form));
  EXPECT_EQ(S(form.header.name), "caé");
  EXPECT_EQ(S(form.header.title), "café");
  ASSERT_TRUE(ReadBytes(Template(HeaderRecord("f", 1), {ItemRecord(4, "\x8E", {12, 2, 'O', 0x8E})}),
                        &form));
  EXPECT_EQ(S(form.items[0].name), "é");
  EXPECT_EQ(S(form.items[0].title), "Oé");
}

TEST(FormTemplateReader, MissingRecordOrHandleIsRefused) {
  CTemplate reader;
  // The cast gives the null pointer a type, so that the call names the version of Unflatten that
  // takes a resource.
  EXPECT_FALSE(reader.Unflatten(static_cast<CResource*>(nullptr)));
  tForm header{};
  EXPECT_EQ(GetFormTemplate(nullptr, &header), nullptr);
  FormTemplate form{};
  EXPECT_FALSE(ReadFormTemplate(static_cast<Handle>(nullptr), &form));
}

TEST(FormTemplateReader, HeaderListServesItemsOneByOne) {
  Handle flat = nullptr;
  ASSERT_EQ(PtrToHand(kHandTemplate.data(), &flat, Size(kHandTemplate.size())), noErr);
  tForm header{};
  CBlobList* list = GetFormTemplate(flat, &header);
  // The handle goes before the list is used, so the list must hold its own copy of the records.
  // The caller owns that list and has to dispose of it when the items have been read.
  DisposeHandle(flat);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(header.itemCount, 1);
  CTemplate reader;
  // Items are asked for by type and number, starting at 1. The reader is one object that can be
  // given record after record, which is why it may hold values from an earlier one.
  ASSERT_TRUE(reader.Unflatten(list->GetResource(kFormItemType, 1)));
  EXPECT_EQ(S(reader.title), "OK");
  list->DisposeAll();
}

// --- The table by form number ---

TEST(FormTemplateTable, LooksUpByNumber) {
  for (int16_t number : {100, 101, 102}) {
    const BuiltInFormTemplate* entry = FindFormTemplateIn(kFixtureFormTemplates, number);
    ASSERT_NE(entry, nullptr) << number;
    EXPECT_EQ(entry->number, number);
  }
  // 99 and 103 lie just outside the fixture forms. 0 is the number of the entry that ends the
  // table, and looking it up must give null instead of that entry.
  for (int16_t number : {0, -1, 1, 99, 103, 32767}) {
    EXPECT_EQ(FindFormTemplateIn(kFixtureFormTemplates, number), nullptr) << number;
  }
}

TEST(FormTemplateTable, EveryCompiledInTemplateReadsAndHandsOutACopy) {
  for (const BuiltInFormTemplate* entry = kBuiltInFormTemplates; entry->number != 0; ++entry) {
    SCOPED_TRACE(entry->source);
    FormTemplate form{};
    EXPECT_TRUE(ReadFormTemplate(entry->bytes, entry->length, &form)) << GetLastErrorFromLog();
    // The lookup must return this very entry and not just an equal one, so a number used twice in
    // the table would fail here.
    EXPECT_EQ(FindBuiltInFormTemplate(entry->number), entry);
    Handle copy = GetFormResource(entry->number);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(size_t(GetHandleSize(copy)), entry->length);
    EXPECT_EQ(std::memcmp(*copy, entry->bytes, entry->length), 0);
    // The handle belongs to the caller. Its size and bytes are compared with the table first,
    // since they may not be read after this.
    DisposeHandle(copy);
  }
  // Script forms are numbered below zero and never compiled in.
  EXPECT_EQ(GetFormResource(-1), nullptr);
  // No form can have the number 0, because that number marks the end of the table.
  EXPECT_EQ(GetFormResource(0), nullptr);
}

}  // namespace
