// The detail-line grid's cells: texts from a line's fields and back by layout, the long
// description kept with its line (shown cut in its cell, whole in its editor and to
// scripts, and written back only when it changed), the serial and batch reminders drawn
// in empty serial cells, and what helper scripts may read and set.
#include <algorithm>
#include <cstring>
#include <cmath>
#include <string>

#include "foundation/core/log.h"
#include "foundation/text/numformat.h"
#include "foundation/text/textencoding.h"
#include "foundation/core/waitcursor.h"
#include "foundation/text/pstring.h"
#include "framework/forms/form.h"
#include "lists/grid/adhoctext.h"
#include "lists/grid/parseonecol.h"
#include "model/ledgers/accounts.h"
#include "model/transactions/detail.h"
#include "model/records/stringspace.h"
#include "model/records/subfile.h"
#include "model/transactions/transaction.h"
#include "model/transactions/transactiontypes.h"
#include "parser/identifiers.h"
#include "parser/intrinsics/taggedvalues.h"
#include "parser/nametable.h"
#include "schema/schema.h"
#include "transactions/entry/trndetails.h"

namespace {

using D = CDetail;

// A Str255 keeps its length in one byte, so this is the most a cell's text can hold. Longer
// descriptions travel as std::string instead.
constexpr size_t kCellTextBytes = 255;
// The whole of a description kept in a previous-format string space can be this long.
constexpr int32_t kLongestStoredText = 32767;

constexpr RGBColor kCellPenBlack{0, 0, 0};
constexpr RGBColor kReminderRed{0xFFFF, 0, 0};
// Text colours for cells that cannot be edited: grey when the whole grid is read-only, the blue
// below when only the cell is locked.
constexpr RGBColor kPostedGrey{0x8080, 0x8080, 0x8080};
constexpr RGBColor kLockedBlue{0, 0, 0x8B8B};

void Formatted(int16_t format, double value, StringPtr text) { NumberFormatter().FmtFtoP(format, value, text); }

void DateCellText(tDate date, StringPtr text) { NumberFormatter().DtoP(date, text); }

double ReadNumber(int16_t format, const std::string& text) {
  Str255 p;
  StdToP(text, p);
  return NumberFormatter().FmtPtoF(format, p);
}

bool IsSale(uint16_t type) { return type == kCR || type == kDI || type == kQU || type == kSO; }
bool IsPurchase(uint16_t type) { return type == kCI || type == kCP || type == kPO; }

// The line's net for the type: Debit for purchases, Credit for sales, the size of their
// difference for journals; Debit for any other type.
double NetOf(const CDetail& line, uint16_t type) {
  if (IsSale(type) || IsPurchase(type) || type == kJN) return line.RNet(type);
  return line.RDebit();
}

// The tag a user column of tagged values names: its name without the table's letter.
Str255* TagOf(const tColumn& column, Str255& tag) {
  // The tag is written to the caller's buffer, and the pointer returned is to that buffer, so it
  // lives only as long as the caller's variable. A column named "DSize" gives "Size"; a missing
  // name or one of a single character gives an empty tag.
  const std::string name = column.userColumn ? column.userColumn->name : std::string();
  StdToP(name.size() > 1 ? std::string_view(name).substr(1) : std::string_view(), tag);
  return &tag;
}

std::string TaggedText(CDetail& line) { return line.RLongFieldString(kDetailTaggedText); }

// All tagged values of a line share one text field, so setting one means reading the whole field
// into a table, adding the value and writing everything back. Writing the value alone would wipe
// the line's other tags.
void SetTaggedValue(CDetail& line, ConstStringPtr tag, ConstStringPtr value) {
  auto* table = new CNameTable;
  table->INameTable(nullptr);
  ParseTaggedValuesFromTaggedTextField(TaggedText(line), table, nullptr, nullptr);
  table->Insert(MakeVariable(tag, VTEXT, tVariablePayload(value)));
  // The text has to be built before the table is disposed of.
  const std::string text = TaggedValuesToString(table);
  table->DisposeAll();
  line.WLongFieldString(kDetailTaggedText, text);
}

}  // namespace

