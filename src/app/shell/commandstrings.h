// Short commands of navigator panels, the welcome page, report hot links and reminder
// messages: a four-character verb with up to two text arguments. ParseCommandString splits
// one, NavDispatch carries its verb out (mostly an application command, a list window on a
// tab, or a new record in a list), and DoDrillDown opens the record form of what a link
// found. The list windows, the navigator and the services of later subsystems are reached
// through gNavHooks; unset, each does nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/mactypes.h"

class AssociativeList;
class CForm;
class CObject;
class CObservable;
class CSelection;

// Who sent a command. A document's own texts (its messages) and panels or reports from
// outside the standard plug-ins may carry verbs that run code or programs; those run only
// for a document whose scripts the user trusts.
enum class tCommandSource : uint8_t { kProgram, kDocument };

struct NavHooks {
  // List windows and enquiries, named by the command that opens them.
  std::function<bool(int32_t list)> listExists;
  // The list's own selection (the list keeps it), a redraw after it changed, and a
  // command to the list's pane (highlight all 3006, show the selection 108739).
  std::function<CSelection*(int32_t list)> listSelection;
  std::function<void(int32_t list)> redrawList;
  std::function<void(int32_t list, int32_t command)> paneCommand;
  // Highlights a record (by its record number) in the list.
  std::function<void(int32_t list, int32_t recordNumber)> highlightRecord;
  // Enquiries: whether they show purchases, and the hint they take (a tab name or empty).
  std::function<void(int32_t enquiry, bool purchases)> setEnquiryPurchases;
  std::function<void(int32_t enquiry, const std::string& tabName)> enquiryTakeHint;
  std::function<void(int32_t list, int32_t tabCommand)> selectTab;
  std::function<void(int32_t list, const std::string& tabName)> selectTabNamed;
  // A command sent to the list window (New 3008, Close 4).
  std::function<void(int32_t list, int32_t command)> listCommand;
  // The account form's type hint for the next new account ('neac').
  std::function<void(const std::string& typeCode)> setAccountTypeHint;
  // The navigator: a panel by name (empty: the current one again) and a refresh.
  std::function<void(const std::string& panel)> changePanel;
  std::function<void()> refreshPanel;
  // A command to the front window's director.
  std::function<void(int32_t command)> frontCommand;
  // Helper scripts by name; untitled for 'runu'.
  std::function<void(const std::string& name, bool untitled)> launchScriptApp;
  // Opens a document file; unset, the desktop's viewer for its type opens it.
  std::function<bool(const std::string& path)> openFile;
  std::function<void(const std::string& path)> revealFile;
  // False when no report document of that name is found.
  std::function<bool(const std::string& name)> printNamedReport;
  // Reports and custom forms of the plug-in folders: a preview with parameters, and a
  // form by name run to a preview.
  std::function<void(const AssociativeList& parameters)> previewReport;
  std::function<void(const std::string& name)> previewForm;
  // The related records of a search term ('vw..' verbs); null for none.
  std::function<CSelection*(OSType verb, const std::string& term)> hotJoin;
  // The accounts set-up form, modally ('view').
  std::function<void()> accountsSetup;
  // The body fetched from a service address; empty when nothing came. Unset: this build
  // makes no downloads, so a manual that is not on disk stays unopened.
  std::function<std::string(const std::string& address)> download;
  // Whether command N is enabled now; unset, the menu-bar manager answers.
  std::function<bool(int32_t command)> commandEnabled;
};
extern NavHooks gNavHooks;

// Splits the command string (a P-string, with or without enclosing double quotes) into its
// verb and arguments; either argument may be null. A string too short for a verb gives 0.
void ParseCommandString(ConstStringPtr command, OSType* verb, StringPtr first, StringPtr second);

// Carries the verb out; a non-empty tip is queued as a coach tip first.
void NavDispatch(OSType verb, const std::string& argument, const std::string& tip,
                 tCommandSource source = tCommandSource::kProgram);
// Parses and dispatches a whole command string (the second argument is the tip).
void DispatchCommandString(const std::string& command, tCommandSource source);

// Runs the report of that name, or of that path below a reports folder (":Sales:Summary"),
// through the report engine (gNavHooks.printNamedReport); one it does not find is told by
// message 167. Without a report engine nothing happens.
void PrintNamedReport(const std::string& name);

// Opens the record form of that class and template on the selection, which it takes
// over: modeless, or bringing forward a window that already shows one of its records, when
// the asker (else the front window) is not modal and the template may; otherwise modally,
// the observer told "After" when the form is accepted. Record codes stay locked meanwhile.
// A class without a form disposes of the selection, beeps and logs.
void DoDrillDown(CForm* asker, CObservable* observer, int16_t classNumber, int16_t templateId,
                 CSelection* selection, const std::string& script);
// The record form for the selection's table; nothing for an empty selection.
void DoDrillDownSel(CSelection* selection);

// Whether verbs that run code may act for the open document now.
bool DocumentTrustedForCommands();
