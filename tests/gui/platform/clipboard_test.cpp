// The general pasteboard on the X clipboard, seen from another program and back.
#include <string>

#include "gui/platform/app_support.h"
#include "platform/gtk/gtkbackend.h"
#include "platform/pasteboard.h"

namespace {

using platform::Pasteboard;
using qs_gui::OtherProcess;

using GtkClipboard_ = qs_gui::GtkTest;

constexpr char kPrivateType[] = "org.quillstack.formeditor.objects";

TEST_F(GtkClipboard_, AnotherProgramReadsTheTextAndThePrivateTypePutHere) {
  Pasteboard& board = Pasteboard::General();
  board.DeclareTypes({platform::kPasteboardTypeString, kPrivateType});
  // The umlaut, the sharp s and the euro sign take several bytes each in UTF-8, so a wrong text
  // conversion on the way would show in the comparison.
  std::string text = "Grüße, 12.50 €";
  board.SetData(platform::kPasteboardTypeString, platform::Bytes(text.begin(), text.end()));
  // The zero byte would cut the data short if it were handled as a C string, and 0xff never occurs
  // in valid UTF-8, so the data must travel as raw bytes.
  board.SetData(kPrivateType, platform::Bytes{0, 1, 2, 0xff, 'Q'});

  std::string read;
  OtherProcess reader({"read", "text"});
  // X clipboard data is supplied by its owner on request. Finish keeps this program's main loop
  // turning, so the reader can get its answer.
  EXPECT_EQ(reader.Finish(&read), 0);
  EXPECT_EQ(read, text);
  OtherProcess privateReader({"read", kPrivateType});
  EXPECT_EQ(privateReader.Finish(&read), 0);
  // The explicit length of 5 is needed because the first byte is zero; without it the expected
  // string would be empty.
  EXPECT_EQ(read, std::string("\0\1\2\xff"
                              "Q",
                              5));
  OtherProcess missing({"read", "org.quillstack.nothing"});
  EXPECT_EQ(missing.Finish(), 2);
  // Still ours.
  EXPECT_TRUE(board.OwnedHere());
  EXPECT_TRUE(board.HasType(kPrivateType));
}

TEST_F(GtkClipboard_, WhatWasCopiedGoesToTheClipboardManagerWhenTheProgramQuits) {
  OtherProcess manager({"manage"}, true);
  // Waiting for this line makes sure the manager is in place before the application below runs and
  // quits.
  ASSERT_EQ(manager.ReadLine(), "managing");
  qs_gui::RecordingDelegate delegate;
  qs_gui::DelegateScope scope(&delegate);
  const std::string text = "Copied before quitting: 1,204.50";
  delegate.launched = [&] {
    Pasteboard& board = Pasteboard::General();
    board.DeclareTypes({platform::kPasteboardTypeString});
    board.SetData(platform::kPasteboardTypeString, platform::Bytes(text.begin(), text.end()));
    platform::QSApplication::Shared().Terminate();
  };
  std::string id = qs_gui::UniqueApplicationId("clipboardquit");
  char name[] = "quillstack";
  char* argv[] = {name, nullptr};
  EXPECT_EQ(platform::gtk::RunApplication(id.c_str(), 1, argv), 0);
  // The manager's input is closed only after RunApplication has returned, so it is still running
  // throughout the quit.
  manager.CloseInput();
  std::string kept;
  // The "managing" line was already taken from the pipe by ReadLine, so only the kept text should
  // be left.
  EXPECT_EQ(manager.Finish(&kept), 0);
  EXPECT_EQ(kept, text);
}

TEST_F(GtkClipboard_, AnotherOwnersTypesAreKnownFromItsChangeAndItsDataReadOnDemand) {
  Pasteboard& board = Pasteboard::General();
  board.DeclareTypes({kPrivateType});
  board.SetData(kPrivateType, platform::Bytes{1});
  // Taken after this program's own writes, so that a higher count later comes from the other
  // owner's change.
  int changes = board.ChangeCount();
  OtherProcess owner({"own", "from another program"}, true);
  ASSERT_EQ(owner.ReadLine(), "owned");
  // The news of the change of owner arrives through the main loop, so the types are awaited, not
  // read at once.
  EXPECT_TRUE(qs_gui::SpinUntil([&] { return board.HasType(platform::kPasteboardTypeString); }));
  EXPECT_FALSE(board.OwnedHere());
  EXPECT_FALSE(board.HasType(kPrivateType));
  EXPECT_GT(board.ChangeCount(), changes);
  std::optional<platform::Bytes> data = board.DataForType(platform::kPasteboardTypeString);
  ASSERT_TRUE(data);
  EXPECT_EQ(std::string(data->begin(), data->end()), "from another program");
  EXPECT_FALSE(board.DataForType(kPrivateType));
  // The owner is let go only after the reads above, since the data is fetched from it while it
  // runs.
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

namespace {

// Counts the drops offered to it and gives each the same answer: 0 takes the drop, and -1 refuses
// it, which passes it on to the view around it.
class DropView : public platform::ViewClient {
 public:
  explicit DropView(int16_t answer) : answer_(answer) {}
  void DrawRect(cairo_t*, const platform::NRect&) override {}
  int16_t PerformDrop(platform::Pasteboard&) override { return ++drops, answer_; }
  int drops = 0;

 private:
  int16_t answer_;
};

class DropWindow : public platform::WindowClient {
 public:
  int16_t PerformDrop(platform::Pasteboard&) override { return ++drops, 0; }
  int drops = 0;
};

TEST(NativeWindowDrop, TheViewsUnderThePointTakeItFirstThenTheWindowsClient) {
  // Declared before the window, so it outlives the window that keeps a pointer to it.
  DropWindow windowClient;
  platform::NativeWindow window({0, 0, 300, 200}, platform::kTitledWindow);
  window.client = &windowClient;
  DropView taker(0), refuser(-1);
  platform::NativeView outer({0, 0, 200, 200}), inner({10, 10, 50, 50});
  outer.SetClient(&taker);
  inner.SetClient(&refuser);
  window.ContentView()->AddSubview(&outer);
  outer.AddSubview(&inner);
  platform::Pasteboard drop;
  // The outer view starts at the origin and the inner one spans 10 to 60 both ways, so this point
  // lies in both.
  EXPECT_EQ(window.PerformDrop(drop, {20, 20}), 0);  // the inner view refuses, the outer takes it
  EXPECT_EQ(refuser.drops, 1);
  EXPECT_EQ(taker.drops, 1);
  EXPECT_EQ(windowClient.drops, 0);
  // At x 250 the point is past the outer view's right edge at 200 but still inside the window's
  // 300.
  EXPECT_EQ(window.PerformDrop(drop, {250, 20}), 0);  // no view of its own there
  EXPECT_EQ(windowClient.drops, 1);
  // The views are locals destroyed before the window, so they are taken out of it first.
  inner.RemoveFromSuperview();
  outer.RemoveFromSuperview();
}

}  // namespace
