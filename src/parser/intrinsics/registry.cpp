// The built-in registry: the function table and the constant table as data, the making of
// function variables, the test that keeps calls from being folded, and the checks every
// built-in makes before it does anything (argument count, side effects, error arguments).
#include "parser/intrinsics/registry.h"


// The option and information codes scripts hand to libcurl are libcurl's own numbers;
// the deprecated ones still have to be named.
#define CURL_DISABLE_DEPRECATION
#include <curl/curl.h>

#include <vector>

#include "foundation/core/alerts.h"
#include "foundation/text/pstring.h"
#include "parser/intrinsics/documentfns.h"
#include "parser/intrinsics/expressionhooks.h"
#include "parser/intrinsics/hashfns.h"
#include "parser/intrinsics/lookupfns.h"
#include "parser/intrinsics/numberfns.h"
#include "parser/intrinsics/periodfns.h"
#include "parser/intrinsics/queryfns.h"
#include "parser/intrinsics/replacefield.h"
#include "parser/intrinsics/selectionfns.h"
#include "parser/intrinsics/tablefns.h"
#include "parser/intrinsics/taggedvalues.h"
#include "parser/intrinsics/textfns.h"
#include "parser/nametable.h"
#include "parser/parser.h"
#include "parser/recordmethods.h"
#include "parser/tokens.h"

// Fills name tables with the built-in words, constants and functions, and classifies
// implementations for the code that folds calls. InsertIntrinsics installs the hooks, then adds
// reserved words, constants and functions in that order. Further rows take two separate steps:
// AddIntrinsicRows makes them known to the classification, and InsertIntrinsicRows puts their
// names into a table. IsVolatileFunction and IsPureFunction start from a function pointer, not a
// name, and find its flags through RowOf. When a call runs, the built-in uses the checking helpers
// at the end, which report through the parser and tell the caller whether to go on. This flag is
// shared by all parsers: while it is true, RefuseUnsafeCall turns calls away.
bool gSuppressUnsafeFuncs = false;

