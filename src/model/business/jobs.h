// Jobs and job-sheet entries. A job is work done for a client, quoted (QU), active (OP)
// or completed (CO); each job-sheet entry charges a quantity of a resource to a job at a
// cost and a sell price, and moves once from pending (PE) to processed (PR) when the
// transaction that bills it is posted; from then on its date, prices and status are fixed.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/core/dates.h"
#include "model/records/record.h"
#include "platform/mactypes.h"

inline constexpr uint16_t kJobQuoted = TwoLetterCode("QU");
inline constexpr uint16_t kJobActive = TwoLetterCode("OP");
inline constexpr uint16_t kJobCompleted = TwoLetterCode("CO");
inline constexpr uint16_t kEntryPending = TwoLetterCode("PE");
inline constexpr uint16_t kEntryProcessed = TwoLetterCode("PR");

class CJob : public CRecord {
 public:
  enum : int16_t {
    kCode = 4,
    kDescription = 5,
    kClient = 6,
    kComment = 7,
    kStartDate = 8,
    kMarkup = 9,
    kQuote = 10,
    kBilled = 11,
    kStatus = 12,
    kFlags = 13,
    kColour = 14,
    kWIPAccount = 15,
    kCategory1 = 16,
    kOrderNum = 20,
    kContact = 21,
    kPhone = 22,
    kEndDate = 23,
    kManager = 24,
    kPercentComplete = 25,
    kProject = 33,
    kTargetDate = 34,
    kCustom1 = 35,
  };
  // Flags: set on new jobs when the document asks; the document's markup applies.
  enum : int16_t { kNewJobFlag = 0x0001, kDefaultMarkupFlag = 0x0002 };

  CJob();

  void IRecord(CSelection* selection) override;
  // Quoted, started today, with the document's WIP account and markup.
  void New() override;
  void Duplicate() override;  // nothing billed, quoted
  bool TestMutability(int16_t field, StringPtr proposed) override;
  bool IsDeletable() override;
  bool IsBusy() override;
  int16_t RColour() override { return GetShort(kColour); }

  void RCode(StringPtr code) const { GetText(kCode, code); }
  void WCode(ConstStringPtr code) { SetText(kCode, code); }
  void RProject(StringPtr code) const { GetText(kProject, code); }
  void WProject(ConstStringPtr code) { SetText(kProject, code); }
  void RDesc(StringPtr text) { RLongPField(ImageView(), kDescription, 255, text); }
  void WDesc(ConstStringPtr text) { WLongPField(ImageBuffer(), kDescription, text, 255); }
  std::string RLongComment() { return RLongFieldString(kComment); }
  void WLongComment(const std::string& text);
  void RClient(StringPtr code) const { GetText(kClient, code); }
  void WClient(ConstStringPtr code) { SetText(kClient, code); }
  void RContact(StringPtr text) { RLongPField(ImageView(), kContact, 63, text); }
  void WContact(ConstStringPtr text) { WLongPField(ImageBuffer(), kContact, text, 63); }
  void ROrderNo(StringPtr text) { Fetch(kOrderNum, text); }
  void WOrderNo(ConstStringPtr text) { WLongPField(ImageBuffer(), kOrderNum, text, 31); }
  void RPhone(StringPtr text) const { GetText(kPhone, text); }
  void WPhone(ConstStringPtr text) { SetText(kPhone, text); }
  void RManager(StringPtr text) const { GetText(kManager, text); }
  void WManager(ConstStringPtr text) { SetText(kManager, text); }
  // An empty WIPAccount reads as the document's default.
  void RWIPAccount(StringPtr code) const;
  void WWIPAccount(ConstStringPtr code) { SetText(kWIPAccount, code); }
  void RCategory(int16_t n, StringPtr text) const;
  void WCategory(int16_t n, ConstStringPtr text);
  // n 1 to 4: Custom1 to Custom4; 5 to 8: Custom5 to Custom8 (fields n + 35); other n:
  // nothing.
  void RUser(int16_t n, StringPtr text);
  void WUser(int16_t n, ConstStringPtr text);

  tDate RStartDate() const { return GetDate(kStartDate); }
  void WStartDate(tDate date) { SetDate(kStartDate, date); }
  tDate RTargetDate() const { return GetDate(kTargetDate); }
  void WTargetDate(tDate date) { SetDate(kTargetDate, date); }
  tDate REndDate() const { return GetDate(kEndDate); }
  void WEndDate(tDate date) { SetDate(kEndDate, date); }
  // The document's default markup while the job follows it.
  double RMarkup() const;
  void WMarkup(double percent) { SetDouble(kMarkup, percent); }
  double RQuote() const { return GetMoney(kQuote); }
  void WQuote(double amount) { SetMoney(kQuote, amount); }
  double RBilled() const { return GetMoney(kBilled); }
  void WBilled(double amount) { SetMoney(kBilled, amount); }
  float RPercentComplete() const { return GetFloat(kPercentComplete); }
  void WPercentComplete(float percent) { SetFloat(kPercentComplete, percent); }
  uint16_t RStatus() const { return GetTwoLetter(kStatus); }
  void WStatus(uint16_t status) { SetTwoLetter(kStatus, status); }
  void WColour(int16_t colour) { SetShort(kColour, colour); }
  bool TestFlags(int16_t mask) const { return (GetShort(kFlags) & mask) != 0; }
  void SetFlags(int16_t mask, int16_t value) {
    SetShort(kFlags, int16_t((GetShort(kFlags) & ~mask) | (value & mask)));
  }
  // The client's price code; "A" when no name has the client's code or it has none.
  void RPriceCode(StringPtr letter) const;
};

