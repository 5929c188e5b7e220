// The company details window over the document globals' company section. Every field is
// limited to the stored width less its length byte, so nothing typed is cut unseen, and
// texts are cut on whole characters. A new name renames the document's pictures folder;
// a name whose folder exists already (another document's) is refused.
#include "setup/newdoc/companyform.h"

#include <strings.h>

#include <algorithm>
#include <iterator>

#include "app/document/globals.h"
#include "app/document/plugins.h"
#include "app/document/sessionstate.h"
#include "app/shell/appcommands.h"
#include "app/windows/windowfactory.h"
#include "foundation/core/alerts.h"
#include "foundation/core/country.h"
#include "foundation/text/pstring.h"
#include "framework/forms/modal.h"
#include "framework/forms/xedittext.h"
#include "model/records/recordqueries.h"
#include "setup/newdoc/logoform.h"
#include "setup/newdoc/textcut.h"

namespace {

// Edits the company section of the document globals in a modal form. Before loads and After stores
// by walking the same table, kCompanyFields, so a row added there is limited, shown and saved
// without further code. Single-user mode is asked for in Before and given back in Dispose, so it
// spans the whole run of the window. After settles the pictures folder first and stores nothing if
// the new name is refused.
constexpr int16_t kCompanyCommand = 12510;
constexpr int16_t kChangePreferencesKind = 29;

struct tCompanyField {
  int16_t item;
  tGlobalText field;
  int16_t limit;  // bytes the window takes: the smaller of the field's and the stored width
};

// Limits beyond the stored width would be cut unseen: each is at most the width less one.
constexpr int16_t Fit(int16_t wanted, tGlobalText field) {
  // The stored width includes the length byte. For the state, 7 is wanted but the field is 4 wide,
  // so the limit is 3.
  return std::min<int16_t>(wanted, int16_t(field.width - 1));
}

// The name must stay the first row, because After takes its limit from kCompanyFields[0].
constexpr tCompanyField kCompanyFields[] = {
    {5, gtext::kName, Fit(79, gtext::kName)},          {6, gtext::kAddr1, Fit(39, gtext::kAddr1)},
    {7, gtext::kAddr2, Fit(39, gtext::kAddr2)},        {8, gtext::kAddr3, Fit(39, gtext::kAddr3)},
    {11, gtext::kAddr4, Fit(39, gtext::kAddr4)},       {9, gtext::kState, Fit(7, gtext::kState)},
    {10, gtext::kZip, Fit(11, gtext::kZip)},           {15, gtext::kDAddr1, Fit(39, gtext::kDAddr1)},
    {16, gtext::kDAddr2, Fit(39, gtext::kDAddr2)},     {17, gtext::kDAddr3, Fit(39, gtext::kDAddr3)},
    {27, gtext::kDAddr4, Fit(39, gtext::kDAddr4)},     {25, gtext::kDState, Fit(7, gtext::kDState)},
    {26, gtext::kDZip, Fit(11, gtext::kDZip)},         {12, gtext::kPhone, Fit(21, gtext::kPhone)},
    {13, gtext::kFax, Fit(21, gtext::kFax)},           {14, gtext::kMobile, Fit(21, gtext::kMobile)},
    {28, gtext::kEmail, Fit(49, gtext::kEmail)},       {30, gtext::kGstNum, Fit(19, gtext::kGstNum)},
    {32, gtext::kIrdNum, Fit(19, gtext::kIrdNum)},     {41, gtext::kWeb, Fit(49, gtext::kWeb)},
    {43, gtext::kRemitMsg, Fit(79, gtext::kRemitMsg)},
};
// Stops the build if the stored width of either state field changes, as the window's limit would
// then change unnoticed.
static_assert(Fit(7, gtext::kState) == 3 && Fit(7, gtext::kDState) == 3);

int DocumentCountry() {
  // The document's own country goes before the program's, so the labels suit the document being
  // edited.
  if (gDocCountrySettings && gDocCountrySettings->letter)
    return CountryNumberfromCode(gDocCountrySettings->letter);
  return gCountryCode;
}

}  // namespace

tCompanyNumberLabels CompanyNumberLabels(int country) {
  switch (country) {
    case 0:
      return {"", "IRD#", true};
    case 1:
      return {"A.B.N.", "", true};
    case 2:
    case 4:
    case 5:
    case 7:
    case 12:
      return {"VAT#", "Co.Reg#", true};
    case 3:
      return {"", "IRS#:", true};
    case 13:
      return {"TPIN", "", false};
    default:
      return {"GST#", "Co.Reg#", true};
  }
}