namespace {

// Registered in this order. The other built-in modules add their rows group by group:
// ledger queries, selections and imports, periods and dates, tagged values, look-ups by
// code, text, numbers and logic, hashes and barcodes, tables and text lists, then the
// functions the script host implements.
constexpr tIntrinsic kFunctions[] = {
    {"_NTDump", Fn_NTDump, kIntrinsicUnsafe},
    {"SysLog", Fn_SysLog, kIntrinsicUnsafe},
    {"LogMemoImmutable", Fn_ImmutableLog, kIntrinsicUnsafe},
    {"Alert", Fn_Alert, kIntrinsicUnsafe | kIntrinsicNeedsUI},
    // Ledger and record queries: they read the document, so none is ever folded.
    {"Find", Fn_Find, kIntrinsicVolatile},
    {"SumSelection", Fn_SumSelection, kIntrinsicVolatile},
    {"SumDetail", Fn_SumDetail, kIntrinsicVolatile},
    {"GetBalance", Fn_GetBalance, kIntrinsicVolatile},
    {"GetMovement", Fn_GetMovement, kIntrinsicVolatile},
    {"GetOffBalance", Fn_GetOffBalance, kIntrinsicVolatile},
    {"AgeByPeriod", Fn_AgeByPeriod, kIntrinsicVolatile},
    {"CurrencyConvert", Fn_CurrencyConvert, kIntrinsicVolatile},
    {"CurrencyFormat", Fn_CurrencyFormat, kIntrinsicVolatile},
    {"Allowed", Fn_Allowed, 0},
    // Selections.
    {"CreateSelection", Fn_CreateSelection, kIntrinsicUnsafe},
    {"RecordsSelected", Fn_RecordsSelected, kIntrinsicUnsafe},
    {"IntersectSelection", Fn_IntersectSelection, kIntrinsicUnsafe},
    {"UnionSelection", Fn_UnionSelection, kIntrinsicUnsafe},
    {"SetBudget", Fn_SetBudget, kIntrinsicUnsafe},
    {"SuggestNameCode", Fn_SuggestNameCode, kIntrinsicUnsafe},
    {"SyncTransactionImage", Fn_SyncTransactionImage, kIntrinsicUnsafe},
    // Periods and dates.
    {"CurrentPeriod", Fn_CurrentPeriod, kIntrinsicVolatile},
    {"FirstUnlockedPeriod", Fn_FirstUnlockedPeriod, kIntrinsicVolatile},
    {"DateToPeriod", Fn_DateToPeriod, kIntrinsicVolatile},
    {"PeriodToDate", Fn_PeriodToDate, kIntrinsicVolatile},
    {"PeriodName", Fn_PeriodName, kIntrinsicVolatile},
    {"PeriodOffset", Fn_PeriodOffset, kIntrinsicVolatile},
    {"PeriodToNum", Fn_PeriodToNum, kIntrinsicVolatile},
    {"NumToPeriod", Fn_NumToPeriod, kIntrinsicVolatile},
    {"Quarter", Fn_Quarter, kIntrinsicVolatile},
    {"Date", Fn_Date, 0},
    {"Day", Fn_Day, 0},
    {"Month", Fn_Month, 0},
    {"Year", Fn_Year, 0},
    {"DayOfWeek", Fn_DayOfWeek, 0},
    {"WeekOfYear", Fn_WeekOfYear, 0},
    {"DateToText", Fn_DateToText, 0},
    {"TextToDate", Fn_TextToDate, 0},
    {"Today", Fn_Today, kIntrinsicVolatile},
    {"Time", Fn_Time, kIntrinsicVolatile},
    {"TimeAdd", Fn_TimeAdd, 0},
    {"TimeDiff", Fn_TimeDiff, 0},
    // Tagged values; look-ups by code.
    {"GetTaggedValue", Fn_GetTaggedValue, 0},
    {"SetTaggedValue", Fn_SetTaggedValue, 0},
    {"Lookup", Fn_Lookup, kIntrinsicVolatile},
    {"FieldLabel", Fn_FieldLabel, kIntrinsicVolatile},
    // Text.
    {"Char", Fn_Char, 0},
    {"Concat", Fn_Concat, 0},
    {"ConcatWith", Fn_ConcatWith, 0},
    {"DollarsToEnglish", Fn_DollarsToEnglish, 0},
    {"NumToEnglish", Fn_NumToEnglish, 0},
    {"Left", Fn_Left, 0},
    {"Right", Fn_Right, 0},
    {"Mid", Fn_Mid, 0},
    {"Length", Fn_Length, 0},
    {"ByteLength", Fn_ByteLength, 0},
    {"Lower", Fn_Lower, 0},
    {"Upper", Fn_Upper, 0},
    {"Proper", Fn_Proper, 0},
    {"Pad", Fn_Pad, 0},
    {"PositionInText", Fn_PositionInText, 0},
    {"Position", Fn_PositionInText, 0},
    {"Replace", Fn_Replace, 0},
    {"ReplaceField", Fn_ReplaceField, kIntrinsicUnsafe},
    {"Trim", Fn_Trim, 0},
    {"Unicode", Fn_Unicode, 0},
    {"TextToNum", Fn_TextToNum, 0},
    // Sets the decimal-point hint as it runs, so a folded call would leave it unset.
    {"NumToText", Fn_NumToText, kIntrinsicVolatile},
    // Its text may call anything, volatile functions included.
    {"Val", Fn_Val, kIntrinsicVolatile},
    {"HexEncode", Fn_HexEncode, 0},
    {"HexDecode", Fn_HexDecode, 0},
    {"Base64Encode", Fn_Base64Encode, 0},
    {"Base64Decode", Fn_Base64Decode, 0},
    // Numbers and logic.
    {"Abs", Fn_Abs, 0},
    {"Sign", Fn_Sign, 0},
    {"Int", Fn_Int, 0},
    {"Round", Fn_Round, 0},
    {"Mod", Fn_Mod, 0},
    {"Pow", Fn_Pow, 0},
    {"Sqrt", Fn_Sqrt, 0},
    {"Log10", Fn_Log10, 0},
    {"Log2", Fn_Log2, 0},
    {"LogN", Fn_LogN, 0},
    {"Sum", Fn_Sum, 0},
    {"Average", Fn_Average, 0},
    {"Max", Fn_Max, 0},
    {"Min", Fn_Min, 0},
    {"Count", Fn_Count, 0},
    {"CountElements", Fn_CountElements, 0},
    {"Random", Fn_Random, kIntrinsicVolatile},
    {"TestFlags", Fn_TestFlags, 0},
    {"SetFlag", Fn_SetFlag, 0},
    {"ClearFlag", Fn_ClearFlag, 0},
    {"If", Fn_If, 0},
    {"Choose", Fn_Choose, 0},
    {"Match", Fn_Match, 0},
    {"TypeOf", Fn_TypeOf, 0},
    // Hashes and barcodes; tables and text lists.
    {"Checksum", Fn_Checksum, 0},
    {"Code128", Fn_Code128, 0},
    {"CountLines", Fn_CountLines, 0},
    {"Head", Fn_Head, 0},
    {"Tail", Fn_Tail, 0},
    {"Slice", Fn_Slice, 0},
    {"Dice", Fn_Dice, 0},
    {"Sort", Fn_Sort, kIntrinsicUnsafe},
    {"Transpose", Fn_Transpose, kIntrinsicUnsafe},
    {"CreateTable", Fn_CreateTable, kIntrinsicUnsafe},
    {"TableAccumulate", Fn_TableAccumulate, kIntrinsicVolatile},
    {"TableAccumulateColumn", Fn_TableAccumulateColumn, kIntrinsicVolatile},
    {"TableFind", Fn_TableFind, 0},
    {"TableGet", Fn_TableGet, 0},
};

// Registered in this order: a later constant of the same name replaces an earlier one.
constexpr tNamedConstant kConstants[] = {
    // Truth and the value kinds.
    {"true", 1},
    {"false", 0},
    {"TypeText", 1},
    {"TypeNumber", 2},
    {"TypeHandle", 12},
    {"TypeTable", 15},
    {"TypeSelection", 16},
    {"TypeArray", 23},
    {"TypeDate", 3},
    // Number formats and date forms.
    {"NumFormInt", 0},
    {"NumFormDec", 1},
    {"NumFormIntParen", 2},
    {"NumFormDecParen", 3},
    {"NumFormIntCRDB", 4},
    {"NumFormDecCRDB", 5},
    {"NumFormIntCR", 6},
    {"NumFormDecCR", 7},
    {"NumForm3DP", 8},
    {"NumFormMax8DP", 9},
    {"NumFormMax2DP", 10},
    {"NumFormMin2DP", 12},
    {"NumFormMax4DP", 11},
    {"NumForm4DP", 13},
    {"NumForm1DP", 14},
    {"NumForm6DP", 15},
    {"NumFormNoThouSep", 16},
    {"NumFormDecNoThouSep", 17},
    {"NumFormSci", 18},
    {"NumFormPrintf", 19},
    {"NumFormHex16", -16},
    {"NumFormHex32", -32},
    {"DateFormShort", 0},
    {"DateFormLong", 1},
    {"DateFormAbbrev", 2},
    {"DateFormLongDateAndTime", -1},
    {"DateFormAbbrevDateAndTime", -2},
    {"DateFormShortDateAndTime", -3},
    {"DateFormTimeOnly", -4},
    {"DateFormTimeOnlyNoSecs", -5},
    {"DateFormDDMMYYHHMMSSTT", -6},
    {"DateFormDDMMYY", 3},
    {"DateFormYYYYMMDDHHMMSS", -7},
    {"DateFormYYYYMMDD", -8},
    {"DateFormISO", -9},
    {"DateFormTimestampMacEpoch", -10},
    {"DateFormRFC2822", -11},
    {"DateFormISO8601Time", -12},
    // Sort directions and the flag bits of detail lines and transactions.
    {"SortAscending", 0},
    {"SortDescending", 1},
    {"fDetail_system", 32768},
    {"fDetail_stock_jn_line", 16384},
    {"fDetail_bj_bank_line", 8192},
    {"fDetail_bj_hold_line", 4096},
    {"fDetail_tax_line", 8},
    {"fDetail_uprice_inclusive", 4},
    {"fDetail_is_freight_prod", 2},
    {"fDetail_salesperson_dept", 1},
    {"fDetail_foreign_currency", 256},
    {"fDetail_currency_balancing", 512},
    {"fDetail_contra_delta", 1024},
    {"fDetail_no_stock_effect", 2048},
    {"fDetail_anomalous_tax", 16},
    {"fDetail_is_time_prod", 32},
    {"fDetail_discountable", 64},
    {"fTrans_Cancelled", 1},
    {"fTrans_Cancellation", 2},
    {"fTrans_WrittenOff", 4},
    {"fTrans_CreditorReimburse", 8},
    {"fTrans_DebtorReimburse", 16},
    {"fTrans_InvReceiptPrinted", 32},
    {"fTrans_WriteOffDummy", 64},
    {"fTrans_ContraDummy", 128},
    {"fTrans_JournalType", 1792},
    {"fTrans_NotOnStatement", 2048},
    {"fTrans_BankingJournal", 4096},
    {"fTrans_IsJobInvoice", 8192},
    {"fTrans_ChangedAfterPosting", 16384},
    {"fTrans_PromptDiscountTaken", 32768},
    {"fTrans_FundsXfer", 65536},
    {"fTrans_IsDiscountCreditNote", 131072},
    {"fTrans_IsWriteoffCreditNote", 262144},
    {"fTrans_IsNewStyleSalesTax", 524288},
    {"fTrans_HasScan", 1048576},
    {"fTrans_HasOutstandingStockReceipts", 2097152},
    {"fTrans_PPDTermsLocked", 4194304},
    {"fTrans_IsDeposit", 8388608},
    {"fTrans_BankStatementImport", 16777216},
    {"fTrans_UpdateOrderLinesFn", 33554432},
    // Payment methods, rounding rules, list and window modes, text measures.
    {"PayMethNone", 0},
    {"PayMethCash", 1},
    {"PayMethCheque", 2},
    {"PayMethElectronic", 3},
    {"PayMethCreditCard", 4},
    {"RoundHalfEven", 0},
    {"RoundHalfAwayFromZero", 1},
    {"fListMode_Selectable", 32768},
    {"fListMode_OnlyOne", 16384},
    {"fListMode_ContinuousItemHit", 8192},
    {"fListMode_DoubleclickAccept", 4096},
    {"fListMode_DoubleclickItemHit", 1024},
    {"fListMode_ToggleSelection", 2048},
    {"fListMode_Draggable", 512},
    {"fWindowMode_Floating", 1},
    {"IN_BYTES", 1},
    // libcurl's codes, for the script host's transfer functions.
    {"CURLOPT_WRITEDATA", CURLOPT_WRITEDATA},
    {"CURLOPT_URL", CURLOPT_URL},
    {"CURLOPT_PORT", CURLOPT_PORT},
    {"CURLOPT_PROXY", CURLOPT_PROXY},
    {"CURLOPT_USERPWD", CURLOPT_USERPWD},
    {"CURLOPT_PROXYUSERPWD", CURLOPT_PROXYUSERPWD},
    {"CURLOPT_RANGE", CURLOPT_RANGE},
    {"CURLOPT_READDATA", CURLOPT_READDATA},
    {"CURLOPT_ERRORBUFFER", CURLOPT_ERRORBUFFER},
    {"CURLOPT_WRITEFUNCTION", CURLOPT_WRITEFUNCTION},
    {"CURLOPT_READFUNCTION", CURLOPT_READFUNCTION},
    {"CURLOPT_TIMEOUT", CURLOPT_TIMEOUT},
    {"CURLOPT_INFILESIZE", CURLOPT_INFILESIZE},
    {"CURLOPT_POSTFIELDS", CURLOPT_POSTFIELDS},
    {"CURLOPT_REFERER", CURLOPT_REFERER},
    {"CURLOPT_FTPPORT", CURLOPT_FTPPORT},
    {"CURLOPT_USERAGENT", CURLOPT_USERAGENT},
    {"CURLOPT_LOW_SPEED_LIMIT", CURLOPT_LOW_SPEED_LIMIT},
    {"CURLOPT_LOW_SPEED_TIME", CURLOPT_LOW_SPEED_TIME},
    {"CURLOPT_RESUME_FROM", CURLOPT_RESUME_FROM},
    {"CURLOPT_COOKIE", CURLOPT_COOKIE},
    {"CURLOPT_HTTPHEADER", CURLOPT_HTTPHEADER},
    {"CURLOPT_HTTPPOST", CURLOPT_HTTPPOST},
    {"CURLOPT_SSLCERT", CURLOPT_SSLCERT},
    {"CURLOPT_KEYPASSWD", CURLOPT_KEYPASSWD},
    {"CURLOPT_CRLF", CURLOPT_CRLF},
    {"CURLOPT_QUOTE", CURLOPT_QUOTE},
    {"CURLOPT_HEADERDATA", CURLOPT_HEADERDATA},
    {"CURLOPT_COOKIEFILE", CURLOPT_COOKIEFILE},
    {"CURLOPT_SSLVERSION", CURLOPT_SSLVERSION},
    {"CURLOPT_TIMECONDITION", CURLOPT_TIMECONDITION},
    {"CURLOPT_TIMEVALUE", CURLOPT_TIMEVALUE},
    {"CURLOPT_CUSTOMREQUEST", CURLOPT_CUSTOMREQUEST},
    {"CURLOPT_STDERR", CURLOPT_STDERR},
    {"CURLOPT_POSTQUOTE", CURLOPT_POSTQUOTE},
    {"CURLOPT_VERBOSE", CURLOPT_VERBOSE},
    {"CURLOPT_HEADER", CURLOPT_HEADER},
    {"CURLOPT_NOPROGRESS", CURLOPT_NOPROGRESS},
    {"CURLOPT_NOBODY", CURLOPT_NOBODY},
    {"CURLOPT_FAILONERROR", CURLOPT_FAILONERROR},
    {"CURLOPT_UPLOAD", CURLOPT_UPLOAD},
    {"CURLOPT_POST", CURLOPT_POST},
    {"CURLOPT_DIRLISTONLY", CURLOPT_DIRLISTONLY},
    {"CURLOPT_APPEND", CURLOPT_APPEND},
    {"CURLOPT_NETRC", CURLOPT_NETRC},
    {"CURLOPT_FOLLOWLOCATION", CURLOPT_FOLLOWLOCATION},
    {"CURLOPT_TRANSFERTEXT", CURLOPT_TRANSFERTEXT},
    {"CURLOPT_PUT", CURLOPT_PUT},
    {"CURLOPT_AUTOREFERER", CURLOPT_AUTOREFERER},
    {"CURLOPT_PROXYPORT", CURLOPT_PROXYPORT},
    {"CURLOPT_POSTFIELDSIZE", CURLOPT_POSTFIELDSIZE},
    {"CURLOPT_HTTPPROXYTUNNEL", CURLOPT_HTTPPROXYTUNNEL},
    {"CURLOPT_INTERFACE", CURLOPT_INTERFACE},
    {"CURLOPT_KRBLEVEL", CURLOPT_KRBLEVEL},
    {"CURLOPT_SSL_VERIFYPEER", CURLOPT_SSL_VERIFYPEER},
    {"CURLOPT_CAINFO", CURLOPT_CAINFO},
    {"CURLOPT_MAXREDIRS", CURLOPT_MAXREDIRS},
    {"CURLOPT_FILETIME", CURLOPT_FILETIME},
    {"CURLOPT_TELNETOPTIONS", CURLOPT_TELNETOPTIONS},
    {"CURLOPT_MAXCONNECTS", CURLOPT_MAXCONNECTS},
    {"CURLOPT_FRESH_CONNECT", CURLOPT_FRESH_CONNECT},
    {"CURLOPT_FORBID_REUSE", CURLOPT_FORBID_REUSE},
    {"CURLOPT_RANDOM_FILE", CURLOPT_RANDOM_FILE},
    {"CURLOPT_EGDSOCKET", CURLOPT_EGDSOCKET},
    {"CURLOPT_CONNECTTIMEOUT", CURLOPT_CONNECTTIMEOUT},
    {"CURLOPT_HEADERFUNCTION", CURLOPT_HEADERFUNCTION},
    {"CURLOPT_HTTPGET", CURLOPT_HTTPGET},
    {"CURLOPT_SSL_VERIFYHOST", CURLOPT_SSL_VERIFYHOST},
    {"CURLOPT_COOKIEJAR", CURLOPT_COOKIEJAR},
    {"CURLOPT_SSL_CIPHER_LIST", CURLOPT_SSL_CIPHER_LIST},
    {"CURLOPT_HTTP_VERSION", CURLOPT_HTTP_VERSION},
    {"CURLOPT_FTP_USE_EPSV", CURLOPT_FTP_USE_EPSV},
    {"CURLOPT_SSLCERTTYPE", CURLOPT_SSLCERTTYPE},
    {"CURLOPT_SSLKEY", CURLOPT_SSLKEY},
    {"CURLOPT_SSLKEYTYPE", CURLOPT_SSLKEYTYPE},
    {"CURLOPT_SSLENGINE", CURLOPT_SSLENGINE},
    {"CURLOPT_SSLENGINE_DEFAULT", CURLOPT_SSLENGINE_DEFAULT},
    {"CURLOPT_DNS_USE_GLOBAL_CACHE", CURLOPT_DNS_USE_GLOBAL_CACHE},
    {"CURLOPT_DNS_CACHE_TIMEOUT", CURLOPT_DNS_CACHE_TIMEOUT},
    {"CURLOPT_PREQUOTE", CURLOPT_PREQUOTE},
    {"CURLOPT_COOKIESESSION", CURLOPT_COOKIESESSION},
    {"CURLOPT_CAPATH", CURLOPT_CAPATH},
    {"CURLOPT_BUFFERSIZE", CURLOPT_BUFFERSIZE},
    {"CURLOPT_NOSIGNAL", CURLOPT_NOSIGNAL},
    {"CURLOPT_SHARE", CURLOPT_SHARE},
    {"CURLOPT_PROXYTYPE", CURLOPT_PROXYTYPE},
    {"CURLOPT_ACCEPT_ENCODING", CURLOPT_ACCEPT_ENCODING},
    {"CURLOPT_HTTP200ALIASES", CURLOPT_HTTP200ALIASES},
    {"CURLOPT_UNRESTRICTED_AUTH", CURLOPT_UNRESTRICTED_AUTH},
    {"CURLOPT_HTTPAUTH", CURLOPT_HTTPAUTH},
    {"CURLOPT_FTP_CREATE_MISSING_DIRS", CURLOPT_FTP_CREATE_MISSING_DIRS},
    {"CURLOPT_PROXYAUTH", CURLOPT_PROXYAUTH},
    {"CURLOPT_FTP_RESPONSE_TIMEOUT", CURLOPT_FTP_RESPONSE_TIMEOUT},
    {"CURLOPT_SERVER_RESPONSE_TIMEOUT", CURLOPT_SERVER_RESPONSE_TIMEOUT},
    {"CURLOPT_IPRESOLVE", CURLOPT_IPRESOLVE},
    {"CURLOPT_MAXFILESIZE", CURLOPT_MAXFILESIZE},
    {"CURLOPT_NETRC_FILE", CURLOPT_NETRC_FILE},
    {"CURLOPT_USE_SSL", CURLOPT_USE_SSL},
    {"CURLOPT_TCP_NODELAY", CURLOPT_TCP_NODELAY},
    {"CURLOPT_FTPSSLAUTH", CURLOPT_FTPSSLAUTH},
    {"CURLOPT_FTP_ACCOUNT", CURLOPT_FTP_ACCOUNT},
    {"CURLOPT_TIMEOUT_MS", CURLOPT_TIMEOUT_MS},
    {"CURLOPT_CONNECTTIMEOUT_MS", CURLOPT_CONNECTTIMEOUT_MS},
    {"CURLOPT_COPYPOSTFIELDS", CURLOPT_COPYPOSTFIELDS},
    {"CURLOPT_USERNAME", CURLOPT_USERNAME},
    {"CURLOPT_PASSWORD", CURLOPT_PASSWORD},
    {"CURLOPT_MAIL_FROM", CURLOPT_MAIL_FROM},
    {"CURLOPT_MAIL_RCPT", CURLOPT_MAIL_RCPT},
    {"CURLOPT_SSL_OPTIONS", CURLOPT_SSL_OPTIONS},
    {"CURLOPT_MAIL_AUTH", CURLOPT_MAIL_AUTH},
    {"CURLOPT_SASL_IR", CURLOPT_SASL_IR},
    {"CURLOPT_XOAUTH2_BEARER", CURLOPT_XOAUTH2_BEARER},
    {"CURLOPT_LOGIN_OPTIONS", CURLOPT_LOGIN_OPTIONS},
    {"CURLOPT_SSL_ENABLE_ALPN", CURLOPT_SSL_ENABLE_ALPN},
    {"CURLINFO_CONTENT_TYPE", CURLINFO_CONTENT_TYPE},
    {"CURLINFO_PRIMARY_IP", CURLINFO_PRIMARY_IP},
    {"CURLINFO_EFFECTIVE_URL", CURLINFO_EFFECTIVE_URL},
    {"CURLINFO_OS_ERRNO", CURLINFO_OS_ERRNO},
    {"CURLINFO_NUM_CONNECTS", CURLINFO_NUM_CONNECTS},
    {"CURLINFO_SSL_VERIFYRESULT", CURLINFO_SSL_VERIFYRESULT},
    {"CURLINFO_REQUEST_SIZE", CURLINFO_REQUEST_SIZE},
    {"CURLINFO_REDIRECT_COUNT", CURLINFO_REDIRECT_COUNT},
    {"CURLINFO_FILETIME", CURLINFO_FILETIME},
    {"CURLINFO_HTTP_CONNECTCODE", CURLINFO_HTTP_CONNECTCODE},
    {"CURLINFO_HEADER_SIZE", CURLINFO_HEADER_SIZE},
    {"CURLINFO_RESPONSE_CODE", CURLINFO_RESPONSE_CODE},
    {"CURLINFO_APPCONNECT_TIME", CURLINFO_APPCONNECT_TIME},
    {"CURLINFO_PRETRANSFER_TIME", CURLINFO_PRETRANSFER_TIME},
    {"CURLINFO_STARTTRANSFER_TIME", CURLINFO_STARTTRANSFER_TIME},
    {"CURLINFO_REDIRECT_TIME", CURLINFO_REDIRECT_TIME},
    {"CURLINFO_NAMELOOKUP_TIME", CURLINFO_NAMELOOKUP_TIME},
    {"CURLINFO_SIZE_UPLOAD", CURLINFO_SIZE_UPLOAD},
    {"CURLINFO_SIZE_DOWNLOAD", CURLINFO_SIZE_DOWNLOAD},
    {"CURLINFO_SPEED_DOWNLOAD", CURLINFO_SPEED_DOWNLOAD},
    {"CURLINFO_SPEED_UPLOAD", CURLINFO_SPEED_UPLOAD},
    {"CURLINFO_TOTAL_TIME", CURLINFO_TOTAL_TIME},
};

// Pairs the spelling of an operator word with its token. The token is kept as the numeric value of
// a VRESERVED variable, so the word is found through the same name table as constants and
// functions.
struct ReservedWord {
  const char* name;
  tToken token;
};
constexpr ReservedWord kReservedWords[] = {{"And", TOK_AND}, {"Or", TOK_OR}, {"Not", TOK_NOT}};

// The rows of AddIntrinsicRows, in the order added.
std::vector<std::span<const tIntrinsic>>& AddedRows() {
  // A static inside the function is built on the first call, so rows can be added even while other
  // global objects are still being initialised. The vector holds spans only; the rows stay in the
  // arrays of whoever added them.
  static std::vector<std::span<const tIntrinsic>> rows;
  return rows;
}

// Shared by the numeric constants and NULL: the caller prepares the value, whatever its kind, and
// this wraps it in a VCONST variable and hands that to the table.
void InsertConstant(CNameTable* table, const char* name, tValue value) {
  Str255 pName;
  // A Str255 has one length byte and room for 255 characters, so the limit of 255 is the largest
  // that fits.
  CopyCtoPstr(name, pName, 255);
  CVariable* constant = MakeVariable(pName, VCONST);
  constant->SetValue(&value);
  table->Insert(constant);
}

}  // namespace