class CJobEntry : public CRecord {
 public:
  enum : int16_t {
    kJob = 4,
    kQty = 5,
    kResource = 6,
    kDate = 7,
    kCostCentre = 8,
    kAccount = 9,
    kPeriod = 10,
    kUnits = 11,
    kCostPrice = 12,
    kSellPrice = 13,
    kMemo = 14,
    kDestTransSeq = 15,
    kSourceTransSeq = 16,
    kDateEntered = 17,
    kFlags = 18,
    kColour = 19,
    kStatus = 20,
    kType = 21,
    kAnalysis = 22,
    kActivityCode = 24,
    kComments = 25,
    kBatch = 26,
    kEnteredBy = 27,
    kSerialNumber = 28,
    kStockLocation = 29,
    kTimeProcessed = 33,
  };

  CJobEntry();

  void IRecord(CSelection* selection) override;
  // Pending, dated and entered today, a quantity of 1, entered by the current user.
  void New() override;
  // A pending copy, billed by nothing, entered today by the current user.
  void Duplicate() override;
  bool TestMutability(int16_t field, StringPtr proposed) override;
  bool IsDeletable() override { return RStatus() != kEntryProcessed; }
  int16_t RColour() override { return GetShort(kColour); }

  virtual void RDescription(StringPtr text);
  virtual void RComment(StringPtr text);
  virtual void WDescription(ConstStringPtr text);
  virtual void WComment(ConstStringPtr text);
  std::string RLongDescription() { return RLongFieldString(kMemo); }
  void WLongDescription(const std::string& text);

  void RJob(StringPtr code) const { GetText(kJob, code); }
  void WJob(ConstStringPtr code) { SetText(kJob, code); }
  void RResource(StringPtr code) const { GetText(kResource, code); }
  void WResource(ConstStringPtr code) { SetText(kResource, code); }
  void RUnit(StringPtr text) const { GetText(kUnits, text); }
  void WUnit(ConstStringPtr text) { SetText(kUnits, text); }
  void RCostCentre(StringPtr code) const { GetText(kCostCentre, code); }
  void WCostCentre(ConstStringPtr code) { SetText(kCostCentre, code); }
  void RAccount(StringPtr code) const { GetText(kAccount, code); }
  void WAccount(ConstStringPtr code) { SetText(kAccount, code); }
  void RAnalysis(StringPtr text) const { GetText(kAnalysis, text); }
  // Cut to their fields (31 and 15 characters).
  void WSerial(ConstStringPtr text) { SetText(kSerialNumber, text); }
  void WLocation(ConstStringPtr text) { SetText(kStockLocation, text); }
  tDate RDate() const { return GetDate(kDate); }
  void WDate(tDate date) { SetDate(kDate, date); }
  double RQty() const { return GetDouble(kQty); }
  // Stored at single precision, as the entry window shows it.
  void WQty(double quantity) { SetDouble(kQty, double(float(quantity))); }
  double RCostPrice() const { return GetMoney(kCostPrice); }
  void WCostPrice(double amount) { SetMoney(kCostPrice, amount); }
  double RSellPrice() const { return GetMoney(kSellPrice); }
  void WSellPrice(double amount) { SetMoney(kSellPrice, amount); }
  int16_t RPeriod() const { return GetShort(kPeriod); }
  void WPeriod(int16_t period) { SetShort(kPeriod, period); }
  uint16_t RStatus() const { return GetTwoLetter(kStatus); }
  // Processed also stamps TimeProcessed with now.
  void WStatus(uint16_t status);
  uint16_t RType() const { return GetTwoLetter(kType); }
  void WType(uint16_t type) { SetTwoLetter(kType, type); }
  // The sequence number of the transaction that billed the entry.
  void WBilled(int32_t sequence) { SetLong(kDestTransSeq, sequence); }
  void SetFlags(int16_t mask, int16_t value) {
    SetShort(kFlags, int16_t((GetShort(kFlags) & ~mask) | (value & mask)));
  }

 private:
  void StampEntered();
};

// Sets the status of the job with this code; a completed job stays completed when asked
// to reopen with keepCompleted, and completing stamps an empty EndDate with today.
// Nothing happens unless exactly one job has the code and its lock is granted.
void ChangeJobStatus(ConstStringPtr code, uint16_t status, bool keepCompleted);
