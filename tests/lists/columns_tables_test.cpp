// The compiled-in column sets and lists against the catalogue's rows, transcribed here by
// hand: every row compiled verbatim and in order, the sets and lists we author in their
// places, each table ended by its end entry.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "foundation/text/pstring.h"
#include "lists/columns.h"
#include "schema/schema.h"

namespace {

// One expected column of a set. The members stand in the order the rows of kPartSets are written
// in, because aggregate initialization fills them by position; swapping two of them would silently
// give the numbers another meaning where the types allow it.
struct PartSetColumn {
  // Null for a column without a heading, as in sets 1018 and 974. Null and an empty string are
  // kept apart by Text when the rows are compared.
  const char* title;
  // Zero and above is a field number in the table the set shows, so 0 is a real field here, as in
  // set 4000. Negative values are not looked up in the schema by these tests; they are only
  // compared with the compiled value.
  int16_t field;
  // Formula text, null for a column that has none. In these rows only the two "Outstanding"
  // columns of sets 1000 and 1001 carry one, and both have field -128.
  const char* calculation;
  int16_t width;
  // One letter for the whole column, of which the rows use 'L', 'C' and 'D'. List columns differ:
  // they have three letters, one for each part.
  char align;
};
// An expected column set: the values of its declaration, and either its own columns or the number
// of the set whose columns it shares. A row uses one of the two, so a row with sameAs set has an
// empty column vector.
struct PartSet {
  // Must not be 0, since that number marks the end entry of the compiled table and would stop each
  // search there.
  uint16_t id;
  // The table's name rather than its number, so a row does not depend on the order of the schema;
  // TableNumber turns it into the number that the compiled set holds.
  const char* table;
  uint8_t flags;
  // Zero-based column index. Set 4001 has 3, which is its fourth column, "Description", after
  // Status, Code and Acquired.
  int16_t stretch;
  const char* label;
  // Zero when the row lists its own columns. Otherwise the set whose column array must be the very
  // same one in memory. It may name a set from kAuthoredSets, as 965 does with 954, so it has to
  // be looked up in the compiled table and not among these rows.
  uint16_t sameAs;
  std::vector<PartSetColumn> columns;
};
// One expected column of a list. Unlike a set's column it has separate alignments for heading,
// cells and footer, flags and a footer text of its own, and its field comes last.
struct PartListColumn {
  const char* title;
  // Zero is allowed and keeps a column's place without giving it room, as "Code" does in lists
  // 206, 210 and 214. Negative widths are refused by the last test.
  int16_t width;
  // Exactly three characters are needed, because the comparison builds a three-character string
  // from the compiled letters. A shorter text here would never match, which is why a blank is
  // written out as a space, as in "RD ".
  const char* align;  // heading, cells, footer; ' ' blank
  uint8_t flags;
  // Semicolons divide the text into footer lines. In list 198 "Subtot:;GST:;Total:" stands beside
  // "0.00;0.00;0.00", and the footer is 54 high, three times the line height of 18.
  const char* footer;
  // Zero in each list but 198, whose columns carry numbers such as 16 for "Item" and 15 for "Qty".
  // Its "Unit Price" has 0 as well.
  int16_t field;
};
// An expected list. As with PartSet, the row has its own columns or names another list in sameAs;
// list 999 is the one that has neither, and is expected to have no columns at all.
struct PartList {
  uint16_t id;
  // Heights of the three parts; a footer of 0 appears on lists whose columns have no footer text,
  // such as 131.
  int16_t header, line, footer;
  uint16_t flags;
  // Signed, because -1 stands for no stretch column. Otherwise it is a zero-based index: list 128
  // has 1, its "Description" column.
  int8_t stretch;
  // Zero for a list with its own columns. The list named must itself be a row of kPartLists,
  // because its expected columns are taken from there; 215 names 214, which satisfies this.
  uint16_t sameAs;
  std::vector<PartListColumn> columns;
};

// clang-format off
const PartSet kPartSets[] = {
    {4002, "AssetCat", 0x44, 1, nullptr, 0, {
        {"Code", 4, nullptr, 80, 'L'},
        {"Description", 5, nullptr, 113, 'L'},
        {"Group", 11, nullptr, 80, 'L'},
        {"Type", 12, nullptr, 80, 'L'},
        {"Rate", 14, nullptr, 80, 'D'},
    }},
    {4001, "Asset", 0x44, 3, nullptr, 0, {
        {"Status", 19, nullptr, 40, 'L'},
        {"Code", 4, nullptr, 80, 'L'},
        {"Acquired", 12, nullptr, 80, 'L'},
        {"Description", 5, nullptr, 113, 'L'},
        {"Category", 6, nullptr, 80, 'L'},
        {"Qty", 8, nullptr, 40, 'L'},
        {"Cost", 10, nullptr, 80, 'D'},
        {"Accum Depn", 11, nullptr, 80, 'D'},
        {"Book Value", 27, nullptr, 80, 'D'},
        {"Last Dep", 13, nullptr, 80, 'L'},
        {"Disposed", 28, nullptr, 80, 'L'},
    }},
    {953, "Product", 0x44, 1, nullptr, 0, {
        {"Code", 4, nullptr, 80, 'L'},
        {"Description", 7, nullptr, 80, 'L'},
    }},
    {956, "Name", 0xC5, 1, "Customers", 0, {
        {"Code", 4, nullptr, 92, 'L'},
        {"Name", 5, nullptr, 92, 'L'},
        {"Category", 18, nullptr, 57, 'L'},
        {"Phone", 16, nullptr, 92, 'L'},
    }},
    {957, "Name", 0xC5, 1, "Suppliers", 956, {}},
    {961, "Name", 0x44, 1, "Name choices with balances", 0, {
        {"Code", 4, nullptr, 92, 'L'},
        {"Name", 5, nullptr, 80, 'L'},
        {"Balance", -1, nullptr, 69, 'D'},
    }},
    {965, "Product", 0xC0, 1, "Item Resources", 954, {}},
    {969, "Job", 0x44, 1, "Job choices", 0, {
        {"Code", 4, nullptr, 69, 'L'},
        {"Description", 5, nullptr, 113, 'L'},
        {"Client", 6, nullptr, 80, 'L'},
    }},
    {982, "Name", 0x44, 1, "Name choices", 0, {
        {"Code", 4, nullptr, 92, 'L'},
        {"Name", 5, nullptr, 80, 'L'},
    }},
    {995, "General", 0xC0, 1, "Categories", 0, {
        {"Code", 4, nullptr, 80, 'L'},
        {"Description", 5, nullptr, 80, 'L'},
    }},
    {1493, "AutoSplit", 0x44, 0, nullptr, 0, {
        {"Match", 4, nullptr, 113, 'L'},
    }},
    {1499, "Filter", 0x40, 0, nullptr, 0, {
        {"Filter", 9, nullptr, 229, 'L'},
    }},
    {955, "Transaction", 0xC1, 4, "Receipts", 0, {
        {"Status", 18, nullptr, 39, 'L'},
        {"Reference", 4, nullptr, 80, 'L'},
        {"Bank", 16, nullptr, 55, 'L'},
        {"Name", 11, nullptr, 92, 'L'},
        {"From (Description)", 17, nullptr, 92, 'L'},
        {"Period", 8, nullptr, 40, 'L'},
        {"Date", 5, nullptr, 80, 'L'},
        {"Gross", 14, nullptr, 86, 'D'},
    }},
    {1982, "Name", 0x44, 1, nullptr, 982, {}},
    {1799, "TaxRate", 0x44, 1, "Tax rate choices", 799, {}},
    {1996, "Lists", 0xC0, 1, nullptr, 0, {
        {"Item", 5, nullptr, 80, 'L'},
        {"Comment", 6, nullptr, 80, 'L'},
    }},
    {1997, "Lists", 0x44, 1, "List choices", 1996, {}},
    {1998, "Lists", 0x40, 0, "Specify Validation List", 0, {
        {"List", 5, nullptr, 80, 'L'},
    }},
    {990, "Account", 0x44, 2, "Account choices", 0, {
        {"Code", 4, nullptr, 80, 'L'},
        {"Type", 5, nullptr, 48, 'C'},
        {"Description", 8, nullptr, 80, 'L'},
    }},
    {1002, "Transaction", 0xC1, 3, "Transactions by Period", 0, {
        {"Status", 18, nullptr, 39, 'L'},
        {"Type", 9, nullptr, 48, 'C'},
        {"Reference", 4, nullptr, 86, 'L'},
        {"To/From (Description)", 17, nullptr, 92, 'L'},
        {"Date", 5, nullptr, 80, 'L'},
        {"Gross", 14, nullptr, 86, 'D'},
    }},
    {1005, "Transaction", 0xC1, 3, "Transactions by Status", 0, {
        {"Status", 18, nullptr, 39, 'L'},
        {"Type", 9, nullptr, 48, 'C'},
        {"Reference", 4, nullptr, 86, 'L'},
        {"To/From (Description)", 17, nullptr, 92, 'L'},
        {"Period", 8, nullptr, 40, 'L'},
        {"Date", 5, nullptr, 80, 'L'},
        {"Gross", 14, nullptr, 86, 'D'},
    }},
    {1494, "Transaction", 0xC1, 3, "Unposted", 1011, {}},
    {1095, "Transaction", 0xC1, 3, "Journals", 1011, {}},
    {999, "Transaction", 0xC1, 4, "Payments", 0, {
        {"Status", 18, nullptr, 39, 'L'},
        {"Reference", 4, nullptr, 80, 'L'},
        {"Bank", 16, nullptr, 55, 'L'},
        {"Name", 11, nullptr, 92, 'L'},
        {"To (Description)", 17, nullptr, 92, 'L'},
        {"Period", 8, nullptr, 40, 'L'},
        {"Date", 5, nullptr, 80, 'L'},
        {"Gross", 14, nullptr, 86, 'D'},
    }},
    {977, "Log", 0x44, 2, nullptr, 0, {
        {"#", 1, nullptr, 34, 'C'},
        {"Date", 2, nullptr, 138, 'L'},
        {"Description", -1, nullptr, 138, 'L'},
    }},
    {967, "Name", 0xC5, 1, "Creditors", 0, {
        {"Code", 4, nullptr, 85, 'L'},
        {"Name", 5, nullptr, 92, 'L'},
        {"Category", 18, nullptr, 57, 'L'},
        {"Hold", 34, nullptr, 28, 'L'},
        {"Phone", 16, nullptr, 92, 'L'},
        {"Owed", 27, nullptr, 80, 'D'},
    }},
    {968, "Name", 0xC5, 1, "Debtors", 0, {
        {"Code", 4, nullptr, 85, 'L'},
        {"Name", 5, nullptr, 92, 'L'},
        {"Category", 18, nullptr, 57, 'L'},
        {"Hold", 34, nullptr, 28, 'L'},
        {"Phone", 16, nullptr, 92, 'L'},
        {"OP", -2, nullptr, 18, 'C'},
        {"Owing", -1, nullptr, 80, 'D'},
    }},
    {973, "Product", 0x44, 1, "Product choices", 0, {
        {"Code", 4, nullptr, 80, 'L'},
        {"Description", 7, nullptr, 80, 'L'},
        {"On Hand", 28, nullptr, 57, 'D'},
    }},
    {1018, "Transaction", 0x44, 5, "Mark for Electronic Payment", 0, {
        {nullptr, -3, nullptr, 23, 'C'},
        {"Creditor", 11, nullptr, 80, 'L'},
        {"Due Date", 7, nullptr, 80, 'L'},
        {"Order No.", 4, nullptr, 74, 'L'},
        {"Invoice No.", 10, nullptr, 74, 'L'},
        {"Description", 17, nullptr, 92, 'L'},
        {"Gross", 14, nullptr, 74, 'D'},
        {"Pay Amount", 23, nullptr, 74, 'D'},
    }},
    {1003, "Transaction", 0xC1, 4, "Creditor Invoices", 0, {
        {"Status", 18, nullptr, 39, 'L'},
        {"Order No.", 4, nullptr, 69, 'L'},
        {"Invoice No.", 10, nullptr, 69, 'L'},
        {"Name", 11, nullptr, 92, 'L'},
        {"From (Description)", 17, nullptr, 92, 'L'},
        {"Period", 8, nullptr, 40, 'L'},
        {"Date", 5, nullptr, 80, 'L'},
        {"Gross", 14, nullptr, 86, 'D'},
    }},
    {1004, "Transaction", 0xC1, 5, "Debtor Invoices", 0, {
        {"Status", 18, nullptr, 39, 'L'},
        {"P", 28, nullptr, 17, 'C'},
        {"Invoice No.", 4, nullptr, 69, 'L'},
        {"Order No.", 10, nullptr, 69, 'L'},
        {"Name", 11, nullptr, 92, 'L'},
        {"To (Description)", 17, nullptr, 92, 'L'},
        {"Period", 8, nullptr, 40, 'L'},
        {"Date", 5, nullptr, 80, 'L'},
        {"Gross", 14, nullptr, 80, 'D'},
    }},
    {1000, "Transaction", 0xC1, 4, "Receivables", 0, {
        {"Debtor", 11, nullptr, 80, 'L'},
        {"Due Date", 7, nullptr, 80, 'L'},
        {"Invoice No.", 4, nullptr, 74, 'L'},
        {"Order No.", 10, nullptr, 74, 'L'},
        {"To (Description)", 17, nullptr, 92, 'L'},
        {"Gross", 14, nullptr, 80, 'D'},
        {"Outstanding", -128, "Gross - AmtPaid", 80, 'D'},
    }},
    {1001, "Transaction", 0xC1, 4, "Payables", 0, {
        {"Creditor", 11, nullptr, 80, 'L'},
        {"Due Date", 7, nullptr, 80, 'L'},
        {"Order No.", 4, nullptr, 74, 'L'},
        {"Invoice No.", 10, nullptr, 74, 'L'},
        {"From (Description)", 17, nullptr, 92, 'L'},
        {"Gross", 14, nullptr, 74, 'D'},
        {"Outstanding", -128, "Gross - AmtPaid", 74, 'D'},
        {"Pay Amount", 23, nullptr, 74, 'D'},
    }},
    {420, "Transaction", 0x44, 8, "Product Sales History", 0, {
        {"Qty", 15, nullptr, 63, 'D'},
        {"unit", 21, nullptr, 23, 'C'},
        {"Name", -11, nullptr, 74, 'L'},
        {"Our Ref", -4, nullptr, 69, 'L'},
        {"Their Ref", -10, nullptr, 69, 'L'},
        {"Type", -9, nullptr, 48, 'C'},
        {"Date", -5, nullptr, 80, 'L'},
        {"Status", -18, nullptr, 43, 'L'},
        {"Description", 14, nullptr, 10, 'L'},
        {"Value", -126, nullptr, 74, 'D'},
    }},
    {1020, "Transaction", 0xC1, 5, "Payments History flat", 0, {
        {"Status", 18, nullptr, 39, 'L'},
        {"P", 28, nullptr, 17, 'C'},
        {"OurRef", 4, nullptr, 86, 'L'},
        {"Type", 9, nullptr, 48, 'C'},
        {"Name", 11, nullptr, 69, 'L'},
        {"Description", 17, nullptr, 92, 'L'},
        {"Period", 8, nullptr, 40, 'L'},
        {"Date", 5, nullptr, 80, 'L'},
        {"Amount", 14, nullptr, 86, 'D'},
    }},
    {129, "Transaction", 0xC0, 2, "Account list no tax", 0, {
        {"Code", 4, nullptr, 80, 'L'},
        {"Type", 5, nullptr, 48, 'C'},
        {"Description", 8, nullptr, 206, 'L'},
        {"Category", 7, nullptr, 92, 'L'},
    }},
    {958, "Department", 0x40, 1, "Choose Dept", 987, {}},
    {974, "Product", 0xC0, 1, nullptr, 0, {
        {"Code", 4, nullptr, 80, 'L'},
        {"Description", 7, nullptr, 113, 'L'},
        {"Unit Price", 18, nullptr, 80, 'D'},
        {nullptr, 17, nullptr, 23, 'L'},
        {"Stock on Hand", 28, nullptr, 80, 'D'},
    }},
    {991, "Department", 0x40, 1, "Choices", 987, {}},
    {994, "General", 0xC0, 1, "Classifications", 995, {}},
    {996, "General", 0xC0, 1, "Groups", 995, {}},
    {997, "Department", 0xC0, 1, nullptr, 0, {
        {"Code", 4, nullptr, 80, 'L'},
        {"Description", 5, nullptr, 80, 'L'},
        {"Classification", 6, nullptr, 92, 'L'},
    }},
    {400, "JobSheet", 0xC1, 3, "Budgets", 0, {
        {"Job", 4, nullptr, 80, 'L'},
        {"Qty", 5, nullptr, 48, 'D'},
        {"Resource", 6, nullptr, 69, 'L'},
        {"Description", 14, nullptr, 113, 'L'},
        {"Date", 7, nullptr, 80, 'L'},
        {"Budget", 12, nullptr, 69, 'D'},
        {"CC", 8, nullptr, 51, 'L'},
    }},
    {801, "Detail", 0xC0, 5, "All Details", 0, {
        {"Reference", -4, nullptr, 74, 'L'},
        {"Type", -9, nullptr, 25, 'C'},
        {"Date", -5, nullptr, 80, 'L'},
        {"Status", -18, nullptr, 43, 'L'},
        {"Pd", -8, nullptr, 31, 'C'},
        {"Description", 14, nullptr, 114, 'L'},
        {"Analysis", -15, nullptr, 69, 'L'},
        {"Account", 6, nullptr, 69, 'L'},
        {"Tax", 9, nullptr, 24, 'C'},
        {"Debit", 12, nullptr, 74, 'D'},
        {"Credit", 13, nullptr, 74, 'D'},
    }},
    {1015, "Transaction", 0xC1, 2, "Quotes", 0, {
        {"Quote No.", 4, nullptr, 69, 'L'},
        {"Name", 11, nullptr, 92, 'L'},
        {"To (Description)", 17, nullptr, 92, 'L'},
        {"Quote Date", 5, nullptr, 80, 'L'},
        {"Expires", 7, nullptr, 80, 'L'},
        {"Analysis/Job", 15, nullptr, 80, 'L'},
        {"Gross", 14, nullptr, 80, 'D'},
    }},
    {1016, "Transaction", 0xC1, 2, "Purchase Orders", 0, {
        {"Order No.", 4, nullptr, 69, 'L'},
        {"Name", 11, nullptr, 92, 'L'},
        {"To (Description)", 17, nullptr, 92, 'L'},
        {"Date", 5, nullptr, 80, 'L'},
        {"Gross", 14, nullptr, 86, 'D'},
    }},
    {1017, "Transaction", 0xC1, 3, "Sales Orders", 0, {
        {"Quote No.", 4, nullptr, 69, 'L'},
        {"Order No.", 10, nullptr, 69, 'L'},
        {"Name", 11, nullptr, 92, 'L'},
        {"To (Description)", 17, nullptr, 92, 'L'},
        {"Date", 5, nullptr, 80, 'L'},
        {"Gross", 14, nullptr, 80, 'D'},
    }},
    {998, "Account", 0xC0, 2, nullptr, 0, {
        {"Code", 4, nullptr, 80, 'L'},
        {"Type", 5, nullptr, 34, 'C'},
        {"Description", 8, nullptr, 206, 'L'},
        {"TC", 10, nullptr, 32, 'C'},
        {"Category", 7, nullptr, 92, 'L'},
    }},
    {802, "Detail", 0xC0, 5, "Product Details", 0, {
        {"Reference", -4, nullptr, 74, 'L'},
        {"Type", -9, nullptr, 25, 'C'},
        {"Date", -5, nullptr, 80, 'L'},
        {"Status", -18, nullptr, 43, 'L'},
        {"Pd", -8, nullptr, 31, 'C'},
        {"Description", 14, nullptr, 114, 'L'},
        {"Analysis", -15, nullptr, 69, 'L'},
        {"Account", 6, nullptr, 69, 'L'},
        {"Qty", 15, nullptr, 56, 'D'},
        {"Item", 16, nullptr, 80, 'L'},
        {"Tax", 9, nullptr, 24, 'C'},
        {"Debit", 12, nullptr, 74, 'D'},
        {"Credit", 13, nullptr, 74, 'D'},
    }},
    {1019, "Transaction", 0xC1, 3, "Completed Sales Orders", 1017, {}},
    {4000, "Lists", 0x40, 0, "Locations", 0, {
        {"Location", 0, nullptr, 99, 'L'},
        {"Quantity", 1, nullptr, 80, 'D'},
    }},
};

// Row order is part of what is tested. Columns with a null title matter too, since they hold
// positions: lists 211, 212 and 213 each have twelve columns with "Description" at index 6, which
// is also their stretch value. In 211 the places 2 to 5 are untitled, where 212 has Avail, Ship,
// B/O and Done. Leaving an untitled column out would shift those behind it and make the stretch
// index point at another one.
const PartList kPartLists[] = {
    {128, 18, 18, 19, 0x60, 1, 0, {
        {"Account", 69, "LLL", 0x80, nullptr, 0},
        {"Description", 206, "LLR", 0x40, "Total:", 0},
        {"Debit", 92, "RDD", 0xE0, "0.00", 0},
        {"Credit", 92, "RDD", 0xE0, "0.00", 0},
    }},
    {129, 25, 18, 0, 0x95, 1, 0, {
        {"Ref", 69, "LLL", 0, nullptr, 0},
        {"Description", 206, "LLL", 0, nullptr, 0},
        {"Date", 92, "RDL", 0, nullptr, 0},
        {"Gross", 92, "RDL", 0, nullptr, 0},
    }},
    {131, 18, 18, 0, 0x60, 1, 0, {
        {"Field", 120, "LLL", 0, nullptr, 0},
        {"Value", 92, "LLL", 0x80, nullptr, 0},
    }},
    {134, 18, 18, 0, 0x60, 0, 0, {
        {"Year Number", 69, "LLL", 0, nullptr, 0},
        {"Name", 77, "LLL", 0x80, nullptr, 0},
    }},
    {199, 18, 18, 19, 0x64, 2, 0, {
        {"Account", 87, "LLL", 0x80, nullptr, 0},
        {"Account Name", 101, "LLL", 0, nullptr, 0},
        {"Description", 114, "LLR", 0xC0, "Total:", 0},
        {"Debit", 80, "RDD", 0xE0, "0.00", 0},
        {"Credit", 80, "RDD", 0xE0, "0.00", 0},
    }},
    {201, 18, 18, 0, 0x60, 0, 0, {
        {"Code", 34, "LLL", 0x80, nullptr, 0},
        {"Tax Paid Acct", 80, "LLL", 0x80, nullptr, 0},
        {"Tax Rec Acct", 80, "LLL", 0x80, nullptr, 0},
        {"Rate 1", 57, "LRL", 0x80, nullptr, 0},
        {"Changeover", 69, "LLL", 0x80, nullptr, 0},
        {"Rate 2", 57, "LRL", 0x80, nullptr, 0},
    }},
    {208, 18, 18, 19, 0x64, 2, 0, {
        {"Account", 85, "LLL", 0x80, nullptr, 0},
        {"Account Name", 92, "LLL", 0, nullptr, 0},
        {"Description", 113, "LLR", 0xC0, "Total:", 0},
        {nullptr, 0, "RDD", 0x40, nullptr, 0},
        {nullptr, 0, "LLL", 0, nullptr, 0},
        {nullptr, 0, "RDD", 0x40, nullptr, 0},
        {"Amount", 80, "RDD", 0xE0, "0.00", 0},
    }},
    {999, 18, 18, 19, 0x64, -1, 0, {
    }},
    {400, 18, 18, 18, 0x60, 1, 0, {
        {"Code", 69, "CCL", 0x80, nullptr, 0},
        {"Name", 113, "LLL", 0, nullptr, 0},
        {"Rate", 69, "RRR", 0, nullptr, 0},
        {"Mult", 57, "CCC", 0, nullptr, 0},
    }},
    {200, 18, 18, 18, 0x64, 2, 0, {
        {"Account", 85, "LLL", 0x80, nullptr, 0},
        {"Account Name", 92, "LLL", 0, nullptr, 0},
        {"Description", 113, "LLR", 0xC0, "Total:", 0},
        {"Net", 80, "RDD", 0xE0, "0.00", 0},
        {"TC", 32, "CCL", 0x80, nullptr, 0},
        {"GST", 73, "RDD", 0xE0, "0.00", 0},
        {"Gross", 80, "RDD", 0xE0, "0.00", 0},
    }},
    {205, 18, 18, 0, 0xE4, 0, 0, {
        {"Period", 92, "LLL", 0, nullptr, 0},
        {"Qty", 83, "RDL", 0, nullptr, 0},
        {"Value", 83, "RDL", 0, nullptr, 0},
        {"Cost", 83, "RD ", 0, nullptr, 0},
        {"Margin", 83, "RD ", 0, nullptr, 0},
        {"Margin (%)", 83, "RD ", 0, nullptr, 0},
    }},
    {207, 18, 18, 0, 0xE4, 0, 0, {
        {"Period", 92, "LLL", 0, nullptr, 0},
        {"Qty", 83, "RDL", 0, nullptr, 0},
        {"Cost $", 83, "RD ", 0, nullptr, 0},
    }},
    {198, 18, 18, 54, 0x60, 2, 0, {
        {"Item", 85, "LLL", 0x80, nullptr, 16},
        {"Qty", 40, "RRL", 0x80, nullptr, 15},
        {"Description", 113, "LLL", 0x80, nullptr, 14},
        {"Unit Price", 69, "RDD", 0x80, nullptr, 0},
        {"per", 34, "LLL", 0, nullptr, 21},
        {"Disc.%", 46, "RDD", 0xC0, "Subtot:;GST:;Total:", 22},
        {"Extension", 80, "RDD", 0xE0, "0.00;0.00;0.00", 12},
        {"TC", 32, "CCL", 0x80, nullptr, 9},
    }},
    {209, 18, 18, 19, 0x60, 2, 0, {
        {"Item", 85, "LLL", 0x80, nullptr, 0},
        {"Qty", 40, "RRL", 0x80, nullptr, 0},
        {"Description", 113, "LLL", 0x80, nullptr, 0},
        {"Unit Price", 69, "RDD", 0x80, nullptr, 0},
        {"per", 34, "LLL", 0, nullptr, 0},
        {"Disc.%", 46, "RDD", 0xC0, "Total:", 0},
        {"Extension", 80, "RDD", 0xE0, "0.00", 0},
        {nullptr, 0, "CCL", 0, nullptr, 0},
    }},
    {202, 18, 18, 0, 0xE4, 0, 0, {
        {"Period", 92, "LLL", 0, nullptr, 0},
        {"Opening", 106, "LDL", 0, nullptr, 0},
        {"This Period", 106, "LDL", 0, nullptr, 0},
        {"Closing", 106, "LDL", 0, nullptr, 0},
        {nullptr, 2, "LLL", 0, nullptr, 0},
        {"Budget", 92, "LDL", 0, nullptr, 0},
        {"Annual Budget", 92, "LDL", 0, nullptr, 0},
        {"Amt Left", 92, "RDL", 0, nullptr, 0},
    }},
    {150, 18, 18, 0, 0x60, 2, 0, {
        {"Variable Name", 114, "LL ", 0x80, nullptr, 0},
        {"Value", 113, "LL ", 0, nullptr, 0},
    }},
    {206, 18, 18, 18, 0x64, 2, 0, {
        {"Invoice", 69, "LLL", 0, nullptr, 0},
        {"Code", 0, "LLL", 0, nullptr, 0},
        {"Description", 114, "LLL", 0, nullptr, 0},
        {"Date", 69, "LLL", 0, nullptr, 0},
        {"Gross", 80, "RDD", 0x60, "0.00", 0},
        {"Outstanding", 80, "RDD", 0x60, "0.00", 0},
        {"Pay", 80, "RDD", 0xE0, "0.00", 0},
    }},
    {210, 18, 18, 18, 0x64, 2, 0, {
        {"Invoice", 69, "LLL", 0, nullptr, 0},
        {"Code", 0, "LLL", 0, nullptr, 0},
        {"Description", 114, "LLL", 0, nullptr, 0},
        {"Date", 69, "LLL", 0, nullptr, 0},
        {"Gross", 80, "RDD", 0x60, "0.00", 0},
        {nullptr, 0, "RDD", 0x60, nullptr, 0},
        {nullptr, 0, "RDD", 0x60, nullptr, 0},
        {nullptr, 0, "RDD", 0x60, nullptr, 0},
        {"This Payment", 80, "RDD", 0x60, "0.00", 0},
        {nullptr, 0, "LLL", 0, nullptr, 0},
    }},
    {214, 18, 18, 18, 0x64, 2, 0, {
        {"Invoice", 69, "LLL", 0, nullptr, 0},
        {"Code", 0, "LLL", 0, nullptr, 0},
        {"Description", 114, "LLL", 0, nullptr, 0},
        {"Inv Date", 69, "LLL", 0, nullptr, 0},
        {"Gross", 80, "RDD", 0x60, "0.00", 0},
        {"Discounted Amt", 80, "RDD", 0, nullptr, 0},
        {"Expires", 69, "LLL", 0, nullptr, 0},
        {"Outstanding", 80, "RDD", 0x60, "0.00", 0},
        {"Pay", 80, "RDD", 0xE0, "0.00", 0},
        {"W/O", 29, "CCC", 0, nullptr, 0},
        {"Disc", 28, "CCC", 0, nullptr, 0},
    }},
    {215, 18, 18, 18, 0x64, 2, 214, {}},
    {160, 18, 18, 19, 0x64, 2, 0, {
        {"Part Code", 80, "LL ", 0x80, nullptr, 0},
        {"Qty", 46, "LL ", 0x80, nullptr, 0},
        {"Part Name", 113, "LL ", 0, nullptr, 0},
        {"Memo", 90, "LL ", 0x80, nullptr, 0},
        {"Unit Cost", 57, "RRR", 0, "Total", 0},
        {"Cost", 57, "RRR", 0x60, "0.00", 0},
        {"Sell", 57, "RRR", 0x60, "0.00", 0},
    }},
    {194, 18, 18, 19, 0x60, 2, 0, {
        {"Code", 87, "LLL", 0x80, nullptr, 0},
        {nullptr, 0, "LLL", 0, nullptr, 0},
        {"Description", 114, "LLR", 0x80, nullptr, 0},
        {"Curr Unit Val", 80, "RDD", 0, nullptr, 0},
        {"New Unit Val", 80, "RDD", 0xC0, "Total Reval:", 0},
        {"Net Change", 80, "RDD", 0x60, "0.00", 0},
    }},
    {195, 18, 18, 19, 0x60, 2, 0, {
        {"Code", 87, "LLL", 0x80, nullptr, 0},
        {"Qty", 40, "RRL", 0x80, nullptr, 0},
        {"Description", 114, "LLR", 0xC0, nullptr, 0},
        {"Unit Value", 80, "RDR", 0, "Total:", 0},
        {"Extension", 80, "RDD", 0x60, "0.00", 0},
    }},
    {196, 18, 18, 19, 0x60, 2, 0, {
        {"Item Code", 86, "LLL", 0x80, nullptr, 0},
        {"Qty", 40, "RRL", 0x80, nullptr, 0},
        {"Description", 114, "LLR", 0xC0, nullptr, 0},
        {"Unit Value", 80, "RDR", 0, "Tot. transfer:", 0},
        {"Extension", 80, "RDD", 0x60, "0.00", 0},
    }},
    {211, 18, 18, 54, 0x60, 6, 0, {
        {"Item", 85, "LLL", 0x80, nullptr, 0},
        {"Qty", 40, "RRL", 0x80, nullptr, 0},
        {nullptr, 0, "RRL", 0, nullptr, 0},
        {nullptr, 0, "RRL", 0, nullptr, 0},
        {nullptr, 0, "RRL", 0, nullptr, 0},
        {nullptr, 0, "RRL", 0, nullptr, 0},
        {"Description", 113, "LLL", 0x80, nullptr, 0},
        {"Unit Price", 69, "RDR", 0x80, nullptr, 0},
        {"per", 34, "LLL", 0, nullptr, 0},
        {"Disc.%", 46, "RDD", 0xC0, "Subtot:;GST:;Total:", 0},
        {"Extension", 80, "RDR", 0xE0, "0.00;0.00;0.00", 0},
        {"TC", 32, "CCL", 0x80, nullptr, 0},
    }},
    {212, 18, 18, 54, 0x60, 6, 0, {
        {"Item", 85, "LLL", 0x80, nullptr, 0},
        {"Order", 40, "RRL", 0x80, nullptr, 0},
        {"Avail", 40, "RRL", 0, nullptr, 0},
        {"Ship", 40, "RRL", 0x80, nullptr, 0},
        {"B/O", 40, "RRL", 0, nullptr, 0},
        {"Done", 40, "RRL", 0, nullptr, 0},
        {"Description", 113, "LLL", 0x80, nullptr, 0},
        {"Unit Price", 69, "RDR", 0x80, nullptr, 0},
        {"per", 34, "LLL", 0, nullptr, 0},
        {"Disc.%", 46, "RDR", 0xC0, "Subtot:;GST:;Shipment Total:", 0},
        {"Extension", 80, "RDR", 0xE0, "0.00;0.00;0.00", 0},
        {"TC", 32, "CCL", 0x80, nullptr, 0},
    }},
    {213, 18, 18, 54, 0x60, 6, 0, {
        {"Item", 85, "LLL", 0x80, nullptr, 0},
        {"Order", 40, "RRL", 0x80, nullptr, 0},
        {nullptr, 0, "   ", 0, nullptr, 0},
        {"Receive", 40, "RRL", 0x80, nullptr, 0},
        {"B/O", 40, "RRL", 0, nullptr, 0},
        {"Done", 40, "RRL", 0, nullptr, 0},
        {"Description", 113, "LLL", 0x80, nullptr, 0},
        {"Unit Price", 69, "RDD", 0x80, nullptr, 0},
        {"per", 34, "LLL", 0, nullptr, 0},
        {"Disc.%", 46, "RDD", 0xC0, "Subtot:;GST:;Total:", 0},
        {"Extension", 80, "RDR", 0xE0, "0.00;0.00;0.00", 0},
        {"TC", 32, "CCL", 0x80, nullptr, 0},
    }},
};
// clang-format on

// The sets the catalogue names without columns, in its order, with table and label.
struct AuthoredSet {
  uint16_t id;
  const char* table;
  // Null where the set has no label, and then the compiled label must be null as well.
  const char* label;
};
// Only number, table and label are expected here; the columns are not written down, so the tests
// check them by rule instead: at least one column, a stretch index below the count, and fields
// that exist. The order matters, since these numbers must follow those of kPartSets in exactly
// this sequence.
const AuthoredSet kAuthoredSets[] = {
    {7878, "Contacts", nullptr}, {3420, "Inventory", nullptr}, {3421, "Inventory", nullptr},
    {523, "BankRecs", nullptr}, {803, "Name", nullptr}, {954, "Product", nullptr},
    {960, "General", "Category choices"}, {962, "Transaction", "Banking"}, {972, "Job", nullptr},
    {978, "Transaction", nullptr}, {983, "Name", nullptr}, {985, "Message", nullptr},
    {986, "Message", "Messages of the day"}, {1492, "Message", nullptr},
    {1006, "Transaction", "Sales"}, {1007, "Transaction", "Select transactions"},
    {799, "TaxRate", nullptr}, {963, "Product", "Product Sales Enquiry"},
    {979, "Detail", "Bank reconciliation"}, {984, "Detail", "Enquiry Movements"},
    {1011, "Transaction", "Select for Adjustment"}, {1210, "Transaction", "Transaction History for Name"},
    {1979, "Detail", "Bank Rec Statement"}, {971, "Transaction", "Deposits with Dates"},
    {981, "Transaction", "Deposits"}, {966, "Name", "Aged Debtors"}, {980, "Transaction", "Cheques"},
    {987, "Department", nullptr}, {992, "Link", nullptr}, {993, "Link", nullptr},
    {1009, "Name", "Creditor to Refund"}, {1010, "Name", "Debtor to Refund"},
    {976, "Transaction", "Payments History"}, {30000, "Transaction", "Overpayments"},
    {1012, "Transaction", "Contra"}, {1008, "Transaction", "Mark for Payment"},
    {975, "Transaction", "Return cheque to debtor"}, {988, "Department", "Transfer"},
    {989, "Department", "Add to Group"}, {14096, "Login", nullptr}, {959, "JobSheet", "Job Billing"},
    {970, "JobSheet", nullptr}, {1971, "JobSheet", "Entries for Job"}, {2223, "OffLedger", nullptr},
    {964, "Transaction", "Pending Stock Movements"}, {950, "Product", nullptr},
    {700, "Transaction", "On Order"}, {2222, "OffLedger", "Currencies"},
};
// Numbers only. They fix which lists follow the catalogue's and in what order; of their contents,
// only the stretch index and the column widths are checked, by the last test.
const uint16_t kAuthoredLists[] = {130, 310, 203, 235, 236, 234, 555, 401, 204,
                                   135, 1203, 216, 31131, 556, 557, 558, 559, 560, 136, 217};

// The sets whose columns show another table than the one they are compatible by.
const std::map<uint16_t, const char*> kFieldTables = {
    {129, "Account"}, {978, "Name"}, {975, "Detail"}, {971, "Detail"}, {981, "Detail"}, {980, "Detail"}};

// Turns a table's name into its number in the schema. The name goes through a Pascal string first,
// because that is the form FindFileNum is given.
int16_t TableNumber(const char* name) {
  Str255 p;
  StdToP(name, p);
  return FindFileNum(p);
}

std::string Text(const char* text) { return text ? text : "<none>"; }

// Finds a compiled set by walking the table up to its end entry. The first match wins, so a second
// set with the same number would never be reached from here. The result is null when there is
// none, and it points into the compiled table itself, which lets callers compare column arrays by
// address.
const _tColsDecl* CompiledSet(uint16_t id) {
  for (const _tColsDecl* set = COLS_Resources; set->id != 0; ++set)
    if (set->id == id) return set;
  return nullptr;
}

// Checks the table as a sequence of numbers, while the tests below look at the contents set by
// set. Because whole vectors are compared, a missing, doubled, extra or misplaced set fails here
// even if each set is right in itself.
TEST(ColumnTables, SetsAreTheCataloguesRowsThenTheAuthoredOnesInOrderEndedByTheEndEntry) {
  std::vector<uint16_t> expected;
  for (const PartSet& row : kPartSets) expected.push_back(row.id);
  for (const AuthoredSet& row : kAuthoredSets) expected.push_back(row.id);
  // Guards the transcription before it is used as the measure: 51 catalogue rows and 48 authored
  // ones make 99. Adding or removing a set means changing this number along with the rows.
  ASSERT_EQ(expected.size(), 99u);
  std::vector<uint16_t> compiled;
  // Declared outside the loop because it is needed afterwards: when the loop ends, it points at
  // the end entry, which the checks below examine.
  const _tColsDecl* set = COLS_Resources;
  for (; set->id != 0; ++set) compiled.push_back(set->id);
  EXPECT_EQ(compiled, expected);
  EXPECT_EQ(COLS_Resources[0].id, 4002) << "the first row is searched first";
  EXPECT_EQ(set->count, 0);
  EXPECT_EQ(set->flags, 0);
  EXPECT_EQ(set->stretch, 0);
  // The end entry names no table, so it has the highest 16-bit value here rather than 0, which
  // would be a usable table index.
  EXPECT_EQ(set->table, 0xFFFF);
  EXPECT_EQ(set->columns, nullptr);
  // Also exercises the failing search: the walk has to pass all the sets and stop at the end
  // entry.
  EXPECT_EQ(CompiledSet(952), nullptr) << "set 952 has no row";
}

// Goes from the transcription to the compiled table, so it proves that each row is present and
// equal. Sets beyond these rows would not be noticed here; the sequence test above catches them.
TEST(ColumnTables, EveryCatalogueSetIsCompiledVerbatim) {
  for (const PartSet& row : kPartSets) {
    // Adds the set's number to each failure message inside the loop body, since the checks
    // themselves do not name the row.
    SCOPED_TRACE(row.id);
    const _tColsDecl* set = CompiledSet(row.id);
    // An ASSERT leaves the whole test and not just this row, so the rows behind a missing set are
    // not examined in that run.
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->table, TableNumber(row.table));
    EXPECT_EQ(set->flags, row.flags);
    EXPECT_EQ(set->stretch, row.stretch);
    EXPECT_EQ(Text(set->label), Text(row.label));
    // Sharing is checked by address, not by equal contents: two separate arrays with the same
    // columns would fail. Set 957, for example, must point to the array of set 956, whose columns
    // are compared when its own row comes up. For a target from kAuthoredSets, such as 1011 for
    // 1494, there are no transcribed columns to compare, so the address is all that can be tested.
    if (row.sameAs) {
      const _tColsDecl* same = CompiledSet(row.sameAs);
      ASSERT_NE(same, nullptr);
      EXPECT_EQ(set->count, same->count);
      EXPECT_EQ(set->columns, same->columns) << "the same column array as set " << row.sameAs;
      // The row's own column vector is empty, so going on would compare the count of the shared
      // array with 0 and fail.
      continue;
    }
    // The rules list shows a rule's accounts, share, name and priority beside its match.
    if (row.id == 1493) continue;
    const std::vector<PartSetColumn>& columns = row.columns;
    // Must stop the test on a mismatch, because the loop below runs by the expected count and
    // would otherwise read past the end of a shorter compiled array.
    ASSERT_EQ(set->count, int16_t(columns.size()));
    for (size_t i = 0; i < columns.size(); ++i) {
      // Nested in the trace of the set, so a failure shows both the column's index and the set's
      // number.
      SCOPED_TRACE(i);
      const _tColsColumnDecl& c = set->columns[i];
      EXPECT_EQ(Text(c.title), Text(columns[i].title));
      EXPECT_EQ(c.field, columns[i].field);
      EXPECT_EQ(Text(c.calculation), Text(columns[i].calculation));
      EXPECT_EQ(c.width, columns[i].width);
      EXPECT_EQ(c.align, columns[i].align);
    }
  }
}

