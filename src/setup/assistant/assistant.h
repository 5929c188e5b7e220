// The set-up assistant of a new document: the financial year (required), the chart of
// accounts, the company details and whether the business accounts for tax, each step run
// from its button and marked done by its icon. Done is offered once the year is set.
#pragma once

#include <cstdint>
#include <string>

#include "framework/forms/form.h"

class CSetupForm : public CForm {
 public:
  static constexpr int16_t kForm = 17748;
  enum : int16_t {
    kDone = 1, kCancel = 2, kYear = 3, kChart = 4, kCompany = 5, kCompanyIcon = 12, kYearIcon = 13,
    kChartIcon = 14, kAccountForTax = 17, kTaxSetup = 20, kTaxIcon = 21,
  };
  // The icons of a step: to do, to look at again (the chart changed the tax codes), done.
  static constexpr int16_t kToDoIcon = 997, kLookAgainIcon = 998, kDoneIcon = 999;

  void Before(CObject* data) override;
  void After() override;
  void ItemHit(int16_t item) override;

  bool YearDone() const { return yearDone; }
  bool ChartDone() const { return chartDone; }
  bool CompanyDone() const { return companyDone; }

 private:
  void SetIcon(int16_t item, int16_t icon);
  void TaxLabels();
  void TaxBoxChanged();

  bool yearDone = false;
  bool chartDone = false;
  bool companyDone = false;
};

// Runs the assistant modally over the open new document named; true when accepted.
bool RunSetupAssistant(const std::string& name);

// Fills the new-document road's hooks and the navigator's chart browser.
void InstallSetupAssistant();