// ---- descriptions ----

int16_t CEditTrnDetails::DescriptionColumn() { return IsOrderLayoutSet(Set()) ? 6 : 2; }

// Returns the whole description, uncut, or an empty string for a row without a line. A grid
// without a transaction or subfile falls back to the line's own field, and StoreDescription makes
// the same choice, so both sides use the same place.
std::string CEditTrnDetails::Description(int32_t row) {
  CDetail* line = DetailAt(row);
  if (!line) return {};
  CTransaction* transaction = owner ? owner->Transaction() : nullptr;
  CSubFile* subFile = SubFile();
  if (!transaction || !subFile) return line->RLongFieldString(D::kDescription);
  // A previous-format description goes on in the string space, longer than a field holds.
  const int32_t size = transaction->StringSpace() ? kLongestStoredText : kLongFieldMaxText;
  // The buffer is sized for the longest possible text and then shrunk to the length reported. A
  // negative length is treated as 0 and gives an empty description.
  std::string text(size_t(size), '\0');
  // Grid rows count from 0, the transaction's lines from 1.
  const int32_t length = RetrieveDetailDescription(*transaction, *subFile, int16_t(row + 1), text.data(), size);
  text.resize(size_t(std::max(length, 0)));
  return text;
}

// Takes the text whole. Callers must pass the full description and not the cut text of a cell, or
// its end would be lost.
void CEditTrnDetails::StoreDescription(int32_t row, const std::string& text) {
  CDetail* line = DetailAt(row);
  if (!line) return;
  CTransaction* transaction = owner ? owner->Transaction() : nullptr;
  CSubFile* subFile = SubFile();
  if (!transaction || !subFile) {
    line->WLongFieldString(D::kDescription, text);
    return;
  }
  StoreDetailDescription(*transaction, *subFile, int16_t(row + 1), text.data(), int32_t(text.size()));
}

// ---- reading a cell ----