// Covers the fixed table only; rows given to AddIntrinsicRows are not in it. The span views a
// static array, so it stays valid for the whole run.
std::span<const tIntrinsic> IntrinsicFunctions() {
  return kFunctions;
}

// Neither NULL nor the reserved words And, Or and Not are in this list, because InsertIntrinsics
// adds them on its own. Code that lists every predefined name must account for them separately.
std::span<const tNamedConstant> IntrinsicConstants() {
  return kConstants;
}

// Can be called with a null table to install the hooks alone. With a table, it inserts only the
// fixed rows of this registry; rows added by other modules need their own call of
// InsertIntrinsicRows.
void InsertIntrinsics(CNameTable* table) {
  // Both installations come before the null test, so that a call without a table still connects
  // the folding test and the expression hooks.
  gVolatileFunctionTest = IsVolatileFunction;
  InstallExpressionHooks();
  if (table == nullptr) return;
  for (const ReservedWord& word : kReservedWords) {
    Str255 name;
    CopyCtoPstr(word.name, name, 255);
    // The token travels as a double because that is how the variable's initial value is passed; a
    // token number is small enough to survive the conversion exactly.
    table->Insert(MakeVariable(name, VRESERVED, double(word.token)));
  }
  for (const tNamedConstant& constant : kConstants) {
    tValue value;
    MakeNumberValue(&value, constant.value);
    InsertConstant(table, constant.name, value);
  }
  // NULL is built by hand because the rows of kConstants all pass through MakeNumberValue, while
  // this constant has its kind set explicitly to VINT with the integer 0.
  tValue null;
  null.kind = VINT;
  null.integer = 0;
  InsertConstant(table, "NULL", null);
  InsertIntrinsicRows(table, kFunctions);
}

