// Posting without windows, as a script posts through the real program: --post posts the
// unposted transactions a search selects from the sample company, prints how many it
// posted and ends 0; a search that does not read, a transaction the posting refuses or no
// document ends the run non-zero with the reason on stderr, and what was not posted stays
// as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "gui/transactions/trnform_program.h"
#include "posting/oracles.h"
#include "support/tempfolder.h"

namespace qs_program {
namespace postaction_program {

using namespace trnform_program;

class PostActionProgram : public TrnFormProgram {
 protected:
  // Each transaction's reference to whether it is posted.
  std::map<std::string, bool> PostedByReference() {
    std::map<std::string, bool> posted;
    ReadStoredCopy([&] {
      qs_test::Walk<CTransaction>(kTransactionFile, [&](CTransaction& t, CSelection&) {
        Str255 ref;
        posted[PToStd(t.ROurRef(ref))] = t.IsPosted();
      });
    });
    return posted;
  }
};

TEST_F(PostActionProgram, PostsWhatTheSearchSelectsAndSaysHowMany) {
  const std::map<std::string, bool> before = PostedByReference();
  ASSERT_EQ(before.count("1010"), 1u);
  ASSERT_FALSE(before.at("1010")) << "the sample's invoice 1010 is unposted";

  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string out, err;  // what stdout is; a part of what stderr says
  };
  const Case cases[] = {
      // Nothing unposted selected: nothing to do, nothing wrong.
      {{document_, "--post", "OurRef = \"no such reference\""}, 0, "0\n", ""},
      {{document_, "--post", "OurRef = (\""}, 1, "", "the search"},
      {{"--post", "OurRef = \"1010\""}, 1, "", "506"},
      {{document_, "--post", "OurRef = \"1010\""}, 0, "1\n", ""},
      // Posted already: selected, but nothing left to post.
      {{document_, "--post", "OurRef = \"1010\""}, 0, "0\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    std::vector<std::string> words = {"--no-gui"};
    words.insert(words.end(), c.arguments.begin(), c.arguments.end());
    words.push_back("--close");
    if (c.arguments[0] != document_) words.pop_back();
    std::string out, err;
    EXPECT_EQ(Run(words, &out, &err), c.status) << err;
    EXPECT_EQ(out, c.out);
    EXPECT_NE(err.find(c.err), std::string::npos) << err;
  }

  // Only 1010 changed; the books stay sound.
  std::map<std::string, bool> after = PostedByReference();
  EXPECT_TRUE(after["1010"]);
  after["1010"] = false;
  EXPECT_EQ(after, before);
  ReadStored(document_, [] { EXPECT_EQ(qs_test::Joined(qs_test::BookFaults()), ""); });
}

// A post with nothing to post (nothing selected, or all of it posted already) leaves the
// sample's file as it was, bytes and time, though each open makes its messages of the day
// (overdue invoices) and the close moves them on; a post that posts saves.
TEST_F(PostActionProgram, APostWithNothingToPostLeavesTheFileAsItWas) {
  std::string out, err;
  ASSERT_EQ(Run({"--no-gui", document_, "--post", "OurRef = \"1010\"", "--close"}, &out, &err), 0) << err;
  const qs_test::BackdatedFile file(document_);
  ASSERT_TRUE(file.Backdated());
  const std::string temp = std::filesystem::path(document_).parent_path().string() + "/.quillstack-temp";
  for (const char* search : {"OurRef = \"no such reference\"", "OurRef = \"1010\"", "Status = \"P\""}) {
    SCOPED_TRACE(search);
    out.clear(), err.clear();
    EXPECT_EQ(Run({"--no-gui", document_, "--post", search, "--close"}, &out, &err), 0) << err;
    EXPECT_EQ(out, "0\n");
    EXPECT_TRUE(file.TimeAsItWas());
    EXPECT_TRUE(file.BytesAsTheyWere()) << "the document was rewritten: " << err;
    EXPECT_TRUE(!std::filesystem::exists(temp) || std::filesystem::is_empty(temp));
  }
  out.clear(), err.clear();
  EXPECT_EQ(Run({"--no-gui", document_, "--post", "Type = \"DII\"", "--close"}, &out, &err), 0) << err;
  EXPECT_NE(out, "0\n");
  EXPECT_FALSE(file.TimeAsItWas());
  ReadStored(document_, [] { EXPECT_EQ(qs_test::Joined(qs_test::BookFaults()), ""); });
}

TEST_F(PostActionProgram, ATransactionThePostingRefusesFailsTheRunAndStaysUnposted) {
  // Every unposted transaction of the sample, one of them put on hold: the others are
  // posted, the run fails and says how many were not.
  std::string held;
  ChangeStored(document_, [&] {
    CSelection* selection = CSelection::New(kTransactionFile, "hold");
    auto* trans = new CTransaction;
    trans->IRecord(selection);
    selection->AllRecords();
    for (selection->FirstRecord(); !selection->EndSelection() && held.empty(); selection->NextRecord()) {
      trans->ReadWithLock();
      Str255 ref, type;
      trans->RType(type);
      if (!trans->IsPosted() && PToStd(type) == "DII") {
        held = PToStd(trans->ROurRef(ref));
        trans->WHold(true);
        trans->Write();
      }
      trans->Unlock();
    }
    trans->Dispose();
    selection->Dispose();
  });
  ASSERT_FALSE(held.empty());
  std::string out, err;
  EXPECT_EQ(Run({"--no-gui", document_, "--post", "Type = \"DII\"", "--close"}, &out, &err), 1) << out;
  EXPECT_NE(err.find("not posted"), std::string::npos) << err;
  const std::map<std::string, bool> after = PostedByReference();
  EXPECT_FALSE(after.at(held)) << "the invoice on hold was posted";
  ReadStored(document_, [] { EXPECT_EQ(qs_test::Joined(qs_test::BookFaults()), ""); });
}

}  // namespace postaction_program
}  // namespace qs_program