void CEditTrnDetails::GetText(int32_t row, int16_t column, StringPtr text) {
  // Emptied first, so every early return and every unhandled field or column leaves a blank cell
  // and not the caller's old buffer. User columns are dealt with before the layouts, then item
  // journals by column, other item layouts by field and the account layouts by column.
  text[0] = 0;
  CDetail* line = DetailAt(row);
  if (!line || column < 0 || size_t(column) >= colList.size()) return;
  const tColumn& col = colList[size_t(column)];
  const int16_t field = ColumnToField(column);
  const uint16_t type = ShortType();
  if (col.userColumn) {
    // Several user columns can share the tagged text field, each showing only its own tag's value.
    // Any other user column is fetched as a plain field and left blank if that fails.
    if (field == kDetailTaggedText) {
      Str255 tag;
      ParseTaggedValuesFromTaggedTextField(TaggedText(*line), nullptr, *TagOf(col, tag), text);
    } else if (!line->TryFetch(field, text)) {
      text[0] = 0;
    }
    return;
  }
  // Cuts between characters, so a two-byte character lying on bytes 255 and 256 is dropped whole
  // and the cell gets 254 bytes.
  const auto description = [&] { StdToP(CutAtUtf8Boundary(Description(row), kCellTextBytes), text); };
  const auto byField = [&] {
    switch (field) {
      case D::kDate: DateCellText(line->RDate(), text); return;
      case D::kStockLocation: line->RLocation(text); return;
      case D::kSerialNumber: line->RSerial(text); return;
      default: return;
    }
  };
  // In item journals the meaning of a column depends on journalKind, so these cells are chosen by
  // position and kind. Only columns past the fixed ones are looked up by field.
  if (type == kJN && itemLayout) {
    const bool seven = journalKind == 7;
    switch (column) {
      case 0: line->RStockCode(text); return;
      case 1:
        if (seven) return;
        // Kinds 1 and 4 show the quantity with its sign turned: a stored -5 reads 5. SetText turns
        // it back, and the two must stay in step.
        Formatted(11, journalKind == 1 || journalKind == 4 ? -line->RStockQty() : line->RStockQty(), text);
        return;
      case 2: description(); return;
      case 3:
        Formatted(12, journalKind == 1 || journalKind == 4 || seven ? line->RStockPrice() : line->RCostPrice(), text);
        return;
      case 4:
        // Kind 6 keeps the sign of debit minus credit, so a debit of 20 and a credit of 50 read
        // -30, where the kinds using the journal net show the size, 30.
        if (seven) Formatted(12, line->RCostPrice(), text);
        else if (journalKind == 6) Formatted(1, line->RDebit() - line->RCredit(), text);
        else Formatted(1, line->RNet(kJN), text);
        return;
      case 5:
        if (seven) Formatted(1, line->RDebit() - line->RCredit(), text);
        else byField();
        return;
      default: byField(); return;
    }
  }
  if (itemLayout) {
    switch (field) {
      // Worked out from the line's stock code and location each time the cell is read. Nothing is
      // stored for it, and SetText ignores it.
      case kFieldAvailable: {
        Str255 code, location;
        line->RStockCode(code);
        line->RLocation(location);
        Formatted(11, AvailableStock(code, nullptr, location), text);
        return;
      }
      case D::kTaxCode: line->RTaxRate(text); return;
      case D::kTax: Formatted(1, line->RTax(), text); return;
      case D::kDebit: Formatted(1, NetOf(*line, type), text); return;
      case D::kDescription: description(); return;
      case D::kStockQty: {
        // Outside the listed process modes a kPO line shows a dash in place of its quantity; the
        // stored quantity is not altered.
        const int16_t mode = ProcessMode();
        if (type == kPO && mode != 1 && mode != 2 && mode != 5 && mode != 6 && mode != 7)
          StdToP("-", text);
        else
          Formatted(11, line->RStockQty(), text);
        return;
      }
      case D::kStockCode: line->RStockCode(text); return;
      case D::kCostPrice:
      // Both price fields lead to the same cell text, the cost price for purchases and the selling
      // price for other types.
      case D::kUnitPrice: Formatted(12, IsPurchase(type) ? line->RCostPrice() : line->RStockPrice(), text); return;
      case D::kJobCode: line->RJobCode(text); return;
      case D::kSaleUnit: line->RStockUnit(text); return;
      case D::kDiscount: Formatted(11, line->RDiscount(), text); return;
      case D::kOrderQty: Formatted(11, line->ROrderQty(), text); return;
      case D::kBackorderQty: Formatted(11, line->RBOQty(), text); return;
      case D::kPrevShipQty: Formatted(11, line->RPrevShipQty(), text); return;
      case D::kSerialNumber: line->RSerial(text); return;
      case D::kStockLocation: line->RLocation(text); return;
      case D::kDate: DateCellText(line->RDate(), text); return;
      // A field not listed above goes on to the column switch below.
      default: break;
    }
  }
  switch (column) {
    case 0: line->RAccDept(text); return;
    case 1: {
      // The name is looked up from the line's code and is not kept on the line, so this column
      // cannot be set. Without a code the cell stays blank.
      Str255 code;
      line->RAccDept(code);
      if (code[0]) FullAccountName(code, text);
      return;
    }
    case 2: description(); return;
    case 3:
      // Journals use columns 3 and 4 for debit and credit, where the other types have one amount
      // and the tax code. A type that is neither sale, purchase nor journal shows nothing in
      // column 3.
      if (IsPurchase(type) || type == kJN) line->Fetch(D::kDebit, text);
      else if (IsSale(type)) line->Fetch(D::kCredit, text);
      return;
    case 4:
      if (type == kJN) line->Fetch(D::kCredit, text);
      else line->RTaxRate(text);
      return;
    case 5: line->Fetch(D::kTax, text); return;
    case 6: line->Fetch(D::kGross, text); return;
    case 7: line->RJobCode(text); return;
    default: return;
  }
}

