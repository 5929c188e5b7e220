// The chart chooser of a new document: a country (and for Canada a province) picks the
// charts offered, the preview shows the chosen one as the importer will read it, and OK
// makes it the document's chart. Only while the document is being set up: on a company
// already set up, and with no document, the window only browses the charts.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/core/country.h"
#include "framework/forms/form.h"

class CAccSetupPreviewList;
class CPopup;

class CAccountsSetup : public CForm {
 public:
  static constexpr int16_t kForm = 18408;
  enum : int16_t {
    kBrowseNote = 1, kOK = 2, kCancel = 3, kPreview = 4, kReplaceNote = 5, kChart = 6, kPrint = 7,
    kCountry = 9, kProvince = 10,
  };

  void Setup(CObject* data) override;
  void Before(CObject* data) override;
  void After() override;
  void CancelForm() override;
  void ItemHit(int16_t item) override;

  // Whether OK replaces the chart: a document being set up is open.
  bool SettingUp() const { return settingUp; }
  CAccSetupPreviewList* Preview() const { return preview; }
  // The chart chosen last in this run of the program, as the next chooser selects it.
  static std::string lastChart;

 private:
  void CountryChosen();
  void ProvinceChosen();
  void ChartChosen();
  void Restore();
  CPopup* Popup(int16_t item);
  std::string ChartName();

  CAccSetupPreviewList* preview = nullptr;
  bool settingUp = false;
  // What the window changes and puts back when it only browses or is cancelled.
  tCountrySettings* settings = nullptr;
  tCountrySettings browsing{};
  tCountrySettings before{};
  tCountrySettings* documentSettings = nullptr;
  tCountryLocalisation countryBefore = 0;
};

// The chart menu's templates (from its third entry) that do not serve the locale letter
// are removed.
void RemoveNonLocaleCOATs(CPopup* menu, char locale);
// Whether a chart template's text serves the locale letter: it stands among the text's
// characters 2 to 14.
bool TemplateServesLocale(const std::string& text, char locale);

// Runs the chooser modally over the open document (or none); true when accepted.
bool RunAccountsSetup();