void CCompanyForm::Before(CObject* data) {
  // The outcome is remembered so that Dispose gives back only what was obtained. Without it the
  // window still opens for reading, with OK and the logo button disabled.
  singleUser = TryEnterSingleUserMode(false, true);
  if (!singleUser) {
    DisableItem(kOK);
    DisableItem(kLogo);
  }
  // Reset here so that ItemHit reacts only to a logo change made from this run of the window.
  CLogoForm::logoDirty = false;
  // Brings the sections up to date before Text reads from them; After makes the opposite trip with
  // SectionsToModel.
  gGlobals.ModelToSections();
  for (const tCompanyField& field : kCompanyFields) {
    if (auto* edit = dynamic_cast<CXEditText*>(GetPane(field.item))) edit->SetLengthLimit(field.limit);
    Str255 text;
    gGlobals.Text(7, field.field, text);
    SetFieldString(field.item, CutOnCharacter(PToStd(text), size_t(field.limit)));
  }
  const tCompanyNumberLabels labels = CompanyNumberLabels(DocumentCountry());
  if (labels.tax[0]) SetTextCString(kTaxLabel, labels.tax);
  // An empty label is written only when the number is hidden, so that the template's text
  // disappears with its field, as for country 13. For country 1 the label is empty but the field
  // shows, and the template's text stays.
  if (labels.registration[0] || !labels.registrationShown) SetTextCString(kRegLabel, labels.registration);
  if (!labels.registrationShown) HideItem(kRegNumber);
  CForm::Before(data);
}

void CCompanyForm::ItemHit(int16_t item) {
  CForm::ItemHit(item);
  if (item != kLogo) return;
  ModalForm(new CLogoForm, CLogoForm::kForm, nullptr, this);
  // The logo window has already stored the logo itself; this only marks the company form as
  // changed too.
  if (CLogoForm::logoDirty) changed = 1;
}

void CCompanyForm::After() {
  CForm::After();
  Str255 oldName, newName;
  gGlobals.Text(7, gtext::kName, oldName);
  // Cut to the same limit as the stored name, so the folder and the document end up with the same
  // text.
  StdToP(CutOnCharacter(GetFieldString(kName), size_t(kCompanyFields[0].limit)), newName);
  const std::string before = PToStd(oldName), after = PToStd(newName);
  // The rename must stay last in this condition, because calling it acts on the folder. It is
  // skipped for remote documents and for names differing only in case, such as "Acme" to "ACME".
  if (!DocumentIsRemote() && strcasecmp(before.c_str(), after.c_str()) != 0 && !RenamePicturesFolder(newName)) {
    ParamText(newName, nullptr, nullptr, nullptr);
    SimpleAlert("That name is taken",
                "A \"Pictures for ^0\" folder already belongs to another document beside this one. "
                "Please choose another name.",
                2);
    valid = 0;
    GoToField(kName);
    return;
  }
  RecordQueries& records = Records();
  const int32_t session = records.BeginSessionTransaction(kChangePreferencesKind);
  for (const tCompanyField& field : kCompanyFields) {
    Str255 text;
    StdToP(CutOnCharacter(GetFieldString(field.item), size_t(field.limit)), text);
    gGlobals.SetText(7, field.field, text);
  }
  // The texts must all be in the sections before they go back to the model, and the journal call
  // follows inside the same session transaction.
  gGlobals.SectionsToModel();
  records.JournalGlobals();
  records.EndSessionTransaction(session);
  gChanged = true;
}

void CCompanyForm::Dispose() {
  if (singleUser) DoneSingleUserOperation(true);
  // Cleared once released, so the mode is not given back twice.
  singleUser = false;
  CForm::Dispose();
}

void InstallCompanyForm() {
  RegisterFormMaker(CCompanyForm::kForm, [] { return static_cast<CObject*>(new CCompanyForm); });
  CommandMaker maker;
  maker.run = [](int32_t) {
    if (!DocumentIsOpen()) return false;
    return ModalForm(new CCompanyForm, CCompanyForm::kForm, nullptr, nullptr);
  };
  RegisterCommandMaker(kCompanyCommand, std::move(maker));
}