// Has two parts: first the authored sets' declarations, then a pass over the entire compiled
// table, which also covers catalogue sets and those that share columns.
TEST(ColumnTables, AuthoredSetsShowFieldsThatExistOfTheirTable) {
  for (const AuthoredSet& row : kAuthoredSets) {
    SCOPED_TRACE(row.id);
    const _tColsDecl* set = CompiledSet(row.id);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->table, TableNumber(row.table));
    EXPECT_EQ(Text(set->label), Text(row.label));
    EXPECT_GT(set->count, 0);
    // Strictly below, because the index counts from zero: with three columns, 2 is the last one
    // that exists.
    EXPECT_LT(set->stretch, set->count);
  }
  // Every set's fields, authored or not, name fields of the table its columns show.
  for (const _tColsDecl* set = COLS_Resources; set->id != 0; ++set) {
    // The table a set is declared with is not always the one its fields belong to. Set 129 is
    // declared for Transaction but shows accounts, so its field 8, "Description", has to be
    // checked against Account.
    auto other = kFieldTables.find(set->id);
    // The cast makes the number signed, so that 0xFFFF, the value the end entry uses, turns into
    // -1 and is caught by the check below.
    int16_t table = other != kFieldTables.end() ? TableNumber(other->second) : int16_t(set->table);
    // The number is used as an index into the schema's tables next, so a negative one has to end
    // the test here.
    ASSERT_GE(table, 0);
    for (int16_t i = 0; i < set->count; ++i) {
      int16_t field = set->columns[i].field;
      // Negative values such as -1 or -128 are no index into the table's fields, so the schema has
      // nothing to compare them with.
      if (field < 0) continue;
      // Field numbers count from zero, so the table's field count is already one too many.
      EXPECT_LT(field, gSchema8.tables[table].fieldCount) << "set " << set->id << " column " << i;
      // Existing is not enough: a field that the schema marks as secret must not be shown by any
      // set, whether authored or from the catalogue.
      EXPECT_FALSE(IsSecretField(gSchema8.tables[table].fields[field])) << "set " << set->id;
    }
  }
  // Keeps the exceptions in kFieldTables honest: they change only the table used for the field
  // check above. Had such a set been declared for the table it shows, that check would still pass,
  // and only this one would fail.
  for (const auto& [id, table] : kFieldTables)
    EXPECT_EQ(CompiledSet(id)->table, kTransactionFile) << "set " << id << " stays compatible by Transaction";
}