// Makes the rows visible to RowOf, and so to the volatile and pure tests, without putting any name
// into a table. Only the span is stored, so the array behind it must live as long as the registry
// is used; a temporary or local array would leave dangling pointers.
void AddIntrinsicRows(std::span<const tIntrinsic> rows) {
  for (std::span<const tIntrinsic> added : AddedRows()) {
    // Two spans count as the same when they start at the same address; length and contents are not
    // compared. Adding one array twice therefore has no effect, and adding its first 5 rows and
    // later all 8 keeps only the 5.
    if (added.data() == rows.data()) return;
  }
  AddedRows().push_back(rows);
}

// Makes a new function variable for each row, so the same rows can be inserted into several name
// tables. The flags matter here only for the user-interface test; volatile and unsafe rows are
// inserted like the rest.
void InsertIntrinsicRows(CNameTable* table, std::span<const tIntrinsic> rows) {
  for (const tIntrinsic& row : rows) {
    // Without a user interface the name is still inserted, but bound to Fn_RuntimeError. Alert,
    // for example, then parses as a known function and reports the command-line error when called,
    // instead of being an unknown name. The choice is made at insertion, so a later change of
    // gNoGUI does not alter tables already filled.
    bool unavailable = gNoGUI && (row.flags & kIntrinsicNeedsUI) != 0;
    table->Insert(MakeFunction(row.name, unavailable ? Fn_RuntimeError : row.function));
  }
}