std::string CEditTrnDetails::GetString(int32_t row, int16_t column) {
  // The description goes out whole, where GetText would cut it at 255 bytes. The test on
  // userColumn matters because a user column may sit at the description's position and must then
  // be read as itself.
  if (column == DescriptionColumn() && !(column >= 0 && size_t(column) < colList.size() && colList[size_t(column)].userColumn))
    return Description(row);
  Str255 text;
  GetText(row, column, text);
  return PToStd(text);
}

// ---- storing a cell ----

void CEditTrnDetails::SetText(int32_t row, int16_t column, const std::string& value) {
  CDetail* line = DetailAt(row);
  if (!line || column < 0 || size_t(column) >= colList.size()) return;
  const tColumn& col = colList[size_t(column)];
  const int16_t field = ColumnToField(column);
  const uint16_t type = ShortType();
  Str255 text;
  // This cut copy serves the short fields. Descriptions are stored from value itself, which still
  // has its full length.
  StdToP(CutAtUtf8Boundary(value, kCellTextBytes), text);
  if (col.userColumn) {
    if (field == kDetailTaggedText) {
      Str255 tag;
      SetTaggedValue(*line, *TagOf(col, tag), text);
    } else {
      const tFileSchema& table = gSchema8.tables[kDetailFile];
      // Only a field number inside the detail table's schema is written; others are dropped
      // without a message.
      if (field > 0 && field < table.fieldCount) line->Stash(field, text);
    }
    return;
  }
  const auto byField = [&] {
    switch (field) {
      case D::kDate: line->WDate(NumberFormatter().PtoD(text)); return;
      case D::kStockLocation: line->WLocation(text); return;
      case D::kSerialNumber: line->WSerial(text); return;
      default: return;
    }
  };
  if (!itemLayout) {
    switch (column) {
      case 0:
        // One dash is allowed, for the department: "100-20" is stored, while "100-20-3" beeps and
        // leaves the line's account as it was.
        if (std::count(value.begin(), value.end(), '-') >= 2) {
          SysBeep(20);
          return;
        }
        line->WAccount(text);
        return;
      case 2: {
        StoreDescription(row, value);
        return;
      }
      case 3:
        if (IsPurchase(type) || type == kJN) line->Stash(D::kDebit, text);
        else if (IsSale(type)) line->Stash(D::kCredit, text);
        return;
      case 4:
        if (type == kJN) line->Stash(D::kCredit, text);
        else line->WTaxRate(text);
        return;
      case 5: line->Stash(D::kTax, text); return;
      case 6: line->Stash(D::kGross, text); return;
      case 7: line->WJobCode(text); return;
      default: return;
    }
  }
  if (type == kJN) {
    // In kind 7 only the stock code and the cost price in column 4 can be set; text for the other
    // columns is ignored.
    if (journalKind == 7) {
      if (column == 0) line->WStockCode(text);
      if (column == 4) line->WCostPrice(ReadNumber(12, value));
      return;
    }
    switch (column) {
      case 0: line->WStockCode(text); return;
      case 1: {
        const double quantity = ReadNumber(11, value);
        // Reverses the sign change made in GetText: 5 typed in kind 1 or 4 is stored as -5 and
        // reads back as 5.
        line->WStockQty(journalKind == 1 || journalKind == 4 ? -quantity : quantity);
        return;
      }
      case 2: StoreDescription(row, value); return;
      case 3: line->WCostPrice(ReadNumber(12, value)); return;
      // This column shows an amount derived from debit and credit, so text set here is dropped.
      case 4: return;
      default: byField(); return;
    }
  }
  switch (field) {
    case D::kTaxCode: line->WTaxRate(text); return;
    case D::kTax: line->Stash(D::kTax, text); return;
    // In item layouts this field stands for the line's amount, not for the debit side: only
    // purchases write it to Debit, all other types to Credit.
    case D::kDebit: line->Stash(IsPurchase(type) ? D::kDebit : D::kCredit, text); return;
    case D::kStockQty:
      line->WStockQty(ReadNumber(11, value));
      // A kQU line keeps its ordered quantity equal to its quantity.
      if (type == kQU) line->WOrderQty(ReadNumber(11, value));
      return;
    case D::kStockCode: line->WStockCode(text); return;
    case D::kCostPrice:
    case D::kUnitPrice: {
      const double price = ReadNumber(12, value);
      // The price goes to the selling price for every type. Purchases need it in the cost price as
      // well, because that is the one GetText shows for them.
      line->WStockPrice(price);
      if (IsPurchase(type)) line->WCostPrice(price);
      return;
    }
    case D::kJobCode: line->WJobCode(text); return;
    case D::kSaleUnit: line->WStockUnit(text); return;
    case D::kDiscount: line->WDiscount(ReadNumber(11, value)); return;
    case D::kOrderQty: line->WOrderQty(ReadNumber(11, value)); return;
    case D::kPrevShipQty: line->WPrevShipQty(ReadNumber(11, value)); return;
    case D::kDescription: StoreDescription(row, value); return;
    case D::kSerialNumber: line->WSerial(text); return;
    case D::kStockLocation: line->WLocation(text); return;
    case D::kDate: line->WDate(NumberFormatter().PtoD(text)); return;
    default: return;
  }
}