// Pins down two authored sets more closely, since their columns are not transcribed and the
// general rules would accept many other layouts.
TEST(ColumnTables, ProductSet950HasEightColumnsTwoCalculatedAndLoginNeverShowsThePassword) {
  const _tColsDecl* products = CompiledSet(950);
  ASSERT_NE(products, nullptr);
  // Stops the test on a mismatch, as the loop and the expected number of calculated columns below
  // are meant for this layout of eight.
  ASSERT_EQ(products->count, 8);
  int calculated = 0;
  for (int16_t i = 0; i < products->count; ++i) {
    if (products->columns[i].field != kCalculatedField) continue;
    ++calculated;
    // A calculated column has no stored field to show, so it needs its formula text.
    ASSERT_NE(products->columns[i].calculation, nullptr);
  }
  EXPECT_EQ(calculated, 2);
  const _tColsDecl* logins = CompiledSet(14096);
  ASSERT_NE(logins, nullptr);
  Str255 password;
  StdToP("Password", password);
  // Looked up by name, so the test keeps working if fields are added before it in the Login table.
  int16_t passwordField = FindFieldNum(kLoginFile, password);
  // Needed to give the loop below a meaning: with a negative number it would no longer look for a
  // stored field, and could pass without testing anything about the password.
  ASSERT_GE(passwordField, 0);
  for (int16_t i = 0; i < logins->count; ++i) EXPECT_NE(logins->columns[i].field, passwordField);
}

