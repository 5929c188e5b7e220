// The toolbar layouts and tool menus, as data: each layout id names its tools in order;
// layouts that list the same tools share one declaration. The tool menus are the pop-up
// tools' menus, numbered from 0, one ";"-separated text and the command of each item.
#include <algorithm>
#include <initializer_list>

#include "lists/toolbar/toolbar.h"

namespace {

struct Layout {
  std::initializer_list<int16_t> ids;
  std::initializer_list<tToolDecl> tools;
};

const Layout kLayouts[] = {
    {{4002}, {{2073, 5018, "Depreciate"}}},
    {{4001}, {{2016, 5005, "Labels"}, {2071, 5018, "Revalue"}, {2072, 5018, "Dispose"}}},
    {{80, 129},
     {{3008, 5000, "New"}, {3009, 5001, "Modify"}, {3011, 5020, "Duplicate"}, {3010, 5002, "Delete"},
      {9, 5005, "Print"}}},
    {{96},
     {{3008, 5000, "New"}, {3009, 5001, "Modify"}, {3011, 5020, "Duplicate"}, {9, 5005, "Print"},
      {2015, 5017, "Cancel"}, {3023, 5016, "Sum"}}},
    {{998}, {{12500, 5006, "Enquiry"}}},
    {{953, 991}, {{3008, 5000, "New"}, {3007, 5003, "Find"}, {3099, 5052, "Find All"}, {9, 5005, "Print"}}},
    {{2000}, {{8, 5034, "Page Setup"}, {9, 5005, "Print"}, {3098, 5011, "Related"}, {3023, 5016, "Sum"}}},
    {{2001}, {{8, 5034, "Page Setup"}, {9, 5005, "Print"}, {19, 7000, "Copy"}}},
    {{2002}, {{8, 5034, "Page Setup"}, {9, 5005, "Print"}}},
    {{1493},
     {{3008, 5000, "New"}, {3009, 5001, "Modify"}, {3011, 5020, "Duplicate"}, {3010, 5002, "Delete"},
      {3007, 5003, "Find"}, {3099, 5052, "Find All"}, {9, 5005, "Print"}}},
    {{1996}, {{3008, 5000, "New"}, {3009, 5001, "Modify"}, {3011, 5020, "Duplicate"}, {3010, 5002, "Delete"}}},
    {{961, 982, 1982, 969, 973, 990}, {{3008, 5000, "New"}, {3007, 5003, "Find"}, {3099, 5052, "Find All"}}},
    {{6000},
     {{9, 5005, "Print"}, {83065, 6005, "PDF"}, {83066, 6006, "Email"}, {83061, 6001, "Zoom Out"},
      {83062, 6000, "Fit"}, {83060, 6002, "Zoom In"}, {83064, 6003, "Own Window"}, {83063, 6004, "Refresh"}}},
    {{2005},
     {{3010, 5002, "Delete Split"}, {3077, 5038, "Apply Rule"}, {3078, 5000, "New Rule..."},
      {12577, 5048, "Edit Rules..."}}},
    {{3000},
     {{3015, 10102, "PurchaseInvoice:9"}, {3014, 5018, "Reverse"}, {3053, 5060, "Info"},
      {3015, 5051, "Fields:10"}, {6950, 8000, "Add Note"}}},
    {{956}, {{12531, 5006, "Sales"}}},
    {{957}, {{12531, 5006, "Purchases"}}},
    {{126},
     {{3008, 5000, "New"}, {3009, 5001, "Modify"}, {3011, 5020, "Duplicate"}, {3010, 5002, "Delete"},
      {3007, 5003, "Find"}, {3099, 5052, "Find All"}, {9, 5005, "List"}, {3098, 5011, "Related"}}},
    {{127},
     {{3008, 5000, "New"}, {3009, 5001, "Modify"}, {3011, 5020, "Duplicate"}, {3010, 5002, "Delete"},
      {3007, 5003, "Find"}, {3099, 5052, "Find All"}, {9, 5005, "List"}}},
    {{955}, {{5899, 5005, "Details"}, {3023, 5016, "Sum"}, {2016, 5005, "Receipt"}, {2015, 5017, "Cancel"}}},
    {{999}, {{5899, 5005, "Details"}, {3023, 5016, "Sum"}, {2015, 5017, "Cancel"}}},
    {{1494}, {{5899, 5005, "Details"}, {2009, 5012, "Post"}}},
    {{1095, 1002, 1005, 1019}, {{5899, 5005, "Details"}}},
    {{977}, {{9, 5005, "List"}, {3099, 5052, "Find All"}}},
    {{965}, {{12530, 5006, "Sales"}}},
    {{967}, {{12531, 5006, "Purchases"}, {12516, 5006, "Pay Hist"}, {13302, 5018, "Adjust:3"}}},
    {{968},
     {{12531, 5006, "Sales"}, {2017, 5005, "Stmts"}, {2018, 5033, "Age"}, {12516, 5006, "Pay Hist"},
      {13301, 5018, "Adjust:2"}}},
    {{974},
     {{12530, 5006, "Sales"}, {12532, 5006, "Stock"}, {2030, 5007, "Build"}, {2033, 5032, "Reorder"}}},
    {{1000, 1001, 1003}, {{5899, 5005, "Details"}, {3023, 5016, "Sum"}, {2015, 5018, "Adjust:1"}}},
    {{1004},
     {{5899, 5005, "Details"}, {2016, 5005, "Invoice"}, {3023, 5016, "Sum"}, {2015, 5018, "Adjust:1"}}},
    {{1015}, {{5899, 5005, "Details"}, {2009, 205, "Process"}, {2016, 5005, "Quote"}, {3023, 5016, "Sum"}}},
    {{1016}, {{5899, 5005, "Details"}, {2016, 5005, "P/O"}, {3023, 5016, "Sum"}}},
    {{128},
     {{3008, 5000, "New"}, {3009, 5001, "Modify"}, {3011, 5020, "Duplicate"}, {3010, 5002, "Delete"},
      {1001, 5004, "Export"}, {9, 5005, "List"}, {3098, 5011, "Related"}}},
    {{3001}, {{3007, 5003, "Find"}, {3099, 5052, "Find All"}, {9, 5005, "List"}, {5899, 5005, "Details"}}},
    {{1017},
     {{5899, 5005, "Details"}, {2009, 205, "Ship"}, {2033, 5032, "Reorder"}, {2016, 5005, "Order"},
      {3023, 5016, "Sum"}}},
    {{1018}, {{5899, 5005, "Details"}, {2009, 205, "Ship"}, {2016, 5005, "Order"}, {3023, 5016, "Sum"}}},
    {{801, 802},
     {{8, 5034, "Page Setup"}, {9, 5005, "List"}, {3007, 5003, "Find"}, {3099, 5052, "Find All"},
      {3098, 5011, "Related"}}},
    {{99},
     {{30602, 5013, "Fill Down"}, {30601, 5014, "Fill Right"}, {30603, 5015, "Distribute"},
      {3023, 5016, "Sum"}, {3007, 5003, "Find"}}},
    {{81},
     {{83061, 6001, "Zoom Out"}, {83060, 6002, "Zoom In"}, {13099, 5035, "Type Style"},
      {8, 5034, "Page Setup"}, {13002, 5024, "Options…"}, {201, 5025, "Layout…"}, {3007, 5003, "Find"},
      {202, 5080, "Show:11"}, {0, 5050, nullptr}, {9, 5005, "Test…"}}},
    {{100},
     {{30702, 5022, "Append"}, {3010, 5002, "Remove Column"}, {30704, 5024, "Settings…"},
      {30705, 5027, "Set Help…"}, {8, 5034, "Page Setup"}, {30706, 5025, "Margins…"}, {0, 5050, nullptr},
      {9, 5005, "Do Analysis..."}}},
};

struct Menu {
  const char* text;
  std::initializer_list<int32_t> commands;
};

const Menu kToolMenus[] = {
    {"Aged Receivables;(-;Index To Reports", {-1, 0, 12600}},
    {"Cancel;Write Off;Contra", {2015, 13304, 13303}},
    {"Return Cheque to Debtor", {13301}},
    {"Receive Cheque from Creditor", {13302}},
    {"Aged Payables;(-;Index To Reports", {-1, 0, 12600}},
    {"Product List;Product Price List;Reorder List;Stock Valuation Report;Stocktake List;(-;Index To Reports",
     {-1, -1, -1, -1, -1, 0, 12600}},
    {"Customer List;Address List;(-;Index To Reports", {-1, -1, 0, 12600}},
    {"Supplier List;Address List;(-;Index To Reports", {-1, -1, 0, 12600}},
    {"A Budgets;B Budgets", {30604, 30605}},
    {"Payment;Receipt;Creditor Invoice;Debtor Invoice;Journal", {5900, 5901, 5902, 5903, 5904}},
    {"Simple [no extra fields];Show Analysis Fields;Show Some User Fields;Show All User Fields",
     {316874, 316875, 316876, 316877}},
    {"Show Formulas;Show Baselines;Show Invisibles;Show Conditional Invisibles;(-;Show Object Numbers;(-;Show "
     "Guides",
     {13006, 13007, 13008, 13009, 0, 13010, 0, 13001}},
};

}  // namespace

std::vector<tToolDecl> ToolbarLayout(int16_t id) {
  for (const Layout& layout : kLayouts)
    if (std::find(layout.ids.begin(), layout.ids.end(), id) != layout.ids.end()) return layout.tools;
  return {};
}

bool ToolMenu(int16_t n, std::string* text, std::vector<int32_t>* commands) {
  if (n < 0 || size_t(n) >= std::size(kToolMenus)) return false;
  *text = kToolMenus[n].text;
  *commands = kToolMenus[n].commands;
  return true;
}
