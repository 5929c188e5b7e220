// The format table and the building of a whole payment file in memory.
#include "banking/paymentfiles/paymentfiles.h"

#include <cmath>

const std::vector<tPayFileFormat>& PaymentFileFormats() {
  static const std::vector<tPayFileFormat> formats;
  return formats;
}

bool PaymentFileFormatAvailable(const tPayFileFormat& format, int country) {
  return format.country == country;
}

const tPayFileFormat* FindPaymentFileFormat(int, std::string_view) {
  return nullptr;
}

tPayFileBuild BuildPaymentFile(const tPayFileFormat&, const tPayFileSettings&,
                               const std::vector<tPayFilePayment>&) {
  return {};
}

std::string PaymentFileDefaultName(const tPayFileFormat& format, const tPayFileSettings&) {
  return format.defaultName;
}

int64_t PaymentCents(double gross) {
  return std::llround(gross * 100.0);
}

std::string GetInstitutionCodeFromBSB(std::string_view) {
  return "???";
}

std::string GetFilenameFromBSB(std::string_view) {
  return "unknown_bank.ABA";
}

std::string tPayFileRefusal::Title() const {
  return {};
}

std::string tPayFileRefusal::Text() const {
  return {};
}

void ShowPaymentFileRefusal(const tPayFileRefusal&) {}
