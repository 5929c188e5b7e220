// The application's Preferences window. Every control is loaded from a copy of the
// application data block and read back into it; duplicate form keys keep the window open
// and store nothing, and the test message borrows the globals' mail settings only for as
// long as it is being sent.
#include "app/document/apppreferences.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/document/document.h"
#include "app/document/globals.h"
#include "app/document/prefs.h"
#include "app/document/sessionstate.h"
#include "foundation/core/alerts.h"
#include "foundation/text/pstring.h"
#include "foundation/core/waitcursor.h"
#include "framework/forms/fontdialog.h"
#include "framework/forms/formtemplate.h"
#include "framework/forms/modal.h"
#include "framework/views/canvas.h"
#include "framework/forms/xedittext.h"
#include "framework/forms/xstatictext.h"
#include "platform/events.h"
#include "platform/keychain.h"

// Runs the settings form on a working copy: Setup fills the copy and the separate font members,
// Before moves them into the controls, ItemHit keeps dependent controls in step, and After
// validates, reads everything back and replaces the globals. Tables tie item numbers to fields, so
// loading and storing walk the same lists and can't disagree. Services outside the form are
// reached through optional hooks, tested before each call. The order inside After matters, because
// changes are found by comparing the copy with the globals before they are overwritten.
AppPrefsHooks gAppPrefsHooks;

namespace {

constexpr int16_t kTabs = 1;
// Shares its index with kKeyCodes and kKeyFields in different ways: position n here belongs to
// field n, while a code's position gives the menu item n + 3.
constexpr int16_t kKeyMenus[] = {45, 46, 47, 48};
constexpr int16_t kKeyCodes[] = {48, 53, 36, 76};  // Tab, Escape, Return, Enter
// Item 77, the box that turns login on, is itself among these, so it can be ticked only while SMTP
// is chosen.
constexpr int16_t kMailItems[] = {66, 67, 69, 70, 71, 72, 77, 78, 79};
constexpr int16_t kAuthItems[] = {73, 74, 75, 76};

// A check box and the field it edits; inverse boxes show the field's opposite.
struct BoxBinding {
  int16_t item;
  bool tAppData::*field;
  // With inverse set, a ticked box means false: item 6 is ticked while shrink is false.
  bool inverse;
};
const BoxBinding kBoxes[] = {
    {5, &tAppData::singleClickSelect, false},
    {6, &tAppData::shrink, true},
    {8, &tAppData::bankRecSoundClick, false},
    {9, &tAppData::bankRecSoundUnclick, false},
    {11, &tAppData::confirmBankSelection, false},
    {13, &tAppData::autoComplete, false},
    {18, &tAppData::autoCompleteEmails, false},
    {16, &tAppData::showToolTips, false},
    {17, &tAppData::findSelectedAfterJoin, false},
    {21, &tAppData::silent, true},
    {23, &tAppData::comboBoxSensibleTypeSelection, false},
    {24, &tAppData::useWindowsFocusBehaviour, false},
    {84, &tAppData::useDefaultPrinter, false},
    {49, &tAppData::needOptionKeyforNewline, false},
    {53, &tAppData::separateEnterKeys, false},
    {55, &tAppData::tabAlwaysWraps, false},
    {56, &tAppData::useSessionFile, false},
    {57, &tAppData::dontKillTemps, false},
    {58, &tAppData::backupAuto, false},
    {60, &tAppData::multiLaunch, false},
    {61, &tAppData::queryQuit, false},
    {62, &tAppData::hideRecentsInWelcomeScreen, true},
    {77, &tAppData::useAuth, false},
    {79, &tAppData::bccToSelf, false},
};

// The texts of 60 characters and the password.
struct TextBinding {
  int16_t item;
  // The array size is part of the type, so only 64-byte fields fit this table; the 256-byte
  // password is loaded and stored separately.
  unsigned char (tAppData::*field)[64];
};
const TextBinding kTexts[] = {{67, &tAppData::smtp}, {71, &tAppData::replyTo}, {74, &tAppData::smtpUser}};

// Must stay in the order of kKeyMenus: menu 45 edits nextFieldKey, menu 48 newlineKey.
int16_t tAppData::*const kKeyFields[] = {&tAppData::nextFieldKey, &tAppData::acceptFormKey,
                                          &tAppData::cancelFormKey, &tAppData::newlineKey};

std::string Bounded(const unsigned char* p) { return PToStd(p); }

template <size_t N>
void PutP(unsigned char (&out)[N], const std::string& text) {
  // One byte of the field holds the length, so a 64-byte field takes 63 characters. The second cut
  // keeps the length within what that single byte can count.
  std::string cut = text.substr(0, N - 1);
  StdToP(cut.substr(0, 255), out);
}

// The password field is secret: the form's own reading of fields hands it to nobody.
std::string TypedPassword(CForm* form) {
  auto* field = dynamic_cast<CXEditText*>(form->GetPane(76, kItemEditText));
  return field ? field->GetString() : std::string();
}

void PlaySoundNumber(int16_t number) {
  if (gAppPrefsHooks.playSound)
    gAppPrefsHooks.playSound(number);
  else
    PlayResource(number);
}

}  // namespace

