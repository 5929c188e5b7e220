// The loop domains of foreach: a numeric range with inclusive bounds, the items of a
// text split at line feeds, carriage returns or commas, the lines of a local text file or
// of a URL downloaded first, and the keys of an array in the array's order. Each domain
// is a loop control variable whose value is the current item.
//
// A URL is downloaded with libcurl into a file created exclusively (O_EXCL, mode 0600)
// inside a folder made by mkdtemp, so no other local user can name, replace or read it.
#include "parser/compiler/loops.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string_view>

#include "foundation/core/alerts.h"
#include "foundation/files/datafile.h"
#include "foundation/files/filespec.h"
#include "foundation/core/log.h"
#include "foundation/net/libcurl.h"
#include "foundation/text/pstring.h"
#include "foundation/files/textfile.h"
#include "parser/compiler/compiler.h"
#include "parser/evaluator.h"
#include "parser/intrinsics/registry.h"
#include "parser/nametable.h"
#include "parser/parser.h"

namespace {

constexpr int16_t kErrPrivilege = 24;
constexpr int16_t kErrFileAccess = 53;
constexpr int32_t kLineBufferBytes = 10000;
constexpr const char kDownloadFileName[] = "download.tmp";

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// What a URL says about where it leads. Only http and https URLs that name a host are
// downloaded, and plain http only from this machine.
struct WebAddress {
  bool named = false;  // an http or https URL with a host
  bool secure = false;
  bool loopback = false;
};

WebAddress ReadWebAddress(const std::string& text) {
  WebAddress address;
  bool secure = StartsWith(text, "https://");
  if (!secure && !StartsWith(text, "http://")) return address;
  // Without libcurl it is still an address, which then cannot be downloaded.
  const LibCurl* libcurl = LoadLibCurl();
  address.named = libcurl == nullptr;
  if (libcurl == nullptr) return address;
  CURLU* url = libcurl->url();
  if (url == nullptr) return address;
  char* host = nullptr;
  if (libcurl->url_set(url, CURLUPART_URL, text.c_str(), 0) == CURLUE_OK &&
      libcurl->url_get(url, CURLUPART_HOST, &host, 0) == CURLUE_OK && host != nullptr &&
      host[0] != 0) {
    std::string_view name(host);
    in_addr numeric{};
    address.named = true;
    address.secure = secure;
    // Only a numeric 127.x.x.x is loopback: a name such as "127.example.com" is not.
    address.loopback = name == "localhost" || name == "[::1]" ||
                       (inet_pton(AF_INET, host, &numeric) == 1 &&
                        (ntohl(numeric.s_addr) >> 24) == 127);
  }
  libcurl->free(host);
  libcurl->url_cleanup(url);
  return address;
}

void SetLoopText(tValue* value, std::string_view text) {
  KillOperand(value);
  MakeTextValue(value, text);
}

// The item that starts at `offset`, moving the offset past its delimiter (and the spaces
// after it when asked). False when there was neither a delimiter nor anything before it.
bool NextItem(std::string_view text, size_t& offset, char delimiter, bool skipBlanks,
              std::string_view& item) {
  if (offset > text.size()) offset = text.size();
  size_t at = text.find(delimiter, offset);
  bool delimited = at != std::string_view::npos;
  size_t end = delimited ? at : text.size();
  item = text.substr(offset, end - offset);
  offset = delimited ? at + 1 : text.size();
  if (skipBlanks) {
    while (offset < text.size() && text[offset] == ' ') ++offset;
  }
  return delimited || !item.empty();
}

class CForLoopListIdent : public CLoopControl {
 public:
  void Dispose() override {
    KillOperand(&text_);
    CLoopControl::Dispose();
  }
  // Takes the text value over.
  void Set(tValue* text) {
    CopyOperandDestructive(text, &text_);
    std::string_view whole = TextOf(&text_);
    delimiter_ = whole.find('\n') != std::string_view::npos   ? '\n'
                 : whole.find('\r') != std::string_view::npos ? '\r'
                                                              : ',';
  }
  bool Next() override {
    std::string_view item;
    if (!NextItem(TextOf(&text_), offset_, delimiter_, true, item)) return false;
    SetLoopText(&value, item);
    return true;
  }

 private:
  tValue text_;
  char delimiter_ = ',';
  size_t offset_ = 0;
};

class CForLoopArrayIdent : public CLoopControl {
 public:
  void Dispose() override {
    if (array_ != nullptr) array_->Release();
    array_ = nullptr;
    CLoopControl::Dispose();
  }
  void Set(CAssociativeArray* array) {
    array_ = array;
    array_->Retain();
  }
  bool Next() override {
    ++position_;
    if (array_ == nullptr || position_ > array_->GetNumItems()) return false;
    CIdentifier* element = array_->IdentifierAt(position_);
    Str63 key;
    element->GetName(key);
    SetLoopText(&value, PToStd(key));
    return true;
  }

