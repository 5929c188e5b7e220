// What the commands that settle posted invoices against each other without cash (contra,
// write-off) share: their refusal, which takes the whole command back, and the texts
// they show.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class CSelection;

// Adjustments: contra, write-off, refunds and cancellation.
inline constexpr int16_t kAdjustmentsPrivilege = 71;

// Why a settling command was taken back; thrown inside its database transaction.
struct SettlementRefusal {
  std::string text;
};

// The refusals of the last posting, joined, or fallback when it gave none.
std::string PostingRefusalText(const std::string& fallback);

// Posts the transactions without questions or alerts; throws SettlementRefusal with
// posting's own text when it refuses any of them.
void PostOrRefuse(CSelection* selection, const std::string& what);

// Shows a refusal as a warning titled by the command.
void ShowSettlementRefusal(const char* title, const std::string& text);

// Runs the command's work as one abortable database transaction of the kind: committed and
// the transactions list told when it ends, or taken back whole with the refusal (or the
// exception's text) shown under the title. True when committed.
bool RunSettlement(int16_t kind, const char* title, const std::function<void()>& work);
