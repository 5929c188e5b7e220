// The application data block: every application-wide setting of the user, carried by the
// globals record from launch to quit and kept by the preference store (prefs.h). Texts are
// P-strings with room for their limit; a field not set by the launch defaults starts at
// zero, false or empty.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/core/dates.h"

struct tAppData {
  int16_t lastPrefsPanel = 0;
  int16_t preferredMeasUnits = 0;  // 2 centimetres, 3 inches
  bool useSessionFile = false;
  bool singleClickSelect = false;
  bool shrink = false;
  bool confirmBankSelection = false;
  bool bankRecSoundClick = false;
  bool bankRecSoundUnclick = false;
  bool autoComplete = false;
  bool autoCompleteEmails = false;
  bool findSelectedAfterJoin = false;
  bool printUnpostedForms = false;
  int16_t nextFieldKey = 0;
  int16_t acceptFormKey = 0;
  int16_t cancelFormKey = 0;
  bool needOptionKeyforNewline = false;
  int16_t newlineKey = 0;
  bool separateEnterKeys = false;
  bool tabAlwaysWraps = false;
  bool showToolTips = false;
  bool dontKillTemps = false;
  bool controlFreeContextuals = false;
  bool useDefaultPrinter = false;
  bool defaultIsPrint = false;
  int8_t softwareUpdatePeriodicity = 0;  // days
  bool softwareUpdateAuto = false;
  tDate softwareUpdateNextCheck = 0;
  int16_t preferredPreviewZoom = 0;
  unsigned char preferredServer[63] = {};
  int16_t preferredServerPort = 0;
  unsigned char preferredUserName[32] = {};
  unsigned char preferredHubvaultUserName[32] = {};
  unsigned char preferredQSNimbrelUserName[63] = {};
  int8_t backupPeriodicity = 0;  // days: 1, 7 or 30
  bool backupAuto = false;
  bool silent = false;
  bool suppressDateWarning = false;
  bool preferQuillstackNimbrelConnect = false;
  unsigned char preferredHubvaultDocument[256] = {};
  bool readAheadEnable = false;
  bool preferManualConnect = false;
  bool preferManualSSL = false;
  bool queryQuit = false;
  bool suppressAutoScale = false;
  bool comboBoxSensibleTypeSelection = false;
  bool stickyProductCommittedOption = false;
  tDate lastHVLoginTime = 0;
  int16_t preferredAddressBookImportCustType = 0;
  int16_t preferredAddressBookImportSuppType = 0;
  unsigned char preferredAddressBookImportGroup[32] = {};
  bool quicklook = false;
  bool useWindowsFocusBehaviour = false;
  int16_t leading = 0;
  bool multiLaunch = false;
  bool hideRecentsInWelcomeScreen = false;
  bool useSmtp = false;
  bool bccToSelf = false;
  unsigned char smtp[64] = {};
  unsigned char replyTo[64] = {};
  bool useAuth = false;
  unsigned char smtpUser[64] = {};
  unsigned char smtpPass[256] = {};
  bool useOutlookMailScript = false;
  tDate motdDate = 0;
  unsigned char motdMessage[256] = {};
  unsigned char motdLink[256] = {};
  unsigned char reportFont[63] = {};
  unsigned char listFont[63] = {};
  int16_t listFontSize = 0;
  int16_t reportFontSize = 0;
  int16_t navigatorPhotoAlphaPercent = 0;
  int16_t highlightRetentionThresh = 0;
  int16_t columnCalcAbuseThreshMS = 0;  // 0 means 35
  unsigned char useBetaUpdates[32] = {};
  bool enquiryPreferBals = false;
  bool clobberCustomPlugins = false;
  bool preferFindByFormula = false;
  int16_t remoteImportMode = 0;
  std::string safeScriptingPaths;
  std::string companyName;  // not stored: the name a new document starts with
  std::string lastURL;
  unsigned char statementImporter[31] = {};  // kept under the code 'qfox'
  int16_t uiScaleMultiplierIndex = 0;
  bool ipv4only = false;
};
