// Documents handed to the application open from the main loop: never while a modal form
// runs its own loop, and the welcome page shows when none is open afterwards.
#include <gtest/gtest.h>

#include <string>

#include "framework/core/documentchore.h"
#include "framework/framework_fixture.h"
#include "support/tempfolder.h"

namespace {

using qs_test::FrameworkTest;

int gWelcomePages = 0;

class OpenDocument : public FrameworkTest {
 protected:
  void SetUp() override {
    FrameworkTest::SetUp();
    ASSERT_TRUE(folder.Made());
    gWelcomePages = 0;
    app->onOpen = [](CFileSpec* spec) {
      qs_test::CloseDocumentFile();
      qs_test::OpenDocumentFile(spec);
    };
    gDocumentChoreHooks.documentIsOpen = [] { return gIFS != nullptr; };
    gDocumentChoreHooks.welcomePage = [] { ++gWelcomePages; };
  }

  // A modal form: its own loop runs for a while (a tick at a time), with `during` done on
  // its first turn, as a drop on the application would be.
  template <class F>
  void RunModalForm(F during) {
    ++gEventLoopNesting;
    for (int tick = 0; tick < 30; ++tick) {
      if (tick == 0) platform::PostToMainQueue(during);
      RunLoop();
      AdvanceTicks(1);
    }
    --gEventLoopNesting;
  }

  static CFileSpec* Spec(const std::string& path) {
    auto* spec = new CFileSpec;
    spec->Specify(path.c_str());
    return spec;
  }

  qs_test::TempFolder folder{"documents"};
};

TEST_F(OpenDocument, ADocumentDroppedDuringAModalFormOpensWhenItCloses) {
  const std::string path = folder.Path("Books.qsd");
  ASSERT_TRUE(qs_test::MakeDocumentFile(path));
  RunModalForm([&] { AsynchronousDocumentOpen(Spec(path)); });
  EXPECT_TRUE(app->opened.empty());
  EXPECT_EQ(gIFS, nullptr);

  RunLoop();
  AdvanceTicks(1);
  RunLoop();
  ASSERT_EQ(app->opened, std::vector<std::string>{path});
  ASSERT_NE(gIFS, nullptr);
  EXPECT_TRUE(gIFS->IsOpen());
  EXPECT_EQ(gWelcomePages, 0);
  // Nothing more is waiting: it opened once.
  AdvanceTicks(600);
  RunLoop();
  EXPECT_EQ(app->opened.size(), 1u);
}

TEST_F(OpenDocument, AFailedOpenShowsTheWelcomePage) {
  const std::string notADocument = folder.MakeFile("Notes.txt", "not a document");
  AsynchronousDocumentOpen(Spec(notADocument));
  RunLoop();
  EXPECT_EQ(app->opened, std::vector<std::string>{notADocument});
  EXPECT_EQ(gIFS, nullptr);
  EXPECT_EQ(gWelcomePages, 1);

  AsynchronousDocumentOpen(Spec(folder.Path("Missing.qsd")));
  RunLoop();
  EXPECT_EQ(gWelcomePages, 2);

  // There is no server client: a connection opens nothing.
  AsynchronousDocumentConnect("books.example.com");
  RunLoop();
  EXPECT_EQ(app->opened.size(), 2u);
  EXPECT_EQ(gWelcomePages, 3);
}

TEST_F(OpenDocument, TheChoreIsMenuSafeOnlyWhileItRuns) {
  auto* chore = new COpenDocumentChore;
  chore->IOpenDocumentChore(Spec(folder.Path("Books.qsd")));
  EXPECT_FALSE(chore->MenuSafe());
  chore->inProgress = 1;
  EXPECT_TRUE(chore->MenuSafe());
  chore->inProgress = 0;
  gEventLoopNesting = 3;
  EXPECT_FALSE(chore->SafeToDoNow());
  EXPECT_TRUE(chore->MustDefer());
  gEventLoopNesting = 1;
  EXPECT_TRUE(chore->SafeToDoNow());
  EXPECT_FALSE(chore->MustDefer());
  chore->Dispose();  // with its specification (ASan tells of a leak)
}

}  // namespace