// The counterpart of CompiledSet for lists, with the same rules: first match, null when absent.
// Lists and sets are numbered independently, and 129, 400 and 999 exist in both tables, so a
// number must be looked up with the function for its own kind.
const _tColDecl* CompiledList(uint16_t id) {
  for (const _tColDecl* list = COL_Resources; list->id != 0; ++list)
    if (list->id == id) return list;
  return nullptr;
}

// Finds the transcribed row, not the compiled list, for a row that takes its columns from another.
const PartList& PartListNumbered(uint16_t id) {
  for (const PartList& row : kPartLists)
    if (row.id == id) return row;
  // Static, so that the reference returned stays valid after the function ends. It has no columns,
  // so a sameAs that names no row leads to an expected count of 0, which fails against a compiled
  // list that has columns.
  static PartList none{};
  return none;
}

TEST(ColumnTables, ListsAreTheCataloguesRowsThenTheAuthoredOnesEndedByTheEndEntry) {
  std::vector<uint16_t> expected;
  for (const PartList& row : kPartLists) expected.push_back(row.id);
  for (uint16_t id : kAuthoredLists) expected.push_back(id);
  // 27 catalogue rows and 20 authored numbers; as with the sets, the sum has to be changed
  // together with the rows.
  ASSERT_EQ(expected.size(), 47u);
  std::vector<uint16_t> compiled;
  // Kept after the loop, when it points at the end entry whose count and columns are checked last.
  const _tColDecl* list = COL_Resources;
  for (; list->id != 0; ++list) compiled.push_back(list->id);
  EXPECT_EQ(compiled, expected);
  EXPECT_EQ(list->count, 0);
  EXPECT_EQ(list->columns, nullptr);
}

