// The rows of the Preferences' three label lists and where each label is kept in the
// document globals. Labels are cut to their length at a character boundary as they are
// stored; a role name never holds the ";" that separates the stored roles, nor a control
// byte, for which the document's check on opening would drop the whole list.
#include "lists/grid/labelslist.h"

#include <cstdio>

#include "app/document/globals.h"
#include "foundation/core/country.h"
#include "foundation/text/pstring.h"
#include "lists/grid/parseonecol.h"
#include "schema/schema.h"

namespace {

// Turns texts stored in the document globals into grid rows and writes edited labels back.
// LabelRows and StoreLabels mirror each other: the row number alone ties a label to its place, so
// both must walk the same tables in the same order. Field labels are found through a table of
// places, payment methods by a computed offset, and roles by their position in one joined text. An
// unknown kind gives no rows and stores nothing.
struct FieldLabel {
  int16_t field;  // of the Transaction table
  tGlobalText place;
  int16_t length;
};
// Salesperson, User1 to User8, Flag, Analysis.
constexpr FieldLabel kFieldLabelPlaces[] = {
    {31, gtext::kProductDeptName, 19}, {37, {348, 16}, 15},  {38, {364, 16}, 15},  {39, {380, 16}, 15},
    {67, {1802, 16}, 15},              {68, {1818, 16}, 15}, {69, {1834, 16}, 15}, {70, {1850, 16}, 15},
    {71, {1866, 16}, 15},              {12, {412, 16}, 15},  {15, {396, 16}, 15},
};
// Rows 0 to 3 are shown but not stored; rows 4 to 8 have places in the globals.
constexpr int16_t kFixedPaymentMethods = 4;
constexpr int16_t kPaymentMethodLength = 11;
// Sixteen names of 15 bytes and fifteen separators come to 255 bytes, the most a Str255 can hold,
// and Stored reads through one. A longer name or more roles would not fit.
constexpr int16_t kRoleLength = 15;

std::string Stored(const CGlobal& globals, tGlobalText place) {
  Str255 text;
  globals.Text(6, place, text);
  return PToStd(text);
}

// The stored methods lie one after another: row 4 is at kPayMethod5 itself, row 6 two widths
// further on. Rows below 4 have no place and must not be passed.
tGlobalText PaymentMethodPlace(int row) {
  return {uint16_t(gtext::kPayMethod5.offset + (row - kFixedPaymentMethods) * gtext::kPayMethod5.width),
          gtext::kPayMethod5.width};
}

std::string RoleName(std::string name) {
  // Working byte by byte is sound in UTF-8, where bytes of multi-byte characters are 128 or more.
  // The unsigned cast matters: as negative chars they would pass for control bytes and be blanked.
  for (char& c : name)
    if (c == ';' || static_cast<unsigned char>(c) < 32) c = ' ';
  return CutAtUtf8Boundary(name, kRoleLength);
}

}  // namespace

int16_t LabelKindOfItem(int16_t item) {
  switch (item) {
    case 152: return kFieldLabels;
    case 154: return kPaymentMethodLabels;
    case 183: return kNumberedLabels;
    default: return -1;
  }
}

std::vector<tLabelRow> LabelRows(int16_t kind, const CGlobal& globals) {
  std::vector<tLabelRow> rows;
  switch (kind) {
    case kFieldLabels: {
      const tFileSchema& transactions = gSchema8.tables[kTransactionFile];
      for (const FieldLabel& label : kFieldLabelPlaces)
        rows.push_back({PToStd(transactions.name) + "." + PToStd(transactions.fields[label.field].name),
                        Stored(globals, label.place), label.length, true});
      break;
    }
    case kPaymentMethodLabels: {
      // The second label comes from gCheque at run time, while the name beside it stays "Cheque".
      const std::string fixed[kFixedPaymentMethods] = {"Cash", PToStd(gCheque), "Electronic", "Credit Card"};
      const char* names[kFixedPaymentMethods] = {"Cash", "Cheque", "Electronic", "Credit Card"};
      for (int row = 0; row < kFixedPaymentMethods; ++row)
        rows.push_back({names[row], fixed[row], kPaymentMethodLength, false});
      for (int row = kFixedPaymentMethods; row < kPaymentMethodRows; ++row)
        rows.push_back({"Method " + std::to_string(row + 1), Stored(globals, PaymentMethodPlace(row)),
                        kPaymentMethodLength, true});
      break;
    }
    case kNumberedLabels: {
      std::string roles = Stored(globals, gtext::kContactRoles);
      size_t start = 0;
      for (int row = 0; row < kRoleRows; ++row) {
        std::string name;
        // Empty parts keep their row, so "A;;C" fills rows 1 and 3. After the last part start lies
        // one past the text's size, which leaves the remaining rows empty; the comparison includes
        // equality so that an empty part after a final ";" is still read.
        if (start <= roles.size()) {
          size_t end = roles.find(';', start);
          if (end == std::string::npos) end = roles.size();
          name = roles.substr(start, end - start);
          start = end + 1;
        }
        rows.push_back({std::to_string(row + 1), name, kRoleLength, true});
      }
      break;
    }
    default:
      break;
  }
  return rows;
}

void StoreLabels(int16_t kind, const std::vector<std::string>& labels, CGlobal& globals) {
  // A missing row reads as empty, so a list that is too short clears the remaining places.
  auto label = [&labels](size_t row) { return row < labels.size() ? labels[row] : std::string(); };
  switch (kind) {
    case kFieldLabels:
      for (size_t row = 0; row < std::size(kFieldLabelPlaces); ++row) {
        const FieldLabel& field = kFieldLabelPlaces[row];
        globals.SetText(6, field.place, CutAtUtf8Boundary(label(row), size_t(field.length)).c_str());
      }
      break;
    case kPaymentMethodLabels:
      for (int row = kFixedPaymentMethods; row < kPaymentMethodRows; ++row)
        globals.SetText(6, PaymentMethodPlace(row),
                        CutAtUtf8Boundary(label(size_t(row)), kPaymentMethodLength).c_str());
      break;
    case kNumberedLabels: {
      std::string joined;
      for (int row = 0; row < kRoleRows; ++row) {
        // Separators are written around empty names too, so every role keeps its number when read
        // back.
        if (row > 0) joined += ';';
        joined += RoleName(label(size_t(row)));
      }
      globals.SetText(6, gtext::kContactRoles, joined.c_str());
      break;
    }
    default:
      break;
  }
}
