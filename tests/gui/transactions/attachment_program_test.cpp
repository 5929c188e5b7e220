// A transaction's attachment in the real program over the sample company, as a user adds
// one: an image copied to the clipboard by another program, a click on the entry window's
// attachment well, which opens its menu, Escape and Ctrl+V; another image through the
// menu's Paste; OK. The last image is then a file of the document's pictures folder for
// transactions, and the reopened invoice's well shows that it has an attachment. Pictures
// of the menus and of the wells land in the build folder.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "gui/transactions/trnform_program.h"

namespace qs_program {
namespace trnform_program {
namespace {

// The attachment well (item 114, 28 points square) at the top right of the entry window.
constexpr int kWellLeft = 760, kWellTop = 8, kWellSize = 28;
// The entry window's OK button.
constexpr int kOKX = 755, kOKY = 536;

class AttachmentProgram : public TrnFormProgram {
 protected:
  // The image files of the transactions' pictures folder that the program made in its home.
  std::vector<std::filesystem::path> StoredImages() const {
    std::vector<std::filesystem::path> found;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(home_, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
      const std::filesystem::path& path = it->path();
      if (it->is_regular_file() && path.parent_path().filename() == "Transactions" &&
          path.filename().string()[0] != '.')
        found.push_back(path);
    }
    return found;
  }
  // The well's pixels, to see what it shows.
  static std::vector<uint8_t> Well(const std::string& entry) {
    return Pixels(entry, kWellLeft, kWellTop, kWellLeft + kWellSize, kWellTop + kWellSize);
  }
  static void ShootWell(const std::string& entry, const char* name) {
    int x = 0, y = 0;
    ASSERT_TRUE(ContentOrigin(entry, x, y));
    ScreenshotOf(name, x + kWellLeft - 100, y, 140, 60);
  }
};

// Another program's image on the clipboard: green over the colour given (RGBA), of the
// size given.
void CopyImage(int width, int height, uint32_t below) {
  GdkPixbuf* image = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
  ASSERT_NE(image, nullptr);
  gdk_pixbuf_fill(image, below);
  GdkPixbuf* top = gdk_pixbuf_new_subpixbuf(image, 0, 0, width, height / 2);
  gdk_pixbuf_fill(top, 0x20A040FF);
  g_object_unref(top);
  gtk_clipboard_set_image(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), image);
  g_object_unref(image);
}

TEST_F(AttachmentProgram, AnImagePastedIntoTheWellIsStoredWithTheInvoiceAndShownWhenReopened) {
  CopyImage(60, 40, 0xC02020FF);
  ASSERT_TRUE(StoredImages().empty());

  auto program = StartOnDocument();
  const std::string books = WindowOf(*program, "^Dova Widgets$");
  ASSERT_FALSE(books.empty());
  const std::string list = OpenTransactions(*program, books);
  ASSERT_FALSE(list.empty()) << "Lists > Transactions opened no window";
  ASSERT_TRUE(ShowTab(list, kUnpostedRow, kUnposted));
  std::string invoice = OpenRow(*program, list, kInvoiceRow);
  ASSERT_FALSE(invoice.empty());
  ASSERT_TRUE(GridDrawn(invoice));
  const std::vector<uint8_t> empty = Well(invoice);
  ShootWell(invoice, "attachment-well-empty");

  // The customer's field holds the keyboard as the window opens. A click on the well opens
  // its menu (Paste last: it leaves out what an empty well cannot do) and leaves the
  // keyboard with the well: with the menu put away, Ctrl+V pastes the clipboard's image
  // there.
  int x = 0, y = 0;
  ASSERT_TRUE(ContentOrigin(invoice, x, y));
  const std::string menu = ClickForMenu(*program, x + kWellLeft + kWellSize / 2, y + kWellTop + kWellSize / 2);
  ASSERT_FALSE(menu.empty()) << "a click on the well opened no menu";
  qs_gui::SpinFor(0.3);
  ShotOf(menu, "attachment-well-menu");
  RunProgram({"xdotool", "key", "Escape"});
  ASSERT_TRUE(MenuGone(*program));
  Keys(invoice, {"ctrl+v"});
  ASSERT_EQ(TitleBecomes(invoice, "*Sales Invoice"), "*Sales Invoice") << "Ctrl+V changed nothing";
  EXPECT_TRUE(Changes(invoice, empty, kWellLeft, kWellTop, kWellLeft + kWellSize, kWellTop + kWellSize))
      << "the well shows no attachment";
  ShootWell(invoice, "attachment-well-pasted");

  // Another image, through the menu's Paste, last after Cut and Copy. This process serves
  // the clipboard only while it waits on the main loop: it waits until the program has
  // learnt of the new image, and again until the well shows it, before its own copies below
  // replace the clipboard.
  CopyImage(30, 20, 0x2040C0FF);
  qs_gui::SpinFor(1);
  const std::vector<uint8_t> first = Well(invoice);
  const std::string again = ClickForMenu(*program, x + kWellLeft + kWellSize / 2, y + kWellTop + kWellSize / 2);
  ASSERT_FALSE(again.empty()) << "a click on the well opened no menu";
  qs_gui::SpinFor(0.3);
  ShotOf(again, "attachment-well-menu-full");
  ASSERT_TRUE(ChooseInMenu(again, {"Up"}));
  ASSERT_TRUE(MenuGone(*program));
  EXPECT_TRUE(Changes(invoice, first, kWellLeft, kWellTop, kWellLeft + kWellSize, kWellTop + kWellSize))
      << "the menu's Paste left the well as it was";
  ShootWell(invoice, "attachment-well-pasted-again");
  // The customer's field kept its text: the paste went to the well alone.
  ClickContent(invoice, kNameX, kNameY);
  EXPECT_EQ(CopiedCell(invoice), "CORA");

  ClickContent(invoice, kOKX, kOKY);
  EXPECT_TRUE(Gone(*program, kEntryWindow)) << "OK left the invoice open";
  std::vector<std::filesystem::path> stored;
  SpinUntil([&] { return !(stored = StoredImages()).empty(); }, kLoadedSeconds);
  ASSERT_EQ(stored.size(), 1u) << "the pictures folder holds no single image";
  GdkPixbuf* kept = gdk_pixbuf_new_from_file(stored[0].c_str(), nullptr);
  ASSERT_NE(kept, nullptr) << stored[0] << " is no image";
  EXPECT_EQ(gdk_pixbuf_get_width(kept), 30) << "the menu's Paste did not take the second image";
  EXPECT_EQ(gdk_pixbuf_get_height(kept), 20);
  g_object_unref(kept);

  // Reopened, the well shows its attachment.
  invoice = OpenRow(*program, list, kInvoiceRow);
  ASSERT_FALSE(invoice.empty());
  ASSERT_TRUE(GridDrawn(invoice));
  EXPECT_TRUE(Changes(invoice, empty, kWellLeft, kWellTop, kWellLeft + kWellSize, kWellTop + kWellSize))
      << "the reopened invoice's well shows no attachment";
  ShootWell(invoice, "attachment-well-reopened");
  EXPECT_TRUE(CloseUntouched(*program, invoice));
  Quit(program);
  EXPECT_EQ(StoredImages(), stored);
}

}  // namespace
}  // namespace trnform_program
}  // namespace qs_program
