// The company details window: the name, postal and delivery addresses, contact numbers,
// tax and registration numbers, web address and remittance message of the document, each
// limited to the width the document stores it in; the logo window opens from it.
#pragma once

#include <cstdint>
#include <string>

#include "framework/forms/form.h"

// The labels of the tax number (item 21) and registration number (item 31) for a country;
// an empty label keeps the template's text. Without a registration number its field hides.
struct tCompanyNumberLabels {
  const char* tax = "";
  const char* registration = "";
  bool registrationShown = true;
};
tCompanyNumberLabels CompanyNumberLabels(int country);

class CCompanyForm : public CForm {
 public:
  static constexpr int16_t kForm = 27791;
  enum : int16_t {
    kOK = 4, kName = 5, kState = 9, kTaxLabel = 21, kLogo = 29, kTaxNumber = 30, kRegLabel = 31,
    kRegNumber = 32, kDeliveryState = 25
  };

  void Before(CObject* data) override;
  void ItemHit(int16_t item) override;
  void After() override;
  void Dispose() override;

 private:
  bool singleUser = false;
};

// The maker by form number and the Company Details command.
void InstallCompanyForm();
