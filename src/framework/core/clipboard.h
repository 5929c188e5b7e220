// CClipboard, the framework's clipboard (gClipboard): puts data on and gets data from the
// general pasteboard by four-character data type, and owns the clipboard window shown
// and hidden with command 22. The application makes it without a window until the
// window's owner gives it one; every window operation is then harmless.
#pragma once

#include <cstdint>
#include <string>

#include "framework/core/director.h"
#include "platform/mactypes.h"

class CBlobList;

// Command 22, Show or Hide Clipboard.
enum : int32_t { cmdToggleClipboard = 22 };

// The pasteboard type of a data type; empty (and logged) for a type outside the map.
std::string PasteboardTypeFor(OSType type);

class CClipboard : public CDirector {
 public:
  virtual void IClipboard(CApplication* application);

  virtual void Toggle();
  virtual void PutGlobalScrap(OSType type, Handle data);
  // With a handle: false when there is no such data, else the handle holds it (TIFF as
  // PNG). Without: the data's length goes to dataSize and the answer is true.
  virtual bool GetGlobalScrap(OSType type, Handle data);
  virtual int16_t Status() { return 2; }
  virtual void ScrapConverted() {}
  virtual void ConvertGlobal() {}
  virtual void ConvertPrivate() {}
  virtual void PutData(OSType type, Handle data) { PutGlobalScrap(type, data); }
  // A new handle with the data; null and false when there is none.
  virtual bool GetData(OSType type, Handle* data);
  virtual uint32_t DataSize(OSType type);
  virtual void PrivateChanged();
  virtual void UpdateDisplay() {}

  bool TypeAvailable(OSType type);
  void ClearClipboard();
  void PutBlobList(CBlobList* list, OSType type);
  // Never null; empty when there is no data or it does not read as a blob list.
  CBlobList* GetBlobList(OSType type);
  void PutUTF8Text(Handle text);
  // Null when the pasteboard holds no text.
  Handle GetUTF8Text();

  void Suspend() override;
  void Resume() override;
  bool Close(bool quitting) override;
  bool CloseWind(CWindow* window) override;

  uint32_t dataSize = 0;
  uint8_t privateChanged = 0;
  uint8_t windowShown = 0;
};

extern CClipboard* gClipboard;

// Clears the pasteboard and puts the text as 'utxt'.
void PutTextToClipboard(Handle text);
// The same for a text of lines ended by CR (as fields hold them), with LF line ends.
void PutLinesToClipboard(std::string text);