 private:
  CAssociativeArray* array_ = nullptr;
  int32_t position_ = 0;
};

class CForLoopFileIdent : public CLoopControl {
 public:
  void Dispose() override {
    if (file_ != nullptr) file_->Dispose();
    file_ = nullptr;
    if (downloaded_) RemovePrivateDownload(path_);
    CLoopControl::Dispose();
  }
  // Opens the file and reads its first line; false when it cannot be opened, and the loop
  // then makes no pass.
  bool Open(const std::string& path, bool downloaded) {
    path_ = path;
    downloaded_ = downloaded;
    if (file_ != nullptr) file_->Dispose();
    file_ = new CTextFile;
    file_->IDataFile();
    CFileSpec spec;
    spec.Specify(path.c_str());
    file_->Specify(&spec);
    if (file_->Open(fsRdPerm) != noErr) return false;
    file_->UseBufferedIO(kLineBufferBytes);
    ReadLine();
    return true;
  }
  bool Next() override {
    if (!lineRead_) return false;
    // The line without its end: trailing control bytes go, tabs stay.
    size_t length = line_.size();
    while (length > 0) {
      auto last = static_cast<unsigned char>(line_[length - 1]);
      if (last >= 32 || last == '\t') break;
      --length;
    }
    SetLoopText(&value, std::string_view(line_).substr(0, length));
    ReadLine();
    return true;
  }

 private:
  // A line longer than the buffer comes in pieces, which are joined.
  void ReadLine() {
    line_.clear();
    lineRead_ = false;
    char buffer[kLineBufferBytes];
    for (;;) {
      int32_t count = file_->ReadLine(buffer, kLineBufferBytes, kReadAnyLineEnd);
      if (count <= 0) return;
      lineRead_ = true;
      line_.append(buffer, size_t(count));
      char last = buffer[count - 1];
      if (count < kLineBufferBytes || last == '\r' || last == '\n') return;
    }
  }

  std::string path_;
  bool downloaded_ = false;
  CTextFile* file_ = nullptr;
  std::string line_;
  bool lineRead_ = false;
};

// The text file the user picks instead of one that cannot be opened; empty when the user
// cancels or there is no one to ask.
std::string AskForTextFile() {
  if (gNoGUI) return {};
  static constexpr OSType kTypes[] = {
      MakeFourCC("TEXT"), MakeFourCC("CSV "), MakeFourCC("TSV "), MakeFourCC("QIF "),
      MakeFourCC("QBO "), MakeFourCC("OFX "), MakeFourCC("HTML"), MakeFourCC("XML "),
  };
  Str255 prompt;
  CopyCtoPstr("Please choose a text file", prompt, 255);
  CFileSpec spec;
  if (!spec.AskOpen(prompt, kTypes, int16_t(std::size(kTypes)))) return {};
  return spec.GetNativePathString();
}

CLoopControl* MakeFileLoop(CParser* parser, tValue* argument) {
  if (!TextArgument(parser, argument)) return nullptr;
  std::string path(TextOf(argument));
  bool url = ReadWebAddress(path).named;
  // A script without file access reads only what it downloads.
  bool fileAccess = parser->FileAccessAllowed();
  if (!fileAccess && !url) {
    parser->Error(kErrPrivilege);
    return nullptr;
  }
  auto* loop = new CForLoopFileIdent;
  if (url) {
    std::string downloaded;
    int32_t failure = DownloadURLToPrivateFile(path, &downloaded);
    if (failure != 0) {
      // The loop makes no pass; the failure is in the log.
      ConsoleOutput("[ERROR] download of %s failed with code %d", path.c_str(), int(failure));
      loop->value = tValue();
      MakeErrorValue(&loop->value, kErrFileAccess);
      return loop;
    }
    path = downloaded;
  } else if (StartsWith(path, "file://")) {
    path.erase(0, 7);
  }
  if (loop->Open(path, url)) return loop;
  ConsoleOutput("[ERROR] cannot open text file %s", path.c_str());
  // The user may pick another file; otherwise the loop makes no pass.
  std::string chosen = fileAccess && !url ? AskForTextFile() : std::string();
  if (!chosen.empty()) loop->Open(chosen, false);
  return loop;
}

}  // namespace

bool GetNextDelimitedItemFromText(tValue* text, tValue* item, char delimiter, bool skipBlanks) {
  std::string whole(TextOf(text));
  size_t offset = 0;
  std::string_view piece;
  bool produced = NextItem(whole, offset, delimiter, skipBlanks, piece);
  SetLoopText(item, piece);
  SetLoopText(text, std::string_view(whole).substr(offset));
  return produced;
}

