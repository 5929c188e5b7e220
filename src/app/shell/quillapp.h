// CQuillApp, the one application object: its start-up sequence up to the end of the
// platform's launch, its own make steps (file parameters, menus, desktop, clipboard), the
// closing of windows in bulk, the commands that end at the application, and the orderly
// exit. The platform's event loop is the main loop; the object runs none of its own.
#pragma once

#include <cstdint>

#include "framework/core/application.h"

class CAppleEvent;
class CDirector;
class CList;
class CWindow;

// The navigator window while a document is open; null otherwise.
extern CDirector* gNavigator;
// Set while the Close All Windows command runs: document windows close too.
extern bool gCloseAllHACK;
// Set each time the application comes back to the front (the related-field search reads it).
extern bool gJobsGibbly;
// The type of the previous document version's files.
extern OSType gPrevVerFileType;
// Icon names of the document types for menu 86 (items 1, 3 and 4); indices 1 and 2 stay empty.
extern const char* docIconRefs[5];

// A bulk close: the directors to close, whether one refused, whether the document closes.
struct tClosePB {
  CList* list = nullptr;
  bool cancelled = false;
  bool closingDocument = false;
};

class CQuillApp : public CApplication {
 public:
  // The start-up sequence up to the end of the platform's launch.
  void IQuillApp();

  void InitToolbox() override;
  void SetUpFileParameters() override;
  void SetUpMenus() override;
  void MakeDesktop() override;
  void Resume() override;
  // Once launched: the command-line actions start.
  void Preload() override;
  // The platform terminates: the open document's files, the navigator, the preferences
  // (written back only when they were read at launch) and the application records go.
  void Exit() override;
  void DoCommand(int32_t command) override;
  void UpdateMenus() override;
  void OpenDocument(CFileSpec* spec) override;
  // The application's idle tasks (app/idle.h).
  void Dawdle(int32_t& sleep) override;
  // By class and id (appleevents.cpp); the code is set on the event.
  void DoAppleEvent(CAppleEvent* event) override;

  // Closes the windows of the desktop; document windows, the navigator and the welcome
  // window only when the document closes. A director that refuses stops it: answers
  // whether every window closed.
  bool CloseAll(bool closingDocument);
};

void Add_To_Close_List(CWindow* window, tClosePB* record);
void Add_Floater_To_Close_List(CWindow* window, tClosePB* record);
void Close_It(CDirector* director, tClosePB* record);
