// Installing offered files: destinations that cannot leave the support folder, installed
// versions, plug-ins and PDF files put in place through a loopback update service, old
// files kept when an install fails, programs that only open their page, and the service's
// statuses that drop a file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/net/http.h"
#include "foundation/core/log.h"
#include "app/update_fixture.h"

namespace qs_test {
namespace {

namespace fs = std::filesystem;

// The pieces are joined without escaping, so what is passed in must already be well-formed XML.
// Callers concatenate several NewFile results, or add an alert element, to put more than one entry
// in a document.
std::string Document(const std::string& files) {
  return "<?xml version=\"1.0\"?><software_update>" + files + "</software_update>";
}

// `more` is pasted in as raw text just before the closing slash, so it has to hold complete
// attributes with their quotes, such as size="100". When it is empty only a space is left there.
std::string NewFile(const std::string& name, const std::string& version, const std::string& localPath,
                    const std::string& pathOnServer, const std::string& more = "") {
  return "<newfile name=\"" + name + "\" version=\"" + version + "\" local_path=\"" + localPath +
         "\" path_on_server=\"" + pathOnServer + "\" " + more + "/>";
}

// Builds an entry straight from its attributes, so destination and version rules can be tested
// without a document or a server. An empty `download` is still passed as an attribute with an
// empty value, not left out.
UpdateFile MakeFile(const std::string& localPath, const std::string& version = "1", const std::string& download = "") {
  return UpdateFile("newfile", {{"local_path", localPath}, {"version", version}, {"download", download}});
}

class UpdateInstall : public UpdateTest {
 protected:
  // The files of a folder's tree, relative to it, without the private temporary folders.
  static std::vector<std::string> FilesIn(const std::string& root) {
    std::vector<std::string> files;
    // The root must exist, since this iterator throws when it cannot open it. The filter looks at
    // the whole path, so everything below a temporary folder is skipped too.
    for (const auto& entry : fs::recursive_directory_iterator(root))
      if (!entry.is_directory() && entry.path().string().find(".quillstack-temp") == std::string::npos)
        files.push_back(fs::relative(entry.path(), root).string());
    // Directory iteration has no fixed order; sorting lets the tests compare with an exact list.
    std::sort(files.begin(), files.end());
    return files;
  }
};

TEST_F(UpdateInstall, ADestinationNeverLeadsOutsideTheSupportFolder) {
  std::string outside = folder.MakeFolder("outside");
  fs::create_directories(support + "/Plugins");
  fs::create_symlink(outside, support + "/Linked");
  // The target is never created, so this link dangles: a check that follows links would find
  // nothing there and take the name for a free one.
  fs::create_symlink(outside + "/target.crep", support + "/Plugins/leaf.crep");
  struct Case {
    const char* localPath;
    bool good;
  } cases[] = {
      {"~/Plugins/x.crep", true},
      {"~/New Folder/Deeper/x.crep", true},  // folders made on the way
      {"../x", false},
      {"~/../x", false},
      {"~/Plugins/../../x", false},
      {"/etc/x", false},
      {"~/a//b", false},
      {"~/./x", false},
      {"~/a/", false},
      {"~", false},
      {"~x/y", false},
      {"Plugins/x.crep", false},
      {"~/Linked/x.crep", false},           // a link on the way
      {"~/Plugins/leaf.crep", false},       // a link in the file's place
      {"~/Linked", false},
  };
  for (const Case& c : cases) {
    UpdateFile file = MakeFile(c.localPath);
    std::string path;
    // The path starts empty for each case and is compared only for good ones; a refused case is
    // judged by its error alone.
    int16_t error = file.GetDestination(&path, true);
    EXPECT_EQ(error, c.good ? 0 : kBadDestinationErr) << c.localPath;
    if (c.good) {
      // Dropping the tilde leaves the part below the support folder: "~/Plugins/x.crep" becomes
      // the support path followed by "/Plugins/x.crep".
      EXPECT_EQ(path, support + std::string(c.localPath).substr(1)) << c.localPath;
    }
  }
  EXPECT_TRUE(fs::is_directory(support + "/New Folder/Deeper"));
  // Catches anything written or created through either link, even if the error returned was the
  // right one.
  EXPECT_TRUE(fs::is_empty(outside));
}

TEST_F(UpdateInstall, InstalledVersionsComeFromTheVersionBlobOrTheTextBesideAPdf) {
  WritePlugIn(support + "/Plugins/r.crep", "9.1");
  Write(support + "/Manual/m.pdf", "%PDF-1.4");
  Write(support + "/Manual/v.pdf", "%PDF-1.4");
  Write(support + "/Manual/v.pdf.vers.txt", "3.0\n");
  struct Case {
    const char* localPath;
    const char* offered;
    const char* download;
    const char* installed;
    // The first and third rows share a file and an offered version and differ only in `download`,
    // which alone turns the installed version from "9.1" into "0" and the answer from true to
    // false.
    bool have;
  } cases[] = {
      {"~/Plugins/r.crep", "9.0.9", "", "9.1", true},  // dotted numbers compare as text
      {"~/Plugins/r.crep", "9.2", "true", "9.1", false},
      {"~/Plugins/r.crep", "9.0.9", "optional", "0", false},  // not to be installed: not looked at
      {"~/Plugins/none.crep", "1", "", "0", false},
      {"~/Manual/m.pdf", "1", "", "", false},  // no version text: offered again
      {"~/Manual/v.pdf", "3.0", "", "3.0", true},
      {"../escape.crep", "1", "", "0", false},
  };
  for (const Case& c : cases) {
    UpdateFile file = MakeFile(c.localPath, c.offered, c.download);
    // CheckVersion comes before the two getters are read. It returns 0 even for "../escape.crep":
    // a bad destination shows up as installed version "0", not as an error here.
    EXPECT_EQ(file.CheckVersion(), 0);
    EXPECT_EQ(file.InstalledVersion(), c.installed) << c.localPath << " " << c.offered;
    EXPECT_EQ(file.HaveThisVersion(), c.have) << c.localPath << " " << c.offered;
  }
  // This entry has no local_path, so the answer cannot come from a file at a destination in the
  // support folder.
  UpdateFile own("newfile", {{"package", "Quillstack.pkg"}, {"replace_app", "true"}, {"version", "9.0.1"}});
  own.CheckVersion();
  EXPECT_TRUE(own.HaveThisVersion());
}

TEST_F(UpdateInstall, AnAcceptedPlugInIsPutInPlaceAndTheOldOneGoesToTheTrash) {
  WritePlugIn(support + "/Plugins/Reports/sales.crep", "1.0", "old report");
  std::string archive = PlugInArchive("2.0", "new report");
  // The answers are given in the order of the requests: first the document, then the archive,
  // whose exact length is offered as its size.
  LoopbackServer server(
      {{200, Document(NewFile("Sales", "2.0", "~/Plugins/Reports/sales.crep", "files/sales.gz",
                              "size=\"" + std::to_string(archive.size()) + "\""))},
       {200, archive}});
  // The entry's path_on_server is relative and is resolved against this address, so
  // "files/sales.gz" is requested as "/svc/files/sales.gz".
  SetUpdateAddress(server.Url("/svc/"));
  SoftwareUpdateCheck(false, nullptr, "");
  EXPECT_EQ(record.events, (std::vector<std::string>{"setup", "offer:Sales"}));
  EXPECT_TRUE(AlertTitles().empty());
  EXPECT_EQ(GetVersionFromBlobFile(support + "/Plugins/Reports/sales.crep"), "2.0");
  EXPECT_EQ(FilesIn(support), std::vector<std::string>{"Plugins/Reports/sales.crep"});  // no download left
  std::string trash = std::string(std::getenv("XDG_DATA_HOME")) + "/Trash/files";
  bool trashed = false;
  // Only the start of the name is compared, which allows for a trash that renames what it takes
  // in; version 1.0 inside the file identifies the replaced plug-in.
  for (const auto& entry : fs::directory_iterator(trash))
    if (entry.path().filename().string().rfind("sales", 0) == 0 &&
        GetVersionFromBlobFile(entry.path().string()) == "1.0")
      trashed = true;
  EXPECT_TRUE(trashed);
  server.Stop();
  EXPECT_EQ(server.Requests()[1].rfind("GET /svc/files/sales.gz ", 0), 0u) << server.Requests()[1];
}

TEST_F(UpdateInstall, APdfArrivesWithItsVersionText) {
  // The document is handed over as text in the next call, so the only request is for the PDF and
  // one answer is enough.
  LoopbackServer server({{200, "%PDF-1.7 manual"}});
  SoftwareUpdateCheck(true, nullptr,
                      Document(NewFile("Manual", "4.2", "~/Manual/Quillstack.pdf", server.Url("/m.pdf"))));
  EXPECT_EQ(Read(support + "/Manual/Quillstack.pdf"), "%PDF-1.7 manual");
  EXPECT_EQ(Read(support + "/Manual/Quillstack.pdf.vers.txt"), "4.2");
  // A fresh entry has to find the version from what was left on disk, so offering 4.2 again checks
  // that the text just written can be read back.
  UpdateFile again = MakeFile("~/Manual/Quillstack.pdf", "4.2");
  again.CheckVersion();
  EXPECT_TRUE(again.HaveThisVersion());
}

TEST_F(UpdateInstall, AFailingInstallKeepsTheOldFile) {
  WritePlugIn(support + "/Plugins/r.crep", "1.0", "old");
  const std::string old = Read(support + "/Plugins/r.crep");
  struct Case {
    LoopbackAnswer download;
    std::string size;
    const char* alert;
  } cases[] = {
      {{200, "this is no archive"}, "", "File could not be installed."},
      {{404, "missing"}, "", nullptr},  // reported through the error object
      {{200, std::string(5000, 'x')}, "100", nullptr},  // more than the size offered
  };
  for (const Case& c : cases) {
    // Alerts of the previous case would otherwise still be in the list and spoil the exact
    // comparison below.
    platform::HeadlessAlerts::Instance().Reset();
    LoopbackServer server({c.download});
    SoftwareUpdateCheck(true, nullptr,
                        Document(NewFile("Report", "2.0", "~/Plugins/r.crep", server.Url("/r.gz"),
                                         c.size.empty() ? "" : "size=\"" + c.size + "\"")));
    EXPECT_EQ(Read(support + "/Plugins/r.crep"), old);
    if (c.alert) {
      EXPECT_EQ(AlertTitles(), std::vector<std::string>{c.alert});
    }
    // The old plug-in must be the only file, so a partial download left beside it fails the case
    // as well.
    EXPECT_EQ(FilesIn(support), std::vector<std::string>{"Plugins/r.crep"});
  }
}

TEST_F(UpdateInstall, ANewVersionOfTheProgramOpensItsPageAndDownloadsNothing) {
  const std::string changes = "https://example.com/changes";
  // This setting supplies the page opened for the replace_app entry, while Tool's page comes from
  // its own changelog attribute; the two addresses differ so that the events tell them apart.
  ASSERT_TRUE(WriteAppDomainText("Services", "change-history", &changes));
  LoopbackServer server({{200, Document("<newfile name=\"Quillstack 10\" version=\"10.0\" package=\"Quillstack.pkg\" "
                                        "replace_app=\"true\" path_on_server=\"q.pkg\" local_path=\"/opt/q\"/>"
                                        "<newfile name=\"Tool\" version=\"2\" execute=\"true\" args=\"-x\" "
                                        "changelog=\"https://example.com/tool\" local_path=\"~/tool\" "
                                        "path_on_server=\"tool\"/>")}});
  SetUpdateAddress(server.Url("/"));
  SoftwareUpdateCheck(false, nullptr, "");
  // A change log makes the one-file offer; accepting it installs what was offered.
  EXPECT_EQ(record.events, (std::vector<std::string>{"setup", "changelog:Tool", "open:https://example.com/changes",
                                                     "open:https://example.com/tool"}));
  server.Finish();
  EXPECT_EQ(server.RequestCount(), 1u);  // the document only
  EXPECT_FALSE(fs::exists(support + "/tool"));
}

TEST_F(UpdateInstall, AStatusOfTheServiceOnTheLastFileStopsSilently) {
  LoopbackServer server({{200, "%PDF a"}, {200, "%PDF b"}, {700, ""}});
  SoftwareUpdateCheck(true, nullptr,
                      Document(NewFile("A", "1", "~/a.pdf", server.Url("/a")) + NewFile("B", "1", "~/b.pdf", server.Url("/b")) +
                               NewFile("C", "1", "~/c.pdf", server.Url("/c"))));
  EXPECT_TRUE(AlertTitles().empty());
  // The first two files were answered with 200 and still are not in place, so nothing may be
  // installed before the last download has been answered.
  EXPECT_TRUE(FilesIn(support).empty());
}

TEST_F(UpdateInstall, AStatusOnAFileBeforeTheLastOnlyDropsThatFile) {
  LoopbackServer server({{701, ""}, {200, "%PDF b"}});
  SoftwareUpdateCheck(true, nullptr,
                      Document(NewFile("A", "1", "~/a.pdf", server.Url("/a")) + NewFile("B", "1", "~/b.pdf", server.Url("/b"))));
  EXPECT_EQ(FilesIn(support), (std::vector<std::string>{"b.pdf", "b.pdf.vers.txt"}));
}

TEST_F(UpdateInstall, ACancelledOfferInstallsNothingButRunsTheInstallAlerts) {
  record.acceptOffer = false;
  // A usable answer is kept ready, so a download started by mistake would succeed and show in the
  // request count.
  LoopbackServer server({{200, "%PDF"}});
  SoftwareUpdateCheck(true, nullptr,
                      Document(NewFile("A", "1", "~/a.pdf", server.Url("/a")) + "<alert reason=\"Thanks\"/>"));
  server.Finish();
  EXPECT_EQ(server.RequestCount(), 0u);
  EXPECT_EQ(AlertTitles(), std::vector<std::string>{"Thanks"});
  EXPECT_TRUE(FilesIn(support).empty());
}

}  // namespace
}  // namespace qs_test
