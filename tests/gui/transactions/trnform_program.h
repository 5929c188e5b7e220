// The entry window driven in the real program over the sample company: the transactions
// list's sidebar, New and rows, the entry window found by its title, keys typed into it,
// cells and fields read back through Select All, Copy and the clipboard, closing with
// "Don't Save", and the document read or changed without windows before and after.
#pragma once

#include <gdk/gdk.h>
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "app/document/document.h"
#include "app/document/globals.h"
#include "app/document/sessionstate.h"
#include "database/fssearch.h"
#include "database/selection.h"
#include "database/session.h"
#include "foundation/core/alerts.h"
#include "foundation/text/pstring.h"
#include "gui/transactions/transactions_program.h"
#include "posting/bookgenerator.h"
#include "model/transactions/detail.h"
#include "model/ledgers/periods.h"
#include "model/records/subfile.h"
#include "model/transactions/transaction.h"
#include "schema/schema.h"

namespace qs_program {
namespace trnform_program {

// The transactions list: its sidebar's rows (By Type: Payments, ..., Sales Invoices; By
// Status: Unposted), its rows and its toolbar's New tool.
constexpr int kSidebarX = 90, kSidebarTop = 64, kSidebarRow = 16;
constexpr int kPaymentsRow = 1, kReceiptsRow = 2, kPurchaseInvoicesRow = 3, kSalesInvoicesRow = 4, kJournalsRow = 5,
              kUnpostedRow = 7;
constexpr int kListX = 420, kFirstRowY = 87, kRowHeight = 15;
constexpr int kNewToolX = 234, kNewToolY = 30;
// The sample's payments, sales invoices and unposted transactions.
constexpr int kPayments = 5, kReceipts = 5, kPurchaseInvoices = 7, kSalesInvoices = 11, kJournals = 2, kUnposted = 6;
// Unposted rows in the sample: purchase 506, quote Q101, order SO201, invoice 1010, ...
constexpr int kOrderRow = 2, kInvoiceRow = 3;
// The entry window (form 20745): its description field (item 17), the By Item tab, and the
// grid's first cell and lines; a dark rule runs below the last line.
constexpr int kDescriptionX = 200, kDescriptionY = 140;
// The reference field (item 8) and the name field (item 7).
constexpr int kReferenceX = 559, kReferenceY = 61;
constexpr int kNameX = 164, kNameY = 61;
constexpr int kByItemTabX = 147, kTabsY = 245;
constexpr int kFirstCellX = 55, kFirstLineY = 284, kLineHeight = 18;
constexpr int kRuleLeft = 250, kRuleRight = 480;

// The entry window is titled by the transaction it shows, marked "*" while it holds changes
// (a new one from the start).
constexpr char kEntryWindow[] =
    "^\\*?(Payment|Receipt|Purchase Invoice|Sales Invoice|Journal|Quote|Sales Order|Purchase Order|Payment Reversal|"
    "Receipt Reversal|Creditor’s Credit Note|Debtor’s Credit Note|Sales Order \\(Return\\)|"
    "Purchase Order \\(Return\\)|Stock [A-Za-z ]+ Journal)$";

class TrnFormProgram : public TransactionsProgram {
 protected:
  // The titles of the program's windows on the screen, one a line, for a failure to say
  // what was there instead of the window looked for.
  static std::string ShownTitles() {
    std::string titles;
    for (const std::string& window : Lines(SearchWindows({"--onlyvisible", "--class", "^quillstack$"}))) {
      std::string property;
      RunProgram({"xprop", "-id", window, "_NET_WM_NAME", "WM_NAME"}, &property);
      titles += window + ": " + property;
    }
    return titles.empty() ? "no window of the program is shown\n" : titles;
  }
  // The entry window once it is on the screen; a failure lists the windows there are.
  std::string EntryWindow(Program& program) {
    const std::string entry = WindowOf(program, kEntryWindow);
    if (entry.empty()) ADD_FAILURE() << "no entry window; the windows shown:\n" << ShownTitles();
    return entry;
  }
  // The program's entry window by the title it shows (_NET_WM_NAME), or empty: a title
  // outside Latin-1, as a credit note's "’", leaves the window without the WM_NAME that a
  // search by name reads.
  static std::string EntryWindowByTitle(Program& program, const std::vector<std::string>& others,
                                        double seconds = kLoadedSeconds) {
    const std::regex titles(kEntryWindow);
    std::string entry;
    SpinUntil(
        [&] {
          for (const std::string& window : Lines(SearchWindows({"--onlyvisible", "--pid", program.Pid()}))) {
            if (std::find(others.begin(), others.end(), window) != others.end()) continue;
            int x = 0, y = 0, width = 0, height = 0;
            if (WindowGeometry(window, x, y, width, height) && std::regex_search(TitleOf(window), titles)) {
              entry = window;
              return true;
            }
          }
          g_usleep(100'000);
          return false;
        },
        seconds);
    return entry;
  }
  // The entry window opened by a double click on the row, or empty.
  std::string OpenRow(Program& program, const std::string& list, int row) {
    ClickContent(list, kListX, kFirstRowY + row * kRowHeight, nullptr, 2);
    return EntryWindow(program);
  }
  // The list's sidebar row clicked, once the list shows that many rows.
  static bool ShowTab(const std::string& list, int sidebarRow, int rows) {
    ClickContent(list, kSidebarX, kSidebarTop + sidebarRow * kSidebarRow + kSidebarRow / 2);
    return SpinUntil([&] { return RowsShown(list, kFirstRowY, rows + 1) == rows; }, kLoadedSeconds);
  }
  // The entry window that the list's New opens, once its grid is drawn, or empty. The
  // window opens over the list's toolbar, so New is never clicked twice.
  std::string NewFromList(Program& program, const std::string& list) {
    ClickContent(list, kNewToolX, kNewToolY);
    const std::string entry = EntryWindow(program);
    if (entry.empty()) {
      ScreenshotOf("trnform-new-missing", 0, 0, 1280, 800);
    } else if (!GridDrawn(entry)) {
      ShotOf(entry, "trnform-new-undrawn");
      ADD_FAILURE() << "the entry window's grid shows no line";
      return {};
    }
    return entry;
  }
  // Lists > Transactions from the navigator of that title (the sample's by default) with
  // the sidebar row clicked, once it shows its rows: the list, or empty.
  std::string ListOnTab(Program& program, int sidebarRow, int rows, const char* navigator = "^Dova Widgets$") {
    const std::string books = WindowOf(program, navigator);
    const std::string list = books.empty() ? std::string() : OpenTransactions(program, books);
    if (list.empty()) {
      ADD_FAILURE() << "Lists > Transactions opened no window";
      return {};
    }
    if (!ShowTab(list, sidebarRow, rows)) {
      ADD_FAILURE() << "the tab shows " << RowsShown(list, kFirstRowY, rows + 1) << " rows, not " << rows;
      return {};
    }
    return list;
  }
  // The list's tab, then New: the entry window, or empty.
  std::string NewOnTab(Program& program, int sidebarRow, int rows) {
    const std::string list = ListOnTab(program, sidebarRow, rows);
    return list.empty() ? std::string() : NewFromList(program, list);
  }
  // Lists > Transactions from the navigator, Sales Invoices (showing that many rows), New,
  // and the debtor's code typed and left with Tab: the entry window, or empty. Its reference
  // is read first when asked for.
  std::string NewInvoiceTo(Program& program, const char* navigator, int rows, const std::string& debtor,
                           std::string* reference) {
    const std::string list = ListOnTab(program, kSalesInvoicesRow, rows, navigator);
    if (list.empty()) return {};
    const std::string invoice = NewFromList(program, list);
    if (invoice.empty()) return {};
    if (reference) {
      ClickContent(invoice, kReferenceX, kReferenceY);
      *reference = CopiedCell(invoice);
    }
    ClickContent(invoice, kNameX, kNameY);
    RunProgram({"xdotool", "type", "--delay", "60", debtor});
    Keys(invoice, {"Tab"});
    return invoice;
  }
  // Whether the window's grid shows its lines ruled off, within the time a loaded machine
  // may take.
  static bool GridDrawn(const std::string& entry) {
    return SpinUntil([&] { return LinesEnd(entry) > 0; }, kLoadedSeconds);
  }
  // The number of lines above the grid's closing rule, 0 when none is seen.
  static int LinesEnd(const std::string& entry) {
    int x = 0, y = 0;
    if (!ContentOrigin(entry, x, y)) return 0;
    constexpr int kLines = 8, kTop = kFirstLineY - kLineHeight / 2;
    GdkPixbuf* shot = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), x + kRuleLeft, y + kTop,
                                                 kRuleRight - kRuleLeft, kLines * kLineHeight + 4);
    if (!shot) return 0;
    const int stride = gdk_pixbuf_get_rowstride(shot), channels = gdk_pixbuf_get_n_channels(shot);
    const int height = gdk_pixbuf_get_height(shot), width = gdk_pixbuf_get_width(shot);
    const guchar* base = gdk_pixbuf_get_pixels(shot);
    int lines = 0;
    for (int dy = 0; dy < height && lines == 0; ++dy) {
      int dark = 0;
      for (int dx = 0; dx < width; ++dx) {
        const guchar* p = base + dy * stride + dx * channels;
        dark += p[0] < 0x70 && p[1] < 0x70 && p[2] < 0x70;
      }
      // The rule sits on the bottom edge of the last line, crossed by the columns' borders.
      if (dark > width * 9 / 10 && dy > kLineHeight / 2) lines = (dy + kLineHeight / 2) / kLineHeight;
    }
    g_object_unref(shot);
    return lines;
  }
  // The window's title as the window system has it.
  static std::string TitleOf(const std::string& window) {
    std::string title;
    RunProgram({"xdotool", "getwindowname", window}, &title);
    while (!title.empty() && (title.back() == '\n' || title.back() == '\r')) title.pop_back();
    return title;
  }
  // The window's title once it reads the expected one (the changed mark comes with a later
  // update of the window), or the last one read when it never does.
  static std::string TitleBecomes(const std::string& window, const std::string& expected) {
    std::string title;
    SpinUntil([&] { return (title = TitleOf(window)) == expected; }, kLoadedSeconds);
    return title;
  }
  // Closes an untouched entry window with the keyboard; whether it went without asking.
  bool CloseUntouched(Program& program, const std::string& entry) {
    Keys(entry, {"ctrl+w"});
    return Gone(program, kEntryWindow);
  }
  // Keys (xdotool's names) typed into the window.
  static void Keys(const std::string& window, const std::vector<std::string>& keys) {
    std::vector<std::string> words = {"xdotool", "key", "--delay", "60"};
    words.insert(words.end(), keys.begin(), keys.end());
    RunProgram({"xdotool", "windowfocus", "--sync", window});
    RunProgram(words);
  }
  // Text typed into the cell being edited, in place of what it holds.
  static void TypeInCell(const std::string& window, const char* text) {
    Keys(window, {"ctrl+a"});
    RunProgram({"xdotool", "type", "--delay", "60", text});
  }
  // The text of the grid's cell being edited, through the cell editor's Select All and
  // Copy and the clipboard; "<nothing copied>" when no copy came.
  static std::string CopiedCell(const std::string& window) {
    static const char kNothing[] = "<nothing copied>";
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    gtk_clipboard_set_text(clipboard, kNothing, -1);
    Keys(window, {"ctrl+a", "ctrl+c"});
    std::string copied = kNothing;
    SpinUntil(
        [&] {
          gchar* text = gtk_clipboard_wait_for_text(clipboard);
          copied = text ? text : "";
          g_free(text);
          if (copied == kNothing) g_usleep(100'000);
          return copied != kNothing;
        },
        kLoadedSeconds);
    return copied;
  }
  // Closing the window asks; "Don't Save", the first of the question's three buttons along
  // its foot, closes it. A transaction that could not be saved as it stands (an invoice
  // without a name) is asked only whether to discard it: Return, its default, does.
  void CloseWithoutSaving(Program& program, const std::string& entry, const char* shot = nullptr,
                          bool onlyDiscard = false) {
    Keys(entry, {"ctrl+w"});
    std::string question = WaitForAlert(program);
    // A loaded machine can lose the key while the window is still being focused: once more.
    if (question.empty()) {
      Keys(entry, {"ctrl+w"});
      question = WaitForAlert(program);
    }
    ASSERT_FALSE(question.empty()) << "closing the changed window asked nothing";
    if (shot) ShotOf(question, shot);
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(WindowGeometry(question, x, y, width, height));
    RunProgram({"xdotool", "windowfocus", "--sync", question});
    if (onlyDiscard)
      Keys(question, {"Return"});
    else
      ClickScreen(x + width / 6, y + height - 16);
    EXPECT_TRUE(Gone(program, kEntryWindow)) << "Don't Save left the window open";
  }

  // Whether no alert of the program comes up within the seconds.
  bool NoAlert(Program& program, double seconds) {
    return !SpinUntil(
        [&] {
          if (!Alert(program).empty()) return true;
          g_usleep(100'000);
          return false;
        },
        seconds);
  }
  // What OK led to: empty once the entry window closed without a word; an alert is kept as
  // a picture under the name, for what it says, and answered.
  std::string AfterOK(Program& program, const char* shot) {
    std::string alert;
    const bool settled = SpinUntil(
        [&] {
          alert = Alert(program);
          if (!alert.empty()) return true;
          if (SearchWindows({"--all", "--onlyvisible", "--pid", program.Pid(), "--name", kEntryWindow}).empty())
            return true;
          g_usleep(100'000);
          return false;
        },
        kLoadedSeconds);
    if (!settled) return "the entry window stayed open";
    if (alert.empty()) return {};
    ShotOf(alert, shot);
    RunProgram({"xdotool", "windowfocus", "--sync", alert});
    RunProgram({"xdotool", "key", "Return"});
    return std::string("an alert came up: ") + shot + ".png";
  }
  // A new document made without windows and filled, then closed without a backup, before
  // the program starts on it.
  void MakeDocument(const std::string& file, const std::function<void()>& fill) {
    const bool wasNoGUI = gNoGUI;
    gNoGUI = true;
    ischema(gSchema8);
    InstallSessionHooks();
    if (CreateDocumentFile(file) != noErr) {
      ADD_FAILURE() << "the document was not made";
    } else {
      fill();
      const bool backupAuto = gGlobals.app.backupAuto;
      gGlobals.app.backupAuto = false;
      EXPECT_EQ(CloseOpenDocument(), noErr);
      gGlobals.app.backupAuto = backupAuto;
    }
    gNoGUI = wasNoGUI;
  }
  // The document opened without windows for a look at what it holds, then closed.
  void ReadStored(const std::string& file, const std::function<void()>& read) { OpenStored(file, read, false); }
  // A look at what the document holds between runs of the program: the look is taken on
  // a copy, as closing what was only read does not leave the file for the next run.
  void ReadStoredCopy(const std::function<void()>& read) {
    const std::string copy = home_ + "/Look " + std::to_string(++looks_) + ".quillstack";
    std::filesystem::copy_file(document_, copy);
    ReadStored(copy, read);
    std::filesystem::remove(copy);
  }
  int looks_ = 0;
  // The document opened without windows, changed and saved, before the program starts on it.
  void ChangeStored(const std::string& file, const std::function<void()>& change) { OpenStored(file, change, true); }
  void OpenStored(const std::string& file, const std::function<void()>& work, bool save) {
    const bool wasNoGUI = gNoGUI;
    gNoGUI = true;
    ischema(gSchema8);
    InstallSessionHooks();
    if (::OpenDocumentFile(file) != noErr) {
      ADD_FAILURE() << "the document did not open";
    } else {
      work();
      EXPECT_EQ(save ? CloseOpenDocument() : DiscardOpenDocument(), noErr);
    }
    gNoGUI = wasNoGUI;
  }
  // The invoice's description, gross and number of lines as the document holds them.
  struct Stored {
    std::string description;
    double gross = 0;
    int lines = -1;
  };
  Stored StoredInvoice(const std::string& file, const std::string& ref) {
    Stored stored;
    ReadStored(file, [&] {
      CSelection* selection = CSelection::New(kTransactionFile, "stored");
      auto* record = new CTransaction;
      record->IRecord(selection);
      selection->AllRecords();
      for (selection->FirstRecord(); !selection->EndSelection(); selection->NextRecord()) {
        record->Read();
        Str255 text;
        if (PToStd(record->ROurRef(text)) != ref) continue;
        stored.description = record->RLongFieldString(kTransDescription);
        stored.gross = record->RGross();
        auto* lines = new CSubFile;
        lines->ISubFile(CSelection::New(kDetailFile, "storedlines"), kDetailFile);
        lines->ReadSubRecords(selection->SequenceNumber());
        stored.lines = int(lines->GetNumItems());
        lines->DisposeAll();
        break;
      }
      record->Dispose();
      selection->Dispose();
    });
    return stored;
  }
  // How many transactions and detail lines the document holds, and the transactions' gross.
  struct Books {
    int transactions = -1;
    int lines = -1;
    double gross = 0;
  };
  Books StoredBooks(const std::string& file) {
    Books books;
    ReadStored(file, [&] {
      CSelection* selection = CSelection::New(kTransactionFile, "books");
      auto* record = new CTransaction;
      record->IRecord(selection);
      selection->AllRecords();
      books.transactions = int(selection->RecordsInSelection());
      for (selection->FirstRecord(); !selection->EndSelection(); selection->NextRecord()) {
        record->Read();
        books.gross += record->RGross();
      }
      record->Dispose();
      selection->Dispose();
      CSelection* lines = CSelection::New(kDetailFile, "bookslines");
      lines->AllRecords();
      books.lines = int(lines->RecordsInSelection());
      lines->Dispose();
    });
    return books;
  }
  // A copy of the document as the program starts on it, for what it holds before.
  Books BooksBefore() {
    const std::string copy = home_ + "/Before.quillstack";
    std::filesystem::copy_file(document_, copy);
    const Books before = StoredBooks(copy);
    EXPECT_GT(before.transactions, 0);
    EXPECT_GT(before.lines, 0);
    return before;
  }
  static void ExpectSameBooks(const Books& after, const Books& before) {
    EXPECT_EQ(after.transactions, before.transactions);
    EXPECT_EQ(after.lines, before.lines);
    EXPECT_NEAR(after.gross, before.gross, 0.005);
  }

  // A stretch of the window's content as its pixels (red, green, blue), to see it change.
  static std::vector<uint8_t> Pixels(const std::string& window, int left, int top, int right, int bottom) {
    int x = 0, y = 0;
    std::vector<uint8_t> pixels;
    if (!ContentOrigin(window, x, y)) return pixels;
    GdkPixbuf* shot =
        gdk_pixbuf_get_from_window(gdk_get_default_root_window(), x + left, y + top, right - left, bottom - top);
    if (!shot) return pixels;
    const int stride = gdk_pixbuf_get_rowstride(shot), channels = gdk_pixbuf_get_n_channels(shot);
    const guchar* base = gdk_pixbuf_get_pixels(shot);
    for (int row = 0; row < bottom - top; ++row)
      for (int column = 0; column < right - left; ++column)
        for (int c = 0; c < 3; ++c) pixels.push_back(base[row * stride + column * channels + c]);
    g_object_unref(shot);
    return pixels;
  }
  // Whether the stretch comes to look other than it did, in the time a loaded machine takes.
  static bool Changes(const std::string& window, const std::vector<uint8_t>& before, int left, int top, int right,
                      int bottom) {
    return SpinUntil([&] { return Pixels(window, left, top, right, bottom) != before; }, kLoadedSeconds);
  }
  // Whether a button's title in the stretch of a window without a menu bar is drawn dim:
  // its darkest ink is grey, not black.
  static bool TitleDim(const std::string& window, int left, int top, int width, int height) {
    int x = 0, y = 0, w = 0, h = 0;
    if (!WindowGeometry(window, x, y, w, h)) return false;
    GdkPixbuf* shot = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), x + left, y + top, width, height);
    if (!shot) return false;
    const int stride = gdk_pixbuf_get_rowstride(shot), channels = gdk_pixbuf_get_n_channels(shot);
    const guchar* base = gdk_pixbuf_get_pixels(shot);
    int darkest = 255;
    for (int row = 0; row < gdk_pixbuf_get_height(shot); ++row)
      for (int column = 0; column < gdk_pixbuf_get_width(shot); ++column)
        darkest = std::min<int>(darkest, base[row * stride + column * channels]);
    g_object_unref(shot);
    return darkest > 0x60;
  }
  // An item of a menu of the window's menu bar (its title's x, the item's middle from the
  // window's top): the window of that name it opens, or empty. With a name, a picture of the
  // open menu; with none opened, one of the screen.
  std::string WindowFromMenu(Program& program, const std::string& from, int titleX, int itemY,
                             const std::string& title, const char* shot, const char* noWindowShot) {
    int x = 0, y = 0, width = 0, height = 0;
    if (!WindowGeometry(from, x, y, width, height)) return {};
    std::string window;
    for (int attempt = 0; attempt < 4 && window.empty(); ++attempt) {
      RunProgram({"xdotool", "windowraise", from});
      RunProgram({"xdotool", "windowfocus", "--sync", from});
      ClickScreen(x + titleX, y + 12);
      if (!MenuComesUp(program)) continue;
      if (attempt == 0 && shot) ScreenshotOf(shot, x, y, 500, 560);
      ClickScreen(x + titleX + 40, y + itemY);
      window = WindowOf(program, title, 8);
      if (window.empty() && !MenuUp(program).empty()) RunProgram({"xdotool", "key", "Escape"});
    }
    if (window.empty()) ScreenshotOf(noWindowShot, 0, 0, 1280, 800);
    return window;
  }
  // How many pixels of the stretch are dark enough to be text.
  static int Ink(const std::string& window, int left, int top, int right, int bottom) {
    const std::vector<uint8_t> pixels = Pixels(window, left, top, right, bottom);
    int ink = 0;
    for (size_t at = 0; at + 2 < pixels.size(); at += 3)
      ink += pixels[at] < 0x70 && pixels[at + 1] < 0x70 && pixels[at + 2] < 0x70;
    return ink;
  }
};

}  // namespace trnform_program
}  // namespace qs_program