// Code 48 gives item 3 and 76 gives item 6; an unlisted code, such as the default 0, gives 0.
int16_t KeyMenuItem(int16_t keyCode) {
  for (int16_t n = 0; n < 4; ++n)
    if (kKeyCodes[n] == keyCode) return int16_t(n + 3);
  return 0;
}

// The reverse of KeyMenuItem. Items outside 3 to 6 give 0, which After takes as no key assigned.
int16_t KeyCodeOfMenuItem(int16_t item) { return item >= 3 && item <= 6 ? kKeyCodes[item - 3] : 0; }

// Whatever isn't 1 or 7 shows as 30 days, including the default 0, so accepting the window then
// stores 30.
int16_t BackupMenuItem(int16_t days) { return days == 1 ? 1 : days == 7 ? 2 : 3; }

int16_t BackupDaysOfMenuItem(int16_t item) { return item == 1 ? 1 : item == 2 ? 7 : 30; }

void CAppPreferences::Setup(CObject* panel) {
  // The launch looks the password up only when mail logs in; the window always shows it.
  if (gGlobals.app.smtpPass[0] == 0) FindSmtpPassword(gGlobals.app);
  // Taken after the password lookup, so that copy and globals start out with the same password;
  // After relies on this to tell whether the user changed it.
  copy_ = gGlobals.app;
  listFont_ = PToStd(copy_.listFont);
  listSize_ = copy_.listFontSize;
  reportFont_ = PToStd(copy_.reportFont);
  reportSize_ = copy_.reportFontSize;
  // The cast also yields null for a null panel, so a window opened without a record takes the
  // remembered panel and leaves all tabs free.
  if (auto* given = dynamic_cast<PrefsPanelRecord*>(panel)) {
    panel_ = std::clamp<int16_t>(given->panel, 1, 6);
    fixedPanel_ = true;
  } else {
    // The limit is 5 here but 6 above: a remembered 6 opens panel 5, and the initial 0 opens panel
    // 1.
    panel_ = std::clamp<int16_t>(copy_.lastPrefsPanel, 1, 5);
  }
  savePosition = 1;
}

void CAppPreferences::ShowPanel(int16_t panel) {
  for (int16_t item = 1; item <= itemCount; ++item) {
    // Items are numbered from 1 but stored from 0. Layer 0 marks an item that belongs to no single
    // panel, and its visibility is left alone.
    uint8_t layer = items[size_t(item - 1)].layer;
    if (layer) SetItemVisibility(item, layer == panel);
  }
  // Options no longer offered stay hidden.
  for (int16_t item : {6, 17, 85, 23, 14, 15, 19, 20, 22, 25, 33, 35, 37, 39, 51, 52, 53, 54, 57, 61, 68, 80})
    HideItem(item);
  bool option = (platform::CurrentEventModifierFlags() & platform::kOptionKeyFlag) != 0;
  // Has to follow the hiding loop, which also hides item 57. The Option key is read when the panel
  // is shown, so pressing it later has no effect until a tab is chosen again.
  if (panel == 4 && option) ShowItem(57);
}