// ---- drawing ----

void CEditTrnDetails::DrawCell(int32_t row, int16_t column, const LongRect& rect, char alignment) {
  // The pen found on entry is put back before leaving. The colours for locked cells replace only a
  // black pen, so a colour the caller has chosen is kept.
  RGBColor pen{};
  GetForeColor(&pen);
  const bool blackPen = pen == kCellPenBlack;
  CDetail* line = DetailAt(row);
  // The reminder needs a serial column, a process mode that affects stock, a line marked for
  // serial or batch tracking and a quantity that is not zero; the small tolerance keeps rounding
  // residue from counting as one. Once a serial is entered, the cell is drawn like any other.
  if (line && ColumnToField(column) == D::kSerialNumber && owner && owner->ProcessModeAffectsStock() &&
      line->TestMoreFlags(0x03) && std::fabs(line->RStockQty()) > 0.00001) {
    Str255 serial;
    line->RSerial(serial);
    if (serial[0] == 0) {
      EraseRect(&rect);
      // Bit 0x01 selects the serial wording; a line that got here without it is tracked by batch.
      const char* reminder = line->TestMoreFlags(0x01) ? "...serial # req'd..." : "...batch # req'd...";
      SetForeColor(&kReminderRed, 1);
      LongRect inner{rect.top, rect.left + 2, rect.bottom, rect.right - 2};
      WriteText(reminder, int16_t(std::strlen(reminder)), &inner, 'C');
      SetForeColor(&pen, 1);
      return;
    }
  }
  // Erasing comes before the test for empty text, so a cell that has become blank loses what was
  // drawn there before.
  EraseRect(&rect);
  Str255 text;
  GetText(row, column, text);
  if (text[0] == 0) return;
  const bool readOnlyGrid = (cellMode & kCellReadOnly) != 0;
  // In a read-only grid no cell is editable, so IsEditable is not asked.
  const bool editable = !readOnlyGrid && IsEditable(LongPoint{row, column});
  LongRect inner{rect.top, rect.left + 2, rect.bottom, rect.right - 2};
  // An alignment other than C, R or D is drawn as L. D survives only in editable cells; locked
  // ones use R for it.
  char align = alignment == 'C' || alignment == 'R' || alignment == 'D' ? alignment : 'L';
  if (!editable) {
    if (blackPen) SetForeColor(readOnlyGrid ? &kPostedGrey : &kLockedBlue, 1);
    inner.left -= 1;
    inner.right -= 1;
    if (align == 'D') align = 'R';
  }
  WriteText(reinterpret_cast<const char*>(text + 1), text[0], &inner, align);
  if (!editable && blackPen) SetForeColor(&kCellPenBlack, 1);
}