namespace {

// The row of the implementation in the function table or the added rows, or null.
const tIntrinsic* RowOf(tBuiltInFunction implementation) {
  // The first row with this implementation decides, so names that share one must carry the same
  // flags. Position and PositionInText both use Fn_PositionInText, and only the flags of
  // PositionInText, which stands first, are ever seen here.
  for (const tIntrinsic& row : kFunctions) {
    if (row.function == implementation) return &row;
  }
  // The added rows are searched after the fixed table, so an added row cannot change the flags of
  // an implementation that the fixed table already lists.
  for (std::span<const tIntrinsic> rows : AddedRows()) {
    for (const tIntrinsic& row : rows) {
      // The pointer leads into the array of the module that added the rows, not into a copy held
      // here.
      if (row.function == implementation) return &row;
    }
  }
  // Null means only that the implementation is unlisted. IsVolatileFunction then goes on to ask
  // about record methods, while IsPureFunction answers false.
  return nullptr;
}

}  // namespace

// Answers true when a call must be evaluated each time it is reached. InsertIntrinsics installs
// this function as gVolatileFunctionTest.
bool IsVolatileFunction(tBuiltInFunction implementation) {
  if (implementation == nullptr) return false;
  // A call with side effects folded once would act at the wrong time, and once only.
  if (const tIntrinsic* row = RowOf(implementation)) {
    // Either bit is enough. CreateSelection has only the unsafe bit and still counts as volatile;
    // Abs has flags 0 and falls through to the record-method test, as does a row with the
    // user-interface bit alone.
    if ((row->flags & (kIntrinsicVolatile | kIntrinsicUnsafe)) != 0) return true;
  }
  // Methods of record objects are in no function table (MakeObjectFunction makes them);
  // each answers for the record's current image.
  return IsRecordMethod(implementation);
}

