// The clipboard over the general pasteboard. What another program put there is untrusted:
// a damaged blob list reads as an empty list and an image that does not decode is no data.
#include "framework/core/clipboard.h"

#include <algorithm>
#include <cstring>

#include "foundation/bytes/bloblist.h"
#include "foundation/core/log.h"
#include "platform/memory.h"
#include "foundation/text/pstring.h"
#include "foundation/text/stringlists.h"
#include "foundation/text/textencoding.h"
#include "framework/core/application.h"
#include "framework/core/appdelegate.h"
#include "framework/core/bartender.h"
#include "framework/views/window.h"
#include "platform/alert.h"
#include "platform/pasteboard.h"

// Moves data between handles and the general pasteboard, with PasteboardTypeFor translating the
// four-character types, and shows or hides the clipboard window. Writes by type go through
// PutGlobalScrap; reads by type go through GetGlobalScrap, which also answers length queries by
// way of dataSize. Toggle, Suspend and Resume call the conversion hooks only for a Status of 0 or
// 1, so the base class, which answers 2, skips them there.
CClipboard* gClipboard = nullptr;

namespace {

constexpr char kPrivatePrefix[] = "org.quillstack.Quillstack";

platform::Pasteboard& Board() { return platform::Pasteboard::General(); }

platform::Bytes BytesOf(Handle h) {
  int64_t size = GetHandleSize(h);
  // An empty handle returns here, before its pointer is read.
  if (size <= 0) return {};
  return platform::Bytes(reinterpret_cast<uint8_t*>(*h), reinterpret_cast<uint8_t*>(*h) + size);
}

bool FillHandle(Handle h, const platform::Bytes& bytes) {
  SetHandleSize(h, int64_t(bytes.size()));
  // SetHandleSize reports nothing here, so a failed resize shows only in the size read back.
  // Without this test the copy could run past the block.
  if (GetHandleSize(h) != int64_t(bytes.size())) return false;
  if (!bytes.empty()) std::memcpy(*h, bytes.data(), bytes.size());
  return true;
}

// Command 22's title from list 128: item 6 "Show Clipboard", item 7 "Hide Clipboard".
void RetitleToggle(int16_t item) {
  if (!gBartender) return;
  Str255 title;
  GetIndStringFromResource(title, 128, item);
  gBartender->SetCmdText(cmdToggleClipboard, title);
}

}  // namespace

std::string PasteboardTypeFor(OSType type) {
  std::string prefix = kPrivatePrefix;
  switch (type) {
    case 'RGpa': return prefix + ".reporteditor.parts";
    case 'RGco': return prefix + ".reporteditor.columns";
    case 'RGce': return prefix + ".reporteditor.cells";
    case 'QSfi': return prefix + ".formeditor.objects";
    case 'itms': return prefix + ".uiform.objects";
    case 'UBLO': return prefix + ".userprefs";
    case 'JPEG': return platform::kPasteboardTypeJPEG;
    case 'PNG ': return platform::kPasteboardTypePNG;
    case 'TIFF': return platform::kPasteboardTypeTIFF;
    case 'PDF ': return platform::kPasteboardTypePDF;
    case 'TEXT':
    // Both text types share one pasteboard type, so data put as 'utxt' can be read as 'TEXT'.
    case 'utxt': return platform::kPasteboardTypeString;
    default:
      ConsoleOutput("[ERROR] FIXME unknown type");
      return {};
  }
}

void CClipboard::IClipboard(CApplication* application) {
  IDirector(application);
  dataSize = 0;
  privateChanged = 0;
  windowShown = 0;
}

void CClipboard::PutGlobalScrap(OSType type, Handle data) {
  std::string pbType = PasteboardTypeFor(type);
  if (pbType.empty()) return;
  Board().AddTypes({pbType});
  Board().SetData(pbType, BytesOf(data));
}

bool CClipboard::GetGlobalScrap(OSType type, Handle data) {
  std::string pbType = PasteboardTypeFor(type);
  std::optional<platform::Bytes> bytes;
  if (!pbType.empty()) bytes = Board().DataForType(pbType);
  if (!data) {
    // This is the length as stored: for 'TIFF' it counts the TIFF bytes, not those of the PNG that
    // a read delivers. An unmapped type or missing data gives 0.
    dataSize = bytes ? uint32_t(bytes->size()) : 0;
    return true;
  }
  if (!bytes) return false;
  if (type == 'TIFF') {
    platform::Bytes png;
    if (!platform::ConvertImageToPNG(*bytes, &png)) return false;
    return FillHandle(data, png);
  }
  return FillHandle(data, *bytes);
}

bool CClipboard::GetData(OSType type, Handle* data) {
  Handle h = NewHandle(0);
  if (h && GetGlobalScrap(type, h)) {
    *data = h;
    return true;
  }
  DisposeHandle(h);
  *data = nullptr;
  return false;
}

uint32_t CClipboard::DataSize(OSType type) {
  // 'PICT' has no entry in PasteboardTypeFor, so leaving early avoids its error message; dataSize
  // keeps its earlier value.
  if (type == 'PICT') return 0;
  GetGlobalScrap(type, nullptr);
  return dataSize;
}