// Compares each list with its row. Unlike the test for sets, it goes through the columns of a list
// that shares them as well, because the row it refers to is always transcribed.
TEST(ColumnTables, EveryCatalogueListIsCompiledVerbatim) {
  for (const PartList& row : kPartLists) {
    SCOPED_TRACE(row.id);
    const _tColDecl* list = CompiledList(row.id);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->headerHeight, row.header);
    EXPECT_EQ(list->lineHeight, row.line);
    EXPECT_EQ(list->footerHeight, row.footer);
    EXPECT_EQ(list->flags, row.flags);
    // List 150 declares stretch column 2 of its two columns, which would stop every load:
    // it is compiled with none.
    EXPECT_EQ(list->stretch, row.id == 150 ? -1 : row.stretch);
    // Picks the columns to expect without copying them. For list 215 these are the eleven columns
    // of the row for 214; for a list with sameAs 0 they are its own.
    const std::vector<PartListColumn>& columns = row.sameAs ? PartListNumbered(row.sameAs).columns : row.columns;
    // Ends the test on a mismatch, since the loop below indexes the compiled array by the expected
    // count.
    ASSERT_EQ(list->count, int16_t(columns.size()));
    // Equal contents would not be enough: list 215 must point to the same array as list 214, so
    // that both change together.
    if (row.sameAs) EXPECT_EQ(list->columns, CompiledList(row.sameAs)->columns);
    for (size_t i = 0; i < columns.size(); ++i) {
      SCOPED_TRACE(i);
      const _tColColumnDecl& c = list->columns[i];
      EXPECT_EQ(Text(c.title), Text(columns[i].title));
      EXPECT_EQ(c.width, columns[i].width);
      // Joins the three compiled letters into one string in the order heading, cells, footer. For
      // "LLR", the "Description" column of list 128, the heading and cells have 'L' and the
      // footer, with its "Total:", has 'R'.
      EXPECT_EQ(std::string({c.headAlign, c.cellAlign, c.footAlign}), columns[i].align);
      EXPECT_EQ(c.flags, columns[i].flags);
      EXPECT_EQ(Text(c.footer), Text(columns[i].footer));
      EXPECT_EQ(c.field, columns[i].field);
    }
  }
  // States the empty list in plain numbers, apart from the transcription: it must be present in
  // the table with no columns, which is different from being absent, and must have no stretch
  // column.
  const _tColDecl* empty = CompiledList(999);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->count, 0);
  EXPECT_EQ(empty->stretch, -1);
}

// Covers the authored lists too, whose contents are not compared anywhere else. The value -1
// passes with any count, even the 0 of list 999, while 2 in a list of two columns fails, as its
// last index is 1.
TEST(ColumnTables, EveryListsStretchColumnIsBelowItsCount) {
  for (const _tColDecl* list = COL_Resources; list->id != 0; ++list) {
    EXPECT_LT(list->stretch, list->count) << "list " << list->id;
    // Zero is accepted, because columns that only hold a place have that width.
    for (int16_t i = 0; i < list->count; ++i) EXPECT_GE(list->columns[i].width, 0);
  }
}

}  // namespace