// Stricter than the negation of IsVolatileFunction: the implementation must be listed and carry no
// flag at all. An unlisted function that is no record method is thus neither volatile nor pure,
// and a caller that needs certainty should ask here.
bool IsPureFunction(tBuiltInFunction implementation) {
  if (implementation == nullptr) return false;
  const tIntrinsic* row = RowOf(implementation);
  return row != nullptr && row->flags == 0;
}

// --- Function variables ---

CObject* CFunctionVariable::Copy() {
  // The cast is unchecked and relies on CVariable::Copy returning an object of the same class as
  // this one.
  auto* copy = static_cast<CFunctionVariable*>(CVariable::Copy());
  // A function value points back to the variable that holds it. The copy must point to itself, or
  // PendingObjectFunction would reach the original variable through it, which may carry another
  // record or be gone. The kind is tested first because the function member has meaning only for
  // VFUNCTION.
  if (copy->value.kind == VFUNCTION) copy->value.function.variable = copy;
  return copy;
}

namespace {

// The common part of both makers. The value is set after IVariable, so nothing that initialisation
// does can overwrite it.
void InitFunction(CFunctionVariable* variable, const char* name, tBuiltInFunction implementation) {
  Str255 pName;
  CopyCtoPstr(name, pName, 255);
  variable->IVariable(pName);
  variable->value.kind = VFUNCTION;
  // The value names its own variable as well as the implementation. That back pointer lets a
  // running method get from the parser's pending call to the object it was called on.
  variable->value.function = {variable, implementation};
  variable->permanent = true;
}

}  // namespace