void CClipboard::PrivateChanged() {
  privateChanged = 1;
  // The hooks do nothing in this class. A subclass can rely on the order: conversion, then
  // ScrapConverted, then the redraw.
  ConvertPrivate();
  ScrapConverted();
  UpdateDisplay();
}

bool CClipboard::TypeAvailable(OSType type) {
  std::string pbType = PasteboardTypeFor(type);
  return !pbType.empty() && Board().HasType(pbType);
}

void CClipboard::ClearClipboard() { Board().ClearContents(); }

void CClipboard::PutBlobList(CBlobList* list, OSType type) {
  Handle flat = list ? list->FlattenToHandle('BLOB') : nullptr;
  // A null list and a failed flattening both end in a beep, with the pasteboard left as it was.
  if (!flat) {
    platform::Beep();
    return;
  }
  PutGlobalScrap(type, flat);
  DisposeHandle(flat);
}

CBlobList* CClipboard::GetBlobList(OSType type) {
  auto* list = new CBlobList;
  list->IBlobList();
  Handle flat = nullptr;
  if (DataSize(type) > 0 && GetData(type, &flat)) {
    // Damaged data from another program: the list stays empty.
    if (list->UnflattenFromHandle(flat) != noErr) {
      // The failed list is replaced, not reused, so nothing partly read reaches the caller, who
      // owns the list returned.
      list->Dispose();
      list = new CBlobList;
      list->IBlobList();
    }
  }
  DisposeHandle(flat);
  return list;
}

void CClipboard::PutUTF8Text(Handle text) {
  platform::Bytes bytes = BytesOf(text);
  // Text that is already valid UTF-8 goes out unchanged; only other bytes are converted from the
  // system encoding.
  std::string utf8 = IsValidUTF8(bytes.data(), int32_t(bytes.size()))
                         ? std::string(bytes.begin(), bytes.end())
                         : ConvertSystemToUTF8Encoding(bytes.data(), int32_t(bytes.size()), true);
  Board().DeclareTypes({platform::kPasteboardTypeString});
  Board().SetData(platform::kPasteboardTypeString, platform::Bytes(utf8.begin(), utf8.end()));
}

Handle CClipboard::GetUTF8Text() {
  std::optional<platform::Bytes> bytes = Board().DataForType(platform::kPasteboardTypeString);
  // Text of length zero is not the same as no text: it yields an empty handle, not null.
  if (!bytes) return nullptr;
  Handle h = NewHandle(0);
  if (h && !FillHandle(h, *bytes)) {
    DisposeHandle(h);
    return nullptr;
  }
  return h;
}

void CClipboard::Toggle() {
  if (!window) return;  // a clipboard without a window shows nothing
  if (windowShown) {
    CloseWind(window);
    return;
  }
  if (Status() == 0) {
    ConvertGlobal();
    ScrapConverted();
  }
  window->Select();
  windowShown = 1;
  UpdateDisplay();
  RetitleToggle(7);
}

// Unlike CDirector::Close, this hides the window and disposes of nothing, so Toggle can show it
// again later. It does not refuse, so it cannot stop a quit.
bool CClipboard::Close(bool) {
  if (!window || !windowShown) return true;
  // In the background the window is hidden by Suspend's HideSuspend; that state is undone before
  // the lasting Hide.
  if (gInBackground) window->ShowResume();
  CloseWind(window);
  return true;
}

bool CClipboard::CloseWind(CWindow* closing) {
  if (!closing) return true;
  closing->Hide();
  windowShown = 0;
  RetitleToggle(6);
  return true;
}

void CClipboard::Suspend() {
  if (Status() == 1) {
    ConvertPrivate();
    ScrapConverted();
  }
  if (window && windowShown) {
    window->HideSuspend();
    if (active) {
      DeactivateWind(window);
      // DeactivateWind has just cleared the flag. Setting it again records for Resume that the
      // clipboard was active.
      active = 1;
    }
  }
}

void CClipboard::Resume() {
  if (window && windowShown) {
    window->ShowResume();
    if (active) {
      ActivateWind(window);
      // Suspend left active at 1, so Activate returns before it reaches the gopher; the clipboard
      // therefore claims it here itself.
      BecomeGopher();
    }
  }
  if (Status() == 0 && window && windowShown) {
    ConvertGlobal();
    ScrapConverted();
    UpdateDisplay();
  }
}

void PutTextToClipboard(Handle text) {
  // PutGlobalScrap adds a type without clearing, so earlier contents have to go first.
  platform::Pasteboard::General().ClearContents();
  if (gClipboard) gClipboard->PutData('utxt', text);
}

void PutLinesToClipboard(std::string text) {
  // The text was passed by value, so the caller's string keeps its CRs; "a\rb" goes out as "a\nb".
  std::replace(text.begin(), text.end(), '\r', '\n');
  Handle handle = nullptr;
  if (PtrToHand(text.data(), &handle, Size(text.size())) == noErr && handle) {
    PutTextToClipboard(handle);
    DisposeHandle(handle);
  }
}