void CAppPreferences::Before(CObject* data) {
  SelectTab(kTabs, panel_);
  ShowPanel(panel_);
  // Comparing with inverse flips the value when inverse is true; After applies the same comparison
  // to get the field back. Hidden boxes are loaded too, so their settings survive an accepted
  // window.
  for (const BoxBinding& box : kBoxes) SetCheck(box.item, (copy_.*box.field) != box.inverse);
  for (int n = 0; n < 4; ++n) SelectMenuItem(kKeyMenus[n], KeyMenuItem(copy_.*kKeyFields[n]));
  SelectMenuItem(59, BackupMenuItem(copy_.backupPeriodicity));
  SetItemEnable(59, IsSet(58));
  // Must come before MailEnabling below, which reads the radio button and not the copy.
  SetRadio(copy_.useSmtp ? 65 : 64);
  for (const TextBinding& text : kTexts) {
    SetFieldString(text.item, Bounded(copy_.*text.field));
    // Typing stops at 60 characters, below the 63 that the field can store.
    if (auto* field = dynamic_cast<CXEditText*>(GetPane(text.item, kItemEditText))) field->SetLengthLimit(60);
  }
  SetFieldString(76, Bounded(copy_.smtpPass));
  if (auto* field = dynamic_cast<CXEditText*>(GetPane(76, kItemEditText))) field->SetPasswordHiding(true);
  SetFieldString(82, copy_.safeScriptingPaths);
  SelectMenuItem(80, int16_t(copy_.useOutlookMailScript ? 2 : 1));
  MailEnabling();
  SetFontSamples(true, true);
  CForm::Before(data);
}

// Works from the controls, so it follows choices not yet accepted. The login items are settled
// last because they depend on both the SMTP button and the login box.
void CAppPreferences::MailEnabling() {
  bool smtp = IsSet(65);
  for (int16_t item : kMailItems) SetItemEnable(item, smtp);
  AuthEnabling();
}

void CAppPreferences::AuthEnabling() {
  // Choosing item 64 doesn't untick the login box, so returning to 65 enables the login fields
  // again.
  bool on = IsSet(77) && IsSet(65);
  for (int16_t item : kAuthItems) SetItemEnable(item, on);
}

void CAppPreferences::SetFontSamples(bool list, bool report) {
  // A font never chosen is the system font at its usual size.
  auto show = [this](int16_t nameItem, int16_t sampleItem, const std::string& font, int16_t size) {
    // The fallback name and size serve the display only; the members stay empty or zero, and After
    // stores them so.
    std::string name = font.empty() ? gSystemFontName : font;
    int16_t points = size > 0 ? size : 11;
    char text[320];
    std::snprintf(text, sizeof text, "%s, %d pt", name.c_str(), points);
    SetFieldString(nameItem, text);
    if (auto* sample = dynamic_cast<CXStaticText*>(GetPane(sampleItem, 0))) {
      sample->SetFontSpec(name.c_str(), 0, points);
      sample->Refresh();
    }
  };
  if (list) show(36, 31, listFont_, listSize_);
  if (report) show(38, 34, reportFont_, reportSize_);
}

void CAppPreferences::ItemHit(int16_t item) {
  CForm::ItemHit(item);
  switch (item) {
    case kTabs: {
      int16_t chosen = int16_t(SelectedTab(kTabs));
      // A window opened for one panel puts the tab back and returns before panel_ changes, so the
      // visible items still match the tab.
      if (fixedPanel_ && chosen != panel_) {
        SelectTab(kTabs, panel_);
        SimpleAlert("", "I can only give you access to the preference panel you requested at this time.", 2);
        return;
      }
      panel_ = chosen;
      ShowPanel(panel_);
      break;
    }
    case 8:
    case 9:
      // Ticking a box plays its sound as a sample: 128 for item 8, 129 for item 9. Unticking is
      // silent.
      if (IsSet(item)) PlaySoundNumber(item == 8 ? 128 : 129);
      break;
    case 27:
    case 30: {
      // References pick the list or report pair, so one path serves both buttons. The chooser
      // works on separate copies, and cancelling leaves the pair as it was.
      std::string& name = item == 27 ? listFont_ : reportFont_;
      int16_t& size = item == 27 ? listSize_ : reportSize_;
      std::string chosenName = name;
      int16_t chosenSize = size ? size : 11;
      bool chose = false;
      if (gAppPrefsHooks.chooseFont) {
        chose = gAppPrefsHooks.chooseFont(chosenName, chosenSize);
      } else {
        tFontPB block;
        block.name = chosenName;
        block.size = chosenSize;
        block.noStyles = 1;
        chose = DoFontDialog(nullptr, &block);
        chosenName = block.name;
        chosenSize = block.size;
      }
      if (chose) {
        // 62 characters and a length byte fill the 63-byte field exactly. Cutting here keeps the
        // member equal to what gets stored, so a long name doesn't look changed at the next
        // comparison.
        name = chosenName.substr(0, 62);
        size = chosenSize;
        SetFontSamples(item == 27, item == 30);
      }
      break;
    }
    case 58:
      SetItemEnable(59, IsSet(58));
      break;
    case 64:
    case 65:
      MailEnabling();
      break;
    case 77:
      AuthEnabling();
      // The cursor moves to the login name only when that field has just been enabled.
      if (IsSet(77) && IsSet(65)) GoToField(74);
      break;
    case 78:
      SendTestMessage();
      break;
    default:
      break;
  }
}