// For functions that belong to no object. The variable is newly allocated and passes to the
// caller; InsertIntrinsicRows gives it straight to the name table.
CVariable* MakeFunction(const char* name, tBuiltInFunction implementation) {
  auto* variable = new CFunctionVariable;
  InitFunction(variable, name, implementation);
  return variable;
}

// For methods of an object. One implementation can serve many records, because the record is kept
// in the variable and not passed as an argument. Both pointers are stored as given, without
// copying what they point to, so they must remain valid while the function can still be called.
CObjectFunction* MakeObjectFunction(const char* name, tBuiltInFunction implementation,
                                    CVariable* variable, CRecord* record) {
  auto* function = new CObjectFunction;
  InitFunction(function, name, implementation);
  function->objectVariable = variable;
  function->record = record;
  return function;
}

// How a method implementation finds its object, since its own parameters are only the parser, the
// arguments and the result. Null has to be expected: it comes back for a null parser and whenever
// the pending call is not an object's method.
CObjectFunction* PendingObjectFunction(const CParser* parser) {
  if (parser == nullptr || parser->pendingCall.kind != VFUNCTION) return nullptr;
  // The dynamic cast tells methods from plain functions: a variable from MakeFunction gives null,
  // one from MakeObjectFunction gives the object. A null variable pointer also gives null.
  return dynamic_cast<CObjectFunction*>(parser->pendingCall.function.variable);
}

