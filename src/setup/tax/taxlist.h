// The tax code list (command 12511): every tax code with its rates, in a modal window. Its
// changes are written as they are made; OK keeps them and has the document's tax table read
// again, Cancel has the shell write the table as it was back over them. CTaxRecList is the
// record list of tax codes, which shows the rates each code has in effect; the code checks'
// choice list of tax codes uses it too.
#pragma once

#include <cstdint>

#include "lists/recordlist.h"
#include "lists/windows/filelist.h"

class CTaxTab;

class CTaxRecList : public CRecordList {
 public:
  static constexpr int16_t kClass = 31;
  // Pseudo fields: the first-period, second-period and current effective rates.
  enum : int16_t { kEffectiveRate1 = -1, kEffectiveRate2 = -2, kEffectiveRateNow = -3 };
  static constexpr int16_t kRateFormat = 12;

  void GetText(int32_t row, int16_t column, StringPtr text) override;
  // The table rates are worked out from; the document's when none was given.
  const CTaxTab* RateTable() const;

  CTaxTab* table = nullptr;  // not owned
};

class CTaxForm : public CFileList {
 public:
  static constexpr int16_t kForm = 9246;
  static constexpr int32_t kCommand = 12511;
  static constexpr int16_t kColumnSet = 799;
  static constexpr int16_t kToolbar = 80;
  static constexpr int16_t kDeleteKind = 37;  // "Tax Code"
  enum : int16_t { kOKItem = 1, kCancelItem = 2, kCodesItem = 3 };
  enum : int32_t { kDeleteCommand = 3010, kRereadCommand = 3145728 };
  static constexpr uint16_t kSelectionMode = 0x8000;

  // Runs the list modally over every tax code; true when it ended with OK.
  static bool Run();

  void Setup(CObject* data) override;
  void Dispose() override;
  void DoCommand(int32_t command) override;
  void UpdateMenus() override;
  void InsertToolbar() override;
  void ItemHit(int16_t item) override;

  CTaxTab* Table() const { return table; }

 private:
  CTaxTab* table = nullptr;  // owned
  bool singleUser = false;
};

// Registers the command, the record list's class and the tax code window.
void InstallTaxList();