// The send hook takes no mail settings as arguments, so what is typed in the form goes into the
// globals for the call. Neither the working copy nor the preference store is touched.
void CAppPreferences::SendTestMessage() {
  tAppData& globals = gGlobals.app;
  // Put back whatever happens, also when the sender throws.
  struct Restore {
    tAppData& globals;
    bool useSmtp, useAuth;
    unsigned char smtp[64], replyTo[64], smtpUser[64], smtpPass[256];
    explicit Restore(tAppData& g) : globals(g), useSmtp(g.useSmtp), useAuth(g.useAuth) {
      std::copy(std::begin(g.smtp), std::end(g.smtp), smtp);
      std::copy(std::begin(g.replyTo), std::end(g.replyTo), replyTo);
      std::copy(std::begin(g.smtpUser), std::end(g.smtpUser), smtpUser);
      std::copy(std::begin(g.smtpPass), std::end(g.smtpPass), smtpPass);
    }
    // Runs on the early return after Cancel as well as at the normal end, so later mail uses the
    // accepted settings again.
    ~Restore() {
      globals.useSmtp = useSmtp;
      globals.useAuth = useAuth;
      std::copy(std::begin(smtp), std::end(smtp), globals.smtp);
      std::copy(std::begin(replyTo), std::end(replyTo), globals.replyTo);
      std::copy(std::begin(smtpUser), std::end(smtpUser), globals.smtpUser);
      std::copy(std::begin(smtpPass), std::end(smtpPass), globals.smtpPass);
    }
  } restore(globals);
  // The test goes through SMTP whichever radio button is set.
  globals.useSmtp = true;
  globals.useAuth = IsSet(77);
  PutP(globals.smtp, GetFieldString(67));
  PutP(globals.replyTo, GetFieldString(71));
  PutP(globals.smtpUser, GetFieldString(74));
  std::string password = TypedPassword(this);
  PutP(globals.smtpPass, password);
  platform::WipeSecret(password);
  // The test message is sent to the typed reply address, or to the user's own address when the
  // hook supplies one and the alert is confirmed.
  std::string recipient = GetFieldString(71);
  std::string own = gAppPrefsHooks.getReplyTo ? gAppPrefsHooks.getReplyTo() : std::string();
  if (!own.empty()) {
    if (SimpleAlert("Your username email address will be used for reply address instead of the default one specified here",
                    own.c_str(), 2, nullptr, "Test", "Cancel") != 1)
      return;
    recipient = own;
  }
  if (gAppPrefsHooks.sendTestMessage)
    gAppPrefsHooks.sendTestMessage(recipient, "Test Email from Quillstack", "An Enclosure.txt",
                                   "This is an email message sent from Quillstack to test your SMTP settings");
}

// Compares with the globals, so it must run before After overwrites them. The hooks are called
// while the globals still hold the old fonts, which is why name and size are passed along.
void CAppPreferences::CommitFontChanges() {
  PutP(copy_.listFont, listFont_);
  copy_.listFontSize = listSize_;
  PutP(copy_.reportFont, reportFont_);
  copy_.reportFontSize = reportSize_;
  bool listChanged = listFont_ != PToStd(gGlobals.app.listFont) || listSize_ != gGlobals.app.listFontSize;
  bool reportChanged = reportFont_ != PToStd(gGlobals.app.reportFont) || reportSize_ != gGlobals.app.reportFontSize;
  if (listChanged && gAppPrefsHooks.listFontChanged) gAppPrefsHooks.listFontChanged(listFont_, listSize_);
  if (reportChanged && gAppPrefsHooks.reportFontChanged) gAppPrefsHooks.reportFontChanged(reportFont_, reportSize_);
}

