// The hooks the program raises scripts through: Import Assets by Script... lit only while
// a loaded script publishes "VADevev:DoAssetImport", which then gets the file's text;
// the posting and mail hooks asking the scripts only when one has a handler.
#include "app/shell/appcommands.h"
#include "framework/core/importchore.h"
#include "host_support.h"
#include "posting/engine/posting.h"
#include "render/email.h"

namespace qs_host_test {
namespace {

using Install = HostTest;

TEST_F(Install, ImportAssetsByScriptIsLitOnlyWhileTheHandlerIsPublished) {
  InstallScriptHost();
  EXPECT_FALSE(ApplicationCommandAvailable(6415));
  CNativeScript* script = Load("VADevev", "on DoAssetImport(t) public\n Note(\"import \" + t)\nend\n");
  ASSERT_NE(script, nullptr);
  EXPECT_TRUE(ApplicationCommandAvailable(6415));
  gImportHooks.assetImport("Asset,Cost\nVan,1000\n");
  EXPECT_EQ(Notes(), std::vector<std::string>{"import Asset,Cost\nVan,1000\n"});
  script->Unload();
  EXPECT_FALSE(ApplicationCommandAvailable(6415));
  gImportHooks.assetImport("again");
  EXPECT_EQ(Notes().size(), 1u);
}

TEST_F(Install, MailGoesToTheScriptsOwnHandlerElseTheBuiltInNameElseNoScript) {
  InstallScriptHost();
  EXPECT_FALSE(gEmailHooks.scriptSendSMTPMail("a@b", "", "Subject", "text", "file"));
  Load("BuiltIn", "on __SendSMTPMail(to, path, subject, body, called)\n Note(\"built-in\")\nend\n");
  EXPECT_TRUE(gEmailHooks.scriptSendSMTPMail("a@b", "", "Subject", "text", "file"));
  Load("Own", "on SendSMTPMail(to, path, subject, body, called)\n Note(\"own\")\nend\n");
  EXPECT_TRUE(gEmailHooks.scriptSendSMTPMail("a@b", "", "Subject", "text", "file"));
  EXPECT_EQ(Notes(), (std::vector<std::string>{"built-in", "own"}));
}

}  // namespace
}  // namespace qs_host_test