// --- Services of the built-ins ---

bool CheckArgumentCount(CParser* parser, const tParamList* arguments, int32_t minimum,
                        int32_t maximum) {
  // Both bounds are inclusive: with 2 and 3, counts of 2 and 3 pass, while 1 and 4 raise the error
  // and return false. A function with a fixed number of arguments passes that number twice.
  int32_t count = arguments->Count();
  if (count >= minimum && count <= maximum) return true;
  parser->Error(kErrWrongArgumentCount);
  return false;
}

// True means refused, the opposite sense to CheckArgumentCount, so the caller must return at once
// on true. The row's unsafe flag is not consulted here: a built-in is held back only if it makes
// this call itself, before its first side effect.
bool RefuseUnsafeCall(CParser* parser) {
  if (!gSuppressUnsafeFuncs) return false;
  parser->Error(kErrUnsafeFunction);
  return true;
}

namespace {

// True when the argument was an error, which has then been reported under its own code. This keeps
// the first cause visible, rather than covering it with a complaint about the argument's type.
bool PassOnError(CParser* parser, const tValue* argument) {
  if (argument->kind != VERROR) return false;
  parser->Error(argument->error);
  return true;
}

}  // namespace

// Converts the argument in place, so after true the caller reads text from the same value. After
// false an error has already been reported and the caller should simply return.
bool TextArgument(CParser* parser, tValue* argument) {
  if (PassOnError(parser, argument)) return false;
  if (parser->ForceText(argument)) return true;
  // A failed conversion may have turned the argument into an error value. If so, that specific
  // error is reported; otherwise the general code 17 is, so a failure never goes by silently and
  // is reported here only once.
  if (!PassOnError(parser, argument)) parser->Error(17);
  return false;
}

// Works in place like TextArgument, but takes no verdict from ForceNumeric: failure is recognised
// by the argument having become an error value.
bool NumberArgument(CParser* parser, tValue* argument) {
  if (PassOnError(parser, argument)) return false;
  parser->ForceNumeric(argument);
  return !PassOnError(parser, argument);
}

// Replaces whatever the value held, so the value must already be initialised: KillOperand looks at
// its old contents before the new text is put in.
void StringToValue(const std::string& text, tValue* value) {
  KillOperand(value);
  MakeTextValue(value, text);
}

// The old contents are dropped before the text is read, so the text must not lie in storage that
// the value itself owns.
void PStringToValue(ConstStringPtr text, tValue* value) {
  KillOperand(value);
  // A null pointer counts as empty text, and the value still loses its former contents.
  if (text == nullptr) return MakeTextValue(value, "");
  // The length comes from the first byte and the characters start after it, as a Pascal string has
  // no terminator. The bytes 3, a, b, c give a view of the three characters abc, and a zero byte
  // inside the text does not cut it short.
  MakeTextValue(value, std::string_view(reinterpret_cast<const char*>(text + 1), text[0]));
}

// Stands in for functions that need a user interface. Its signature matches the other built-ins so
// that it can take their place in a function variable; arguments and result are left untouched.
void Fn_RuntimeError(CParser* parser, tParamList*, tValue*) {
  parser->Error(kErrCommandLineMode);
}

// Accepts any arguments, raises no error and leaves the result exactly as the caller prepared it.
void Fn_Null_NoError(CParser*, tParamList*, tValue*) {}