void CAppPreferences::After() {
  int16_t keys[4];
  // The keys are gathered into a local array first, so a clash leaves the working copy untouched.
  for (int n = 0; n < 4; ++n) keys[n] = KeyCodeOfMenuItem(SelectedMenuItem(kKeyMenus[n]));
  // Each pair is compared once. Zero is exempt, so several actions may go without a key, but two
  // menus both giving 36 are refused.
  for (int a = 0; a < 4; ++a)
    for (int b = a + 1; b < 4; ++b)
      if (keys[a] != 0 && keys[a] == keys[b]) {
        // Nothing is stored: the user puts the keys right and accepts again.
        valid = 0;
        SimpleAlert("", "You can’t assign the same key to more than one action.", 2);
        return;
      }
  for (const BoxBinding& box : kBoxes) copy_.*box.field = IsSet(box.item) != box.inverse;
  for (int n = 0; n < 4; ++n) copy_.*kKeyFields[n] = keys[n];
  copy_.backupPeriodicity = int8_t(BackupDaysOfMenuItem(SelectedMenuItem(59)));
  copy_.useSmtp = IsSet(65);
  for (const TextBinding& text : kTexts) PutP(copy_.*text.field, GetFieldString(text.item));
  std::string typed = TypedPassword(this);
  // The copy now has the typed password while the globals keep the old one. The comparison below
  // covers the length byte and the text: six characters compare seven bytes, so leftovers behind a
  // shorter text don't count as a change.
  PutP(copy_.smtpPass, typed);
  platform::WipeSecret(typed);
  // An unchanged field leaves the keyring alone: one that could not be read at launch
  // shows empty, and accepting the window must not remove what it holds.
  const bool passwordChanged = std::memcmp(copy_.smtpPass, gGlobals.app.smtpPass, copy_.smtpPass[0] + 1u) != 0;
  copy_.safeScriptingPaths = GetFieldString(82);
  copy_.useOutlookMailScript = SelectedMenuItem(80) == 2;
  copy_.lastPrefsPanel = panel_;
  CommitFontChanges();
  // Worked out before the globals are replaced, but the hook is called afterwards, so it finds the
  // new setting in place.
  const bool recentsChanged = copy_.hideRecentsInWelcomeScreen != gGlobals.app.hideRecentsInWelcomeScreen;
  gGlobals.app = copy_;
  if (recentsChanged && gAppPrefsHooks.recentsShownChanged) gAppPrefsHooks.recentsShownChanged();
  // Without a preference store the settings still apply to the running program; they are just not
  // written.
  if (gGlobalPrefs) gGlobalPrefs->WritePrefs();
  // The open document keeps the journal setting it was opened with.
  if (DocumentIsOpenHere() && !DocumentIsRemote() && !DocumentIsReadOnly() && !UserIsReadOnly() &&
      copy_.useSessionFile != DocumentKeepsJournal())
    SimpleAlert("", "Changes to session settings take effect next time you open a document", 1);
  // A field the user has emptied counts as changed and passes on an empty password.
  std::string password = passwordChanged ? PToStd(copy_.smtpPass) : std::string();
  // An unchanged password counts as kept, so the keyring isn't called and no alert appears.
  const bool kept = !passwordChanged || KeepSmtpPassword(password);
  platform::WipeSecret(password);
  // By now the settings are in force and written, so a keyring failure costs only the lasting
  // password and doesn't hold the window open.
  if (!kept)
    SimpleAlert("The SMTP password could not be kept in the keyring",
                "No keyring service is running. Quillstack will use the password until it quits; "
                "type it again next time, or start a keyring such as GNOME Keyring.",
                2);
  CForm::After();
}

void CAppPreferences::GetHelpKeywords(StringPtr out) { StdToP("Preferences", out); }

bool OpenApplicationPreferences(const int16_t* panel) {
  // Lives on the stack for the whole modal run. Setup limits its panel to 1 to 6, so a caller's 9
  // opens panel 6.
  PrefsPanelRecord record;
  if (panel) record.panel = *panel;
  return ModalForm(new CAppPreferences, CAppPreferences::kForm, panel ? &record : nullptr, nullptr);
}
