// What the commands that settle posted invoices against each other without cash (contra,
// write-off) share: their refusal, which takes the whole command back, and the texts
// they show.
#pragma once

#include <cstdint>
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
