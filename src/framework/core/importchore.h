// The import chore: a file dropped on a list window (or otherwise handed to it) is
// imported from the main loop. The chore decides from the list's table, the file's
// extension, the first bytes of the file, the Option key and the document's kind which
// road the file takes: an XML import, a bank statement, the asset script, the accounts
// import form, the import configuration form or the importer of the list's table. The
// destinations belong to the import, banking, script and list layers above, which fill in
// the hooks; a road whose hook is missing is logged and the file closed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "framework/core/chore.h"

class CFileSpec;
class CTextFile;

struct ImportHooks {
  // Imports the XML file into the table; answers whether the import reported a log file.
  bool (*xmlImport)(CTextFile* file, int16_t table) = nullptr;
  // The table's list window, when open, selects the records from that sequence number on.
  void (*selectNew)(int16_t table, uint32_t firstNewSequence) = nullptr;
  // The asset import script ("VADevev:DoAssetImport") with the file's text.
  void (*assetImport)(const std::string& text) = nullptr;
  // The accounts import form, modally, over the file.
  void (*accountsImport)(CTextFile* file) = nullptr;
  // The import configuration form, which takes the file over.
  void (*importConfiguration)(CTextFile* file, int16_t kind) = nullptr;
  // The bank statement import form over a specification of the file.
  void (*statementImport)(const CFileSpec* spec) = nullptr;
  // The importer of the kind over the file and its list window: true when it is done,
  // false when the user asked for the import to run again.
  bool (*runImporter)(int16_t kind, CTextFile* file) = nullptr;
};
extern ImportHooks gImportHooks;

// The first bytes of a file that tell a structured file from plain text.
inline constexpr size_t kImportHeadBytes = 59;

enum class ImportRoute : uint8_t {
  kXMLImport,
  kStatementForm,      // a bank statement into the transactions list
  kAssetScript,        // the asset categories list
  kAccountsForm,       // the accounts list
  kConfigurationForm,  // the user sets up the import first
  kImporter,           // the importer of the kind
};

struct ImportPlan {
  ImportRoute route;
  int16_t kind;  // the transactions list (5) becomes payments (11) with Option held
};

// The road a file takes. head holds the file's first bytes (at most kImportHeadBytes, fewer
// for a shorter file); kindFlags are the document's kind flags.
ImportPlan PlanImport(int16_t kind, const std::string& extension, const unsigned char* head,
                      size_t headLength, bool optionDown, uint8_t kindFlags);

class CImportChore : public CChore {
 public:
  void Dispose() override;  // with the file, when the chore still holds it

  // kind: the table of the list window that asked; file: open for reading, taken over.
  void IImportChore(int16_t kind, CTextFile* file);
  void Perform(int32_t& sleep) override;

  int16_t kind = 0;
  CTextFile* file = nullptr;

 private:
  void CloseFile();
  void ImportXML();
  void ImportText(ImportRoute route);
};
