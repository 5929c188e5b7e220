// The update check's costs: a download from a server on this machine into a file, reading an
// update document of 1,000 files (about 1 MB), and finding the installed versions of 1,000
// plug-in files.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/network/updatecheck.h"
#include "app/network/updateinstall.h"
#include "foundation/files/filespec.h"
#include "foundation/net/http.h"
#include "foundation/files/magicfolders.h"
#include "foundation/text/pstring.h"
#include "foundation/files/xdatafile.h"
#include "support/loopbackserver.h"

namespace {

// The static is filled by the lambda on the first call only, so every caller gets the same
// directory. HOME and XDG_DATA_HOME are redirected into it before a caller goes on, so that
// lookups through them land in the scratch folder and not in the user's own data.
std::string Scratch() {
  static std::string root = [] {
    // A writable array, because mkdtemp overwrites the six X's in place.
    char pattern[] = "/tmp/quillstack-update-bench-XXXXXX";
    std::string made = mkdtemp(pattern);
    setenv("HOME", made.c_str(), 1);
    setenv("XDG_DATA_HOME", (made + "/data").c_str(), 1);
    return made;
  }();
  return root;
}

void BM_LoopbackDownloadIntoFile(benchmark::State& state) {
  const std::string body(size_t(state.range(0)), 'q');
  CFileSpec target;
  target.Specify((Scratch() + "/download.bin").c_str());
  for (auto _ : state) {
    // A new server for each pass, holding the one response that pass fetches; its start and
    // shutdown are therefore part of the measured time.
    LoopbackServer server({{200, body}});
    if (DownloadURL(server.Url("/f").c_str(), target) != 0) state.SkipWithError("download failed");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
// 16 << 20 is a body of 16,777,216 bytes. Wall-clock time is used because CPU time would leave out
// waiting on the socket.
BENCHMARK(BM_LoopbackDownloadIntoFile)->Arg(16 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadUpdateDocumentOf1000Files(benchmark::State& state) {
  std::string document = "<?xml version=\"1.0\"?><software_update>";
  const std::string description(880, 'd');
  for (int i = 0; i < 1000; ++i) {
    // The condition sits inside a double-quoted attribute, so its own quotes must be written as
    // entities. With the 880-character description each entry comes to roughly 1 KB, which gives
    // the document its size of about 1 MB.
    document += "<if condition=\"CompareVersions(AppVersion, &quot;9.0&quot;) &gt; 0\"><newfile name=\"Report " +
                std::to_string(i) + "\" version=\"9.1." + std::to_string(i) +
                "\" size=\"12345\" local_path=\"~/Plugins/Reports/r" + std::to_string(i) +
                ".crep\" path_on_server=\"files/r.gz\" description=\"" + description + "\"/></if>\n";
  }
  document += "</software_update>";
  for (auto _ : state) {
    // A new reader each time, so the count of 1,000 is that of a single parse.
    CSAXSoftwareUpdate reader;
    if (!reader.Parse(document) || reader.files.size() != 1000) state.SkipWithError("not read");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(document.size()));
  state.counters["document_bytes"] = double(document.size());
}
BENCHMARK(BM_ReadUpdateDocumentOf1000Files)->Unit(benchmark::kMillisecond);

void BM_CheckVersionOf1000PlugIns(benchmark::State& state) {
  std::string support = Scratch() + "/support";
  std::filesystem::create_directories(support + "/Plugins");
  // Set before any CheckVersion: the files are written under support/Plugins, while the entries
  // below name them as ~/Plugins/, and HOME is the folder above support.
  gAppSupportFolderSpec.Specify(support.c_str());
  std::vector<std::unique_ptr<UpdateFile>> files;
  for (int i = 0; i < 1000; ++i) {
    std::string leaf = "r" + std::to_string(i) + ".crep";
    CFileSpec spec;
    spec.Specify((support + "/Plugins/" + leaf).c_str());
    auto* file = new CXDataFile;
    file->IDataFile();
    file->Specify(&spec);
    // The library may call this function several times while it settles the iteration count, so
    // files left by an earlier call are replaced.
    file->CreateNewReplaceExisting(MakeFourCC("QS2M"), MakeFourCC("CREP"));
    file->InstantiateBlobList();
    Str255 version;
    StdToP("9.1", version);
    file->PutPStringObject(MakeFourCC("VERS"), 1, version);
    file->WriteBlobList(MakeFourCC("CREP"));
    file->Dispose();
    // The entry offers 9.0.9 against the 9.1 stored in the file, so the installed version is the
    // newer one.
    files.push_back(std::make_unique<UpdateFile>(
        "newfile", UpdateElement::Attributes{{"local_path", "~/Plugins/" + leaf}, {"version", "9.0.9"}}));
  }
  for (auto _ : state) {
    for (auto& file : files) file->CheckVersion();
    // Only the last entry is tested, which keeps the check's share of the timing small.
    if (!files.back()->HaveThisVersion()) state.SkipWithError("version not found");
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * 1000);
}
BENCHMARK(BM_CheckVersionOf1000PlugIns)->Unit(benchmark::kMillisecond);

}  // namespace
