// The document-wide settings the record classes read. They belong to the document's
// globals block, which the document layer reads when a document opens and writes back
// with it; this is the part of that block the data model needs, and the document layer
// points gDocGlobals at it while a document is open.
#pragma once

#include <cstdint>

#include "foundation/core/country.h"
#include "model/document/docsettings.h"
#include "model/document/perdata.h"
#include "platform/mactypes.h"

// Tables whose records carry a colour, in the order their colour names are kept.
inline constexpr int kColourTableCount = 7;
inline constexpr int kColourNameBytes = 10;   // a P-string of up to 9 bytes
inline constexpr int kCustomPayMethodCount = 5;
inline constexpr int kPayMethodNameBytes = 12;  // a P-string of up to 11 bytes
// Widths of the stored text fields, the length byte included.
inline constexpr int kBankAccountBytes = 8;
inline constexpr int kAccountDeptBytes = 14;
inline constexpr int kCompanyNameBytes = 80;
inline constexpr int kAddressLineBytes = 40;
inline constexpr int kStateBytes = 4;
inline constexpr int kPostcodeBytes = 12;

// The top bit of the flags word marks the sample document.
inline constexpr int32_t kDocFlagSampleDocument = INT32_MIN;

struct tDocGlobals {
  // Names of colours 1 to 7 for the Account, Transaction, Name, Product, Job, JobSheet
  // and Asset tables; an empty name stands for the default name of that colour.
  unsigned char colourNames[kColourTableCount][7][kColourNameBytes] = {};
  // Names of the payment methods 5 to 9; an empty name reads as "Method n".
  unsigned char payMethodNames[kCustomPayMethodCount][kPayMethodNameBytes] = {};
  // Tax codes read as "*" while set.
  bool gstProcessingSuppressed = false;
  // 2 taxes a discountable invoice line on its net less the prompt-payment discount.
  int16_t promptPaymentTaxMode = 0;
  // The account code of the linked-account preference; empty when none.
  Str15 linkedAccount = {};
  // The periods block; the open document binds gPeriods to it.
  tPerData periods = {};
  // The base currency's code, a P-string of up to 3 characters.
  unsigned char baseCurrency[4] = {};
  // Set when the document works in several currencies.
  bool multiCurrencyEnabled = false;
  // Set when stock is held by location and batch in the Inventory table.
  bool stockLocationTracking = false;

  // The bank accounts new payments and receipts start with.
  unsigned char paymentsBankAccount[kBankAccountBytes] = {};
  unsigned char receiptsBankAccount[kBankAccountBytes] = {};
  // The settings of names, jobs, debtor ageing and the reference series.
  tDocSettings settings;
  // The company's name and delivery address.
  unsigned char companyName[kCompanyNameBytes] = {};
  unsigned char delivery1[kAddressLineBytes] = {};
  unsigned char delivery2[kAddressLineBytes] = {};
  unsigned char delivery3[kAddressLineBytes] = {};
  unsigned char delivery4[kAddressLineBytes] = {};
  unsigned char deliveryState[kStateBytes] = {};
  unsigned char deliveryPostcode[kPostcodeBytes] = {};

  // The write-off accounts (with optional department) last accepted for debtor and
  // creditor invoices.
  unsigned char debtorWriteOffAccount[kAccountDeptBytes] = {};
  unsigned char creditorWriteOffAccount[kAccountDeptBytes] = {};
  // The account that provincial sales tax is received into; empty when none.
  unsigned char pstAccount[kAccountDeptBytes] = {};
  // Document flags; kDocFlagSampleDocument only in the sample document.
  int32_t flags = 0;
  // The kind of document, from its file type: 4 the standard type, 2 and 8 two others.
  uint8_t kindFlags = 0;

  // The document's country letter, province and two-tier tax flag; the open document
  // binds gDocCountrySettings to them.
  tCountrySettings countrySettings;
};

// The open document's settings; null while no document is open.
extern tDocGlobals* gDocGlobals;

// Whether the open document is the sample document.
bool IsDemoFile();
