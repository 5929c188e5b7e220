// The general pasteboard on the X clipboard, seen from another program and back.
#include <string>

#include "gui/platform/app_support.h"
#include "platform/pasteboard.h"

namespace {

using qs_gui::OtherProcess;
using platform::Pasteboard;

using GtkClipboard_ = qs_gui::GtkTest;

constexpr char kPrivateType[] = "org.quillstack.formeditor.objects";

TEST_F(GtkClipboard_, AnotherProgramReadsTheTextAndThePrivateTypePutHere) {
  Pasteboard& board = Pasteboard::General();
  board.DeclareTypes({platform::kPasteboardTypeString, kPrivateType});
  std::string text = "Grüße, 12.50 €";
  board.SetData(platform::kPasteboardTypeString, platform::Bytes(text.begin(), text.end()));
  board.SetData(kPrivateType, platform::Bytes{0, 1, 2, 0xff, 'Q'});

  std::string read;
  OtherProcess reader({"read", "text"});
  EXPECT_EQ(reader.Finish(&read), 0);
  EXPECT_EQ(read, text);
  OtherProcess privateReader({"read", kPrivateType});
  EXPECT_EQ(privateReader.Finish(&read), 0);
  EXPECT_EQ(read, std::string("\0\1\2\xff" "Q", 5));
  OtherProcess missing({"read", "org.quillstack.nothing"});
  EXPECT_EQ(missing.Finish(), 2);
  // Still ours.
  EXPECT_TRUE(board.OwnedHere());
  EXPECT_TRUE(board.HasType(kPrivateType));
}

TEST_F(GtkClipboard_, AnotherOwnersTypesAreKnownFromItsChangeAndItsDataReadOnDemand) {
  Pasteboard& board = Pasteboard::General();
  board.DeclareTypes({kPrivateType});
  board.SetData(kPrivateType, platform::Bytes{1});
  int changes = board.ChangeCount();
  OtherProcess owner({"own", "from another program"}, true);
  ASSERT_EQ(owner.ReadLine(), "owned");
  EXPECT_TRUE(qs_gui::SpinUntil([&] { return board.HasType(platform::kPasteboardTypeString); }));
  EXPECT_FALSE(board.OwnedHere());
  EXPECT_FALSE(board.HasType(kPrivateType));
  EXPECT_GT(board.ChangeCount(), changes);
  std::optional<platform::Bytes> data = board.DataForType(platform::kPasteboardTypeString);
  ASSERT_TRUE(data);
  EXPECT_EQ(std::string(data->begin(), data->end()), "from another program");
  EXPECT_FALSE(board.DataForType(kPrivateType));
  owner.CloseInput();
  EXPECT_EQ(owner.Finish(), 0);

  // Writing takes it back.
  board.DeclareTypes({platform::kPasteboardTypeString});
  EXPECT_TRUE(board.SetData(platform::kPasteboardTypeString, platform::Bytes{'o', 'k'}));
  std::string read;
  OtherProcess reader({"read", "text"});
  EXPECT_EQ(reader.Finish(&read), 0);
  EXPECT_EQ(read, "ok");
}

}  // namespace