// ---- scripts ----

int16_t CEditTrnDetails::ScriptGetFieldValue(int32_t row, int16_t column, std::string& value) {
  // Cleared first, so a failed read hands back an empty value. Columns other than the description
  // are left to the base class.
  value.clear();
  if (column != DescriptionColumn()) return CBaseDetails::ScriptGetFieldValue(row, column, value);
  if (row < 0 || row >= rows || !DetailAt(row)) return kScriptCellOutside;
  CAdHocText* editor = CurrentEditor();
  // While the description is being edited, a script gets the editor's text, which may hold changes
  // not yet stored on the line.
  value = editor && activeCell.v == row && activeCell.h == column ? editor->GetString() : Description(row);
  return kScriptCellOK;
}

// A count and not a flag, so when one set triggers another, it stays above zero until the
// outermost has finished.
int gInSetListField = 0;

int16_t CEditTrnDetails::ScriptSetFieldValue(int32_t row, int16_t column, const std::string& value) {
  // Whatever the value's checks ask while it is set is not a question for the user.
  struct Raised {
    // Raised for the whole call and lowered by the destructor, so no return below can leave the
    // count too high.
    Raised() { ++gInSetListField; }
    ~Raised() { --gInSetListField; }
  } raised;
  const LongPoint cell{row, column};
  if (row < 0 || row >= rows || column < 0 || column >= columns || !DetailAt(row)) return kScriptCellOutside;
  // The per-cell mode is emptied before IsEditable runs, so that a read-only bit found afterwards
  // was set for this cell and is not left over from another. The old mode is restored before the
  // first return that follows.
  const uint32_t entering = perCellMode;
  perCellMode = 0;
  decidingCell = 1;
  const bool editable = IsEditable(cell);
  decidingCell = 0;
  const bool readOnly = (perCellMode & kCellReadOnly) || (cellMode & kCellReadOnly);
  perCellMode = entering;
  if (!editable || readOnly) return kScriptCellLocked;
  // The limit counts characters, not bytes, so "é" uses one place although it takes two bytes. A
  // negative length counts as 0 and lets only an empty value through. Too long a value is refused,
  // not shortened.
  if (UTF8CharacterCount(value) > size_t(std::max<int16_t>(Length_(cell), 0))) return kScriptCellRefused;
  if (column != DescriptionColumn()) {
    moveGuard = 0;
    return CBaseDetails::ScriptSetFieldValue(row, column, value);
  }
  CAdHocText* editor = CurrentEditor();
  if (editor && activeCell.v == row && activeCell.h == column) {
    // With the description's editor open, the value goes into the editor and not to the line, or
    // leaving the cell could overwrite it with the editor's old text. The editor's limit is in
    // bytes, so the cut falls between characters.
    const std::string fitted = CutAtUtf8Boundary(value, size_t(std::max<int32_t>(editor->lengthLimit, 0)));
    editor->SetTextPtr(fitted.data(), fitted.size());
    // Marked as changed by hand, because a description is written back on leaving only if its
    // editor changed.
    editor->SetChanged(true);
    return kScriptCellOK;
  }
  // With no editor on the cell the full text is stored at once and the cell redrawn.
  StoreDescription(row, value);
  RefreshCell(row, column);
  return kScriptCellOK;
}

// A grid without an owner has an empty name.
void CEditTrnDetails::ScriptGetName(std::string& name) { name = owner ? owner->DetailsTitle() : std::string(); }

// A read-only grid reports 0, in keeping with ScriptSetFieldValue, which answers kScriptCellLocked
// for its cells.
int32_t CEditTrnDetails::ScriptCapabilities() { return cellMode & kCellReadOnly ? 0 : 3; }
