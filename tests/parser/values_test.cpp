/*
 * Checks who owns the payload of a script value and how names, variables and array keys are
 * derived from such values, along with the base32, unique identifier, statement amount and kind
 * name functions. The ownership tests share one pattern: build a value, copy or move it, kill one
 * side, then read the other or count references. A payload wrongly shared or released then shows
 * as a failed expectation or in the sanitizer. Values made by the helpers belong to the test until
 * they are killed or handed to a variable or a list, which takes them over. Tests that read the
 * last logged error clear it first, so the message must come from the call under test.
 */
#include "parser/values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>

#include "foundation/core/log.h"
#include "foundation/text/pstring.h"
#include "foundation/text/value.h"
#include "parser/identifiers.h"
#include "parser/keys.h"
#include "parser/nametable.h"
#include "parser/stmtamount.h"
#include "platform/memory.h"
#include "support/fail_capture.h"

namespace values_test {
namespace {

// Stands in for a selection: counts how often it is copied and disposed.
class FakeSelection : public CObject {
 public:
  // Static, so the counts can still be read once the counted objects are gone; a test has to zero
  // them before it starts.
  static int copies;
  static int disposals;
  CObject* Copy() override {
    ++copies;
    return CObject::Copy();
  }
  void Dispose() override {
    ++disposals;
    CObject::Dispose();
  }
};
int FakeSelection::copies = 0;
int FakeSelection::disposals = 0;

std::string P(ConstStringPtr s) {
  return PToStd(s);
}

// The conversion gives a pointer into this object, so a temporary PName lasts for the call it is
// passed to and the pointer must not be kept longer.
struct PName {
  explicit PName(const std::string& text) { StdToP(text, bytes); }
  operator ConstStringPtr() const { return bytes; }
  Str255 bytes;
};

// The new array starts with one reference, which is the caller's to hand to a value or variable or
// to release.
CAssociativeArray* NewArray() {
  auto* array = new CAssociativeArray;
  array->IAssociativeArray();
  return array;
}

// Takes over the caller's reference without adding one, so killing the value releases it.
tValue ArrayValue(CAssociativeArray* array) {
  tValue value;
  value.kind = VARRAY;
  value.array = array;
  return value;
}

// A list value holding the given values, which it takes over.
tValue ListOf(std::initializer_list<tValue> elements) {
  tValue list;
  list.kind = VLIST;
  list.text = NewHandle(Size(elements.size() * sizeof(tValue)));
  // The records are copied bit by bit, so text handles and array references now belong to the
  // list. The values passed in still hold the same pointers and must not be killed as well, or the
  // payload would be freed twice.
  std::memcpy(*list.text, elements.begin(), elements.size() * sizeof(tValue));
  return list;
}

// The value owns a fresh handle; the caller kills it or hands it to something that takes it over.
tValue Text(const std::string& text) {
  tValue value;
  MakeTextValue(&value, text);
  return value;
}

TEST(ValueOwnership, CopiedTextOwnsItsOwnHandle) {
  for (tVarType kind : {VTEXT, VUNEVAL, VEXPR}) {
    tValue source = Text("Amount * 2");
    // Only the tag changes: the three kinds all keep their characters in the text handle, so each
    // must get a handle of its own when copied.
    source.kind = kind;
    tValue copy;
    CopyOperand(&source, &copy);
    EXPECT_EQ(copy.kind, kind);
    EXPECT_NE(copy.text, source.text);
    EXPECT_EQ(TextOf(&copy), "Amount * 2");
    KillOperand(&source);
    EXPECT_EQ(source.kind, VNONE);
    EXPECT_EQ(TextOf(&copy), "Amount * 2");  // still readable after the source is gone
    KillOperand(&copy);
  }
}

TEST(ValueOwnership, ListIsCopiedAndFreedElementByElement) {
  CAssociativeArray* array = NewArray();
  // The array's single reference moves into the inner list here, and the inner list moves into the
  // outer one below, so killing the outer list has to reach all of it.
  tValue inner = ListOf({Text("deep"), ArrayValue(array)});
  tValue number;
  MakeNumberValue(&number, 4);
  tValue list = ListOf({Text("one"), number, inner});

  tValue copy;
  CopyOperand(&list, &copy);
  ASSERT_EQ(ListCount(&copy), 3);
  EXPECT_NE(ListElement(&copy, 0)->text, ListElement(&list, 0)->text);
  EXPECT_EQ(TextOf(ListElement(&copy, 0)), "one");
  EXPECT_EQ(ListElement(&copy, 1)->number, 4);
  tValue* copiedInner = ListElement(&copy, 2);
  ASSERT_EQ(ListCount(copiedInner), 2);
  EXPECT_EQ(TextOf(ListElement(copiedInner, 0)), "deep");
  // One reference from the original inner list and one from its copy, which shows that copying
  // went down into the nested list.
  EXPECT_EQ(array->References(), 2u);

  KillOperand(&list);
  EXPECT_EQ(array->References(), 1u);
  EXPECT_EQ(TextOf(ListElement(ListElement(&copy, 2), 0)), "deep");
  KillOperand(&copy);  // the last reference: the array goes too (checked by the sanitizer)
}

TEST(ValueOwnership, MovingLeavesTheSourceEmpty) {
  tValue source = Text("moved");
  Handle handle = source.text;
  tValue destination;
  CopyOperandDestructive(&source, &destination);
  EXPECT_EQ(source.kind, VNONE);
  // The same handle, not an equal one: a move passes the payload on without duplicating it.
  EXPECT_EQ(destination.text, handle);
  KillOperand(&source);  // freeing the emptied source frees nothing
  KillOperand(&destination);
}

TEST(ValueOwnership, SelectionIsCopiedByItsCopyAndDisposedWithTheValue) {
  FakeSelection::copies = FakeSelection::disposals = 0;
  tValue value;
  value.kind = VSELECTION;
  value.selection = new FakeSelection;
  tValue copy;
  CopyOperand(&value, &copy);
  EXPECT_EQ(FakeSelection::copies, 1);
  EXPECT_NE(copy.selection, value.selection);
  KillOperand(&value);
  KillOperand(&copy);
  // One disposal for the original and one for the copy. The second is counted only because the
  // copy is still a FakeSelection and not a plain CObject.
  EXPECT_EQ(FakeSelection::disposals, 2);
}

TEST(ValueOwnership, BorrowedPayloadsAreLeftAlone) {
  CVariable* variable = MakeVariable(PName("x"), VNUMBER, 1.0);
  tValue reference;
  // An identifier value points at a variable without owning it, so neither copying nor killing it
  // touches the variable, and the test must dispose of that itself.
  reference.kind = VIDENT;
  reference.ident = variable;
  tValue copy;
  CopyOperand(&reference, &copy);
  KillOperand(&copy);
  KillOperand(&reference);
  EXPECT_EQ(variable->value.number, 1);  // still alive
  variable->Dispose();
}

TEST(AssociativeArray, LivesWhileAnyValueRefersToIt) {
  CAssociativeArray* array = NewArray();
  array->Insert(MakeVariable(PName("a"), VTEXT, PName("element").bytes));
  tValue first = ArrayValue(array);
  tValue second;
  CopyOperand(&first, &second);
  EXPECT_EQ(array->References(), 2u);
  KillOperand(&second);
  EXPECT_EQ(array->References(), 1u);
  EXPECT_EQ(array->GetNumItems(), 1);
  KillOperand(&first);  // disposes the element and the array; the sanitizer sees no leak
}

TEST(AssociativeArray, VariableReadsTakeAReference) {
  CAssociativeArray* array = NewArray();
  CVariable* variable = MakeVariable(PName("list"), VARRAY, array);
  tValue read;
  variable->GetValue(&read);
  // Two, not three: the variable took over the reference NewArray made, and the read added its
  // own. The value read therefore outlives the variable.
  EXPECT_EQ(array->References(), 2u);
  variable->Dispose();
  EXPECT_EQ(array->References(), 1u);
  KillOperand(&read);
}

TEST(NativeValue, BecomesTheMatchingValueRecord) {
  tValue value;
  Value("naïve").GetNativeValue(value);
  EXPECT_EQ(value.kind, VTEXT);
  EXPECT_EQ(TextOf(&value), "naïve");
  // The handle ends in a zero byte that its size includes, while TextOf leaves that byte out.
  EXPECT_EQ((*value.text)[GetHandleSize(value.text) - 1], '\0');
  KillOperand(&value);

  // Numbers, dates and integers own no storage, so the same record is filled again without a kill
  // in between.
  Value(2.5).GetNativeValue(value);
  EXPECT_EQ(value.kind, VNUMBER);
  EXPECT_EQ(value.number, 2.5);
  Value::FromDate(86400).GetNativeValue(value);
  EXPECT_EQ(value.kind, VDATE);
  EXPECT_EQ(value.date, 86400u);
  Value(int64_t(-7)).GetNativeValue(value);
  EXPECT_EQ(value.kind, VINT);
  EXPECT_EQ(value.integer, -7);
}

TEST(NativeValue, ArrayIsSharedWithAReferenceOfItsOwn) {
  CAssociativeArray* array = NewArray();
  Value native(array);
  tValue value;
  native.GetNativeValue(value);
  EXPECT_EQ(value.array, array);
  // The creator's reference and the one the value record took; the native Value holds the pointer
  // without a reference. That is why the array is released by hand at the end.
  EXPECT_EQ(array->References(), 2u);
  KillOperand(&value);
  EXPECT_EQ(array->References(), 1u);
  array->Release();
}

TEST(NativeValue, SelectionIsRefusedUntilSelectionsCanBeCopied) {
  ClearLastError();
  tValue value;
  Value(static_cast<CSelection*>(nullptr)).GetNativeValue(value);
  EXPECT_EQ(value.kind, VERROR);
  EXPECT_EQ(value.error, 17);
  EXPECT_EQ(GetLastErrorFromLog(), "Value: illegal conversion");
}

TEST(Identifier, LongNamesAreCutOnAWholeCharacter) {
  // Names hold at most 63 bytes, so the last seven of these 70 are dropped.
  CVariable* variable = MakeVariable(PName(std::string(70, 'n')), VNUMBER, 0.0);
  EXPECT_EQ(P(variable->GetName()), std::string(63, 'n'));
  // 62 bytes and a two-byte character: the cut at 63 would split it, so it goes.
  variable->SetName(PName(std::string(62, 'a') + "é"));
  EXPECT_EQ(P(variable->GetName()), std::string(62, 'a'));
  // 61 bytes and a two-byte character make exactly 63, so nothing is cut.
  variable->SetName(PName(std::string(61, 'a') + "é"));
  EXPECT_EQ(P(variable->GetName()), std::string(61, 'a') + "é");
  Str63 buffer;
  variable->GetName(buffer);
  EXPECT_EQ(P(buffer), std::string(61, 'a') + "é");
  variable->Dispose();
}

TEST(Variable, MakerPicksTheClassAndTheValue) {
  CVariable* constant = MakeVariable(PName("pi"), VCONST);
  EXPECT_NE(dynamic_cast<CConstant*>(constant), nullptr);
  EXPECT_EQ(constant->GetIdentClass(), VCONST);
  EXPECT_FALSE(constant->Mutable());

  CVariable* handler = MakeVariable(PName("DoIt"), VHANDLER);
  ASSERT_NE(dynamic_cast<CHandler*>(handler), nullptr);
  // A handler's value refers back to the handler itself, which a copy has to redirect to the copy.
  EXPECT_EQ(handler->value.handler, handler);
  EXPECT_FALSE(handler->Mutable());

  CVariable* text = MakeVariable(PName("t"), VTEXT, PName("hello").bytes);
  EXPECT_TRUE(text->isVolatile);
  EXPECT_TRUE(text->Mutable());
  EXPECT_EQ(TextOf(&text->value), "hello");
  CVariable* date = MakeVariable(PName("d"), VDATE, 172800.0);
  EXPECT_EQ(date->value.date, 172800u);
  // The number is given as a double whatever the kind, and the maker stores it in the field that
  // fits: 18.0 becomes token 18, and 9.0 below becomes error 9.
  CVariable* word = MakeVariable(PName("And"), VRESERVED, 18.0);
  EXPECT_EQ(word->value.token, 18);
  CVariable* error = MakeVariable(PName("e"), VERROR, 9.0);
  EXPECT_EQ(error->value.error, 9);
  CVariable* empty = MakeVariable(PName("t0"), VTEXT);
  EXPECT_EQ(TextOf(&empty->value), "");

  // The identifier class is not the kind of the value: text and date variables are both VIDENT, a
  // reserved word keeps VRESERVED, and a variable holding an error answers VFIELD.
  struct {
    CVariable* variable;
    tVarType identClass;
  } classes[] = {{text, VIDENT}, {date, VIDENT}, {word, VRESERVED}, {error, VFIELD}};
  for (auto& c : classes) EXPECT_EQ(c.variable->GetIdentClass(), c.identClass);

  for (CVariable* v : {constant, handler, text, date, word, error, empty}) v->Dispose();
}

TEST(Variable, HandlerCopyOwnsItsParameterNamesAndValue) {
  auto* handler = static_cast<CHandler*>(MakeVariable(PName("Post"), VHANDLER));
  handler->parameterNames = {"account", "amount"};
  handler->entry = 12;
  auto* copy = static_cast<CHandler*>(handler->Copy());
  // The original goes first, so anything the copy still shared with it would be read after being
  // freed.
  handler->Dispose();
  EXPECT_EQ(copy->parameterNames, (std::vector<std::string>{"account", "amount"}));
  EXPECT_EQ(copy->entry, 12);
  EXPECT_EQ(copy->value.handler, copy);
  copy->Dispose();
}

TEST(Variable, CopyOwnsACopyOfTheValue) {
  CVariable* variable = MakeVariable(PName("t"), VTEXT, PName("text").bytes);
  auto* copy = static_cast<CVariable*>(variable->Copy());
  variable->Dispose();
  EXPECT_EQ(TextOf(&copy->value), "text");
  copy->Dispose();
}

TEST(Variable, ReadingAListIsRefusedAndANullTextIsReported) {
  CVariable* variable = MakeVariable(PName("l"), VNUMBER, 0.0);
  tValue list = ListOf({Text("a")});
  variable->SetValue(&list);
  EXPECT_EQ(list.kind, VNONE);  // taken over
  tValue read;
  // The list stays in the variable, but reading it gives error 19 instead of a copy.
  variable->GetValue(&read);
  EXPECT_EQ(read.kind, VERROR);
  EXPECT_EQ(read.error, 19);

  // A text value whose handle was never set. Reading it back still gives VTEXT with a null handle,
  // and only the log tells of it, so readers must expect a null text.
  tValue noText;
  noText.kind = VTEXT;
  variable->SetValue(&noText);
  ClearLastError();
  variable->GetValue(&read);
  EXPECT_EQ(read.kind, VTEXT);
  EXPECT_EQ(read.text, nullptr);
  EXPECT_EQ(GetLastErrorFromLog(), "null text");
  variable->Dispose();
}

TEST(Variable, TextNumberAndDateForms) {
  struct Case {
    tValue value;
    std::string literal;
    int32_t integer;
    double number;
  };
  tValue error;
  MakeErrorValue(&error, 9);
  tValue number;
  MakeNumberValue(&number, -12.75);
  tValue huge;
  MakeNumberValue(&huge, 1e12);
  tValue date;
  MakeDateValue(&date, 86400 + 3661);  // 2 January 1904 01:01:01
  // The literal form puts texts in double quotes and dates in single ones. GetInteger on a text
  // skips leading blanks and stops at the first character that is not a digit, so "-3.5e1" gives
  // -3 where GetFloat reads the exponent and gives -35. Values too large for 32 bits stop at
  // INT32_MAX, and errors and dates read as 0 both ways.
  Case cases[] = {
      {error, "ERROR 9", 0, 0},
      {Text("  42abc"), "\"  42abc\"", 42, 42},
      {Text("-3.5e1"), "\"-3.5e1\"", -3, -35},
      {Text("99999999999"), "\"99999999999\"", INT32_MAX, 99999999999.0},
      {number, "-12.75", -12, -12.75},
      {huge, "1000000000000", INT32_MAX, 1e12},
      {date, "'19040102010101'", 0, 0},
  };
  for (Case& c : cases) {
    CVariable* variable = MakeVariable(PName("v"), VNUMBER, 0.0);
    // The variable takes over the table's value and leaves it empty, so the texts need no kill and
    // the messages below use the literal.
    variable->SetValue(&c.value);
    Str255 text;
    variable->GetStrValue(text);
    EXPECT_EQ(P(text), c.literal);
    EXPECT_EQ(variable->GetInteger(), c.integer) << c.literal;
    EXPECT_EQ(variable->GetFloat(), c.number) << c.literal;
    variable->Dispose();
  }
}

TEST(Variable, DateAndStringReads) {
  CVariable* variable = MakeVariable(PName("v"), VTEXT, PName("19040102000000").bytes);
  // The text is read as year, month, day, hour, minute and second; midnight on 2 January 1904 is
  // one day after the start of 1904, hence 86400. A text that is no date, or a number, gives 0.
  EXPECT_EQ(variable->GetDate(), 86400u);
  EXPECT_EQ(variable->GetString(), "19040102000000");
  variable->SetStringValue("not a date");
  EXPECT_EQ(variable->GetDate(), 0u);
  tValue number;
  MakeNumberValue(&number, 2.5);
  variable->SetValue(&number);
  EXPECT_EQ(variable->GetString(), "2.5");
  EXPECT_EQ(variable->GetDate(), 0u);
  variable->Dispose();
}

TEST(ArrayKey, KeyOfEachKind) {
  tValue date;
  // 1904 is a leap year, so 366 days lead to 1 January 1905.
  MakeDateValue(&date, 86400 * 366);
  struct {
    tValue index;
    std::string key;
  } cases[] = {
      {Text("Amount"), "Amount"},
      {Text(std::string(62, 'k') + "é"), std::string(62, 'k')},
      {Text(std::string(80, 'k')), std::string(63, 'k')},
      {date, "19050101000000"},
  };
  for (auto& c : cases) {
    Str63 key;
    GetArrayKey(&c.index, key);
    EXPECT_EQ(P(key), c.key);
    KillOperand(&c.index);
  }
  // A number loses its fraction, is held to the 32-bit range and is padded with zeros to 14
  // characters, the minus sign included. So 5 and 5.9 share one element, 1e20 lands on the key of
  // 2147483647, and not-a-number and -0.5 both land on the key of 0.
  struct {
    double number;
    const char* key;
  } numbers[] = {
      {5, "00000000000005"},    {-5, "-0000000000005"},    {5.9, "00000000000005"},
      {1e20, "00002147483647"}, {-1e20, "-0002147483648"}, {NAN, "00000000000000"},
      {0, "00000000000000"},    {-0.5, "00000000000000"},  {1234567890, "00001234567890"},
      {-1234567890, "-0001234567890"},
  };
  for (auto& c : numbers) {
    tValue index;
    MakeNumberValue(&index, c.number);
    Str63 key;
    GetArrayKey(&index, key);
    EXPECT_EQ(P(key), c.key) << c.number;
  }
  tValue integer;
  integer.kind = VINT;
  integer.integer = -42;
  Str63 key;
  GetArrayKey(&integer, key);
  // An integer is padded wider than a number, so the same quantity held as VINT and as VNUMBER
  // leads to different elements.
  EXPECT_EQ(P(key), "-0000000000000000042");
  tValue other;
  other.kind = VPARAM;
  GetArrayKey(&other, key);
  // A kind without a key of its own gets this fixed one instead of an error.
  EXPECT_EQ(P(key), "noname");
}

TEST(ArrayKey, MissingElementIsCreatedAsZeroAndCaseFoldedTextsMeet) {
  CAssociativeArray* array = NewArray();
  CVariable* variable = MakeVariable(PName("a"), VARRAY, array);
  tValue five;
  MakeNumberValue(&five, 5);
  CVariable* element = variable->GetIndexedValue(&five);
  EXPECT_EQ(P(element->GetName()), "00000000000005");
  EXPECT_EQ(element->value.kind, VNUMBER);
  EXPECT_EQ(element->value.number, 0);
  EXPECT_EQ(variable->GetIndexedValue(&five), element);

  tValue lower = Text("total"), upper = Text("TOTAL");
  EXPECT_EQ(variable->GetIndexedValue(&lower), variable->GetIndexedValue(&upper));
  // Three different indexes were used but only two elements exist, since "total" and "TOTAL" meet
  // in one.
  EXPECT_EQ(array->GetNumItems(), 2);
  KillOperand(&lower);
  KillOperand(&upper);

  CVariable* plain = MakeVariable(PName("p"), VNUMBER, 1.0);
  // Indexing a variable that holds no array gives back the variable itself, so a caller must not
  // take the result for an element.
  EXPECT_EQ(plain->GetIndexedValue(&five), plain);
  plain->Dispose();
  variable->Dispose();  // the only reference: the array and its elements go
}

TEST(UniqueIdentifier, Base32MatchesTheStandardVectors) {
  // There is no padding with equals signs. For "f", the bits 01100110 split into 01100, which is
  // 12 or M, and 110 filled up with zeros to 11000, which is 24 or Y.
  struct {
    const char* bytes;
    const char* encoded;
  } cases[] = {{"", ""},
               {"f", "MY"},
               {"fo", "MZXQ"},
               {"foo", "MZXW6"},
               {"foob", "MZXW6YQ"},
               {"fooba", "MZXW6YTB"},
               {"foobar", "MZXW6YTBOI"}};
  for (auto& c : cases) {
    char out[32];
    int32_t n = base32encode(reinterpret_cast<const uint8_t*>(c.bytes), std::strlen(c.bytes), out);
    // The string is built from the returned length, so the test does not rely on a closing zero in
    // the buffer.
    EXPECT_EQ(std::string(out, size_t(n)), c.encoded);
  }
}

TEST(UniqueIdentifier, IsAnUnderscoreAnd26Base32Characters) {
  std::set<std::string> seen;
  for (int i = 0; i < 20; ++i) {
    Str255 id;
    MakeUniqueIdentifier(id);
    std::string text = P(id);
    ASSERT_EQ(text.size(), 27u);
    EXPECT_EQ(text[0], '_');
    EXPECT_EQ(text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ234567", 1), std::string::npos);
    seen.insert(text);
  }
  // A set drops duplicates, so 20 entries mean that no identifier came up twice.
  EXPECT_EQ(seen.size(), 20u);
}

TEST(StatementAmount, SignFollowsTheTransactionType) {
  // The whole code decides, not its beginning: CPD keeps the amount while CP and CPC give 0, and D
  // gives 0 although DI counts. Only CRD turns the sign, and an empty type gives 0.
  struct {
    const char* type;
    double amount;
  } cases[] = {{"DI", 100},   {"DII", 100}, {"DIC", 100}, {"CPD", 100}, {"CPC", 0}, {"CP", 0},
               {"CRD", -100}, {"CRC", 0},   {"CI", 0},    {"JN", 0},    {"D", 0},   {"", 0}};
  for (auto& c : cases) EXPECT_EQ(StatementAmount(PName(c.type), 100), c.amount) << c.type;
}

TEST(VarTypeName, NamesTheKindsTheDumpPrints) {
  EXPECT_STREQ(VarTypeName(VNONE), "n/a");
  EXPECT_STREQ(VarTypeName(VRESERVED), "reserved_word");
  EXPECT_STREQ(VarTypeName(VLOOPCONTROL), "loopcontrol");
  EXPECT_STREQ(VarTypeName(VRECORD), "record");
  // A kind without a printed name gives an empty string, not a null pointer.
  EXPECT_STREQ(VarTypeName(VERROR), "");
}

}  // namespace

}  // namespace values_test