void FnCreateLoop(CParser* parser, tParamList* arguments, tValue* result) {
  if (!CheckArgumentCount(parser, arguments, 1, kAnyArgumentCount)) return;
  if (!NumberArgument(parser, (*arguments)[0])) return;
  auto type = tToken(TruncateToInt32((*arguments)[0]->number));
  int32_t count = arguments->Count() - 1;
  CLoopControl* loop = nullptr;
  if (type == TOK_LOOP_RANGE) {
    if (count < 2) return parser->Error(kErrWrongArgumentCount);
    int32_t bounds[3] = {0, 0, 1};
    for (int32_t i = 0; i < count && i < 3; ++i) {
      tValue* bound = (*arguments)[i + 1];
      parser->ForceNumeric(bound);
      if (bound->kind != VNUMBER) return parser->Error(kErrTypeConversion);
      bounds[i] = TruncateToInt32(bound->number);
    }
    auto* range = new CForLoopNumericRangeIdent;
    range->Set(bounds[0], bounds[1], bounds[2]);
    loop = range;
  } else if (type == TOK_LOOP_TEXT) {
    if (count < 1) return parser->Error(kErrWrongArgumentCount);
    tValue* text = (*arguments)[1];
    if (text->kind == VERROR || !parser->ForceText(text, kFmtDefault, kDateFormDocument)) {
      return parser->Error(kErrTypeConversion);
    }
    auto* list = new CForLoopListIdent;
    list->Set(text);
    loop = list;
  } else if (type == TOK_LOOP_ARRAY) {
    if (count < 1) return parser->Error(kErrWrongArgumentCount);
    tValue* array = (*arguments)[1];
    if (array->kind != VARRAY || array->array == nullptr) return parser->Error(kErrTypeConversion);
    auto* keys = new CForLoopArrayIdent;
    keys->Set(array->array);
    loop = keys;
  } else if (type == TOK_LOOP_TEXTFILE) {
    if (count < 1) return parser->Error(kErrWrongArgumentCount);
    loop = MakeFileLoop(parser, (*arguments)[1]);
  } else if (TokenToFileNum(type) >= 0) {
    loop = MakeSelectionLoop(parser, type, count >= 1 ? (*arguments)[1] : nullptr);
  }
  if (loop == nullptr) return;
  Str255 name;
  CopyCtoPstr("__forloop", name, 255);
  loop->SetName(name);
  loop->isVolatile = true;
  loop->table = parser->nameTable;
  KillOperand(result);
  result->kind = VLOOPCONTROL;
  result->ident = loop;
}

void FnLoopNext(CParser* parser, tParamList* arguments, tValue* result) {
  const tValue* argument = arguments->Count() > 0 ? (*arguments)[0] : nullptr;
  auto* loop = argument != nullptr && argument->kind == VLOOPCONTROL
                   ? dynamic_cast<CLoopControl*>(argument->ident)
                   : nullptr;
  if (loop == nullptr) return parser->Error(kErrTypeConversion);
  SetNumber(result, loop->Next() ? 1 : 0);
}

// --- Downloads ---

namespace {

size_t WriteBody(char* bytes, size_t size, size_t count, void* file) {
  return std::fwrite(bytes, size, count, static_cast<FILE*>(file));
}

}  // namespace

int32_t DownloadURLToPrivateFile(const std::string& url, std::string* path) {
  path->clear();
  const LibCurl* libcurl = LoadLibCurlForDownload();
  if (libcurl == nullptr) return CURLE_FAILED_INIT;
  std::error_code ignored;
  std::string folder = std::filesystem::temp_directory_path(ignored).string();
  if (folder.empty()) folder = "/tmp";
  std::string pattern = folder + "/quillstack-download-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) return CURLE_WRITE_ERROR;
  std::string file = pattern + "/" + kDownloadFileName;
  int descriptor = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  FILE* out = descriptor >= 0 ? fdopen(descriptor, "wb") : nullptr;
  if (out == nullptr) {
    if (descriptor >= 0) close(descriptor);
    RemovePrivateDownload(file);
    return CURLE_WRITE_ERROR;
  }
  WebAddress address = ReadWebAddress(url);
  bool allowed = address.named && (address.secure || address.loopback);
  // Plain http only to this machine; a redirect may lead only to https.
  CURL* curl = allowed ? libcurl->easy_init() : nullptr;
  CURLcode code = allowed ? CURLE_FAILED_INIT : CURLE_UNSUPPORTED_PROTOCOL;
  if (curl != nullptr) {
    libcurl->easy_setopt(curl, CURLOPT_URL, url.c_str());
    libcurl->easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteBody);
    libcurl->easy_setopt(curl, CURLOPT_WRITEDATA, out);
    libcurl->easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    libcurl->easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    libcurl->easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    libcurl->easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    libcurl->easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
    // A stalled transfer ends rather than holding the script for ever.
    libcurl->easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    libcurl->easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 60L);
#if LIBCURL_VERSION_NUM >= 0x075500
    libcurl->easy_setopt(curl, CURLOPT_PROTOCOLS_STR, address.secure ? "https" : "http");
    libcurl->easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
#endif
    code = libcurl->easy_perform(curl);
    libcurl->easy_cleanup(curl);
  }
  bool written = std::fclose(out) == 0;
  if (code == CURLE_OK && !written) code = CURLE_WRITE_ERROR;
  if (code != CURLE_OK) {
    RemovePrivateDownload(file);
    return int32_t(code);
  }
  *path = file;
  return 0;
}

void RemovePrivateDownload(const std::string& path) {
  if (path.empty()) return;
  std::filesystem::path file(path);
  std::error_code ignored;
  std::filesystem::remove(file, ignored);
  std::filesystem::remove(file.parent_path(), ignored);
}
