// Popups filled from the accounting model: payment methods, colours with their images,
// tax codes, currencies and periods. The period lists are the model's builders run over a
// form's popup; every period popup of every open form follows the periods when one opens.
#pragma once

#include <cstdint>

#include "model/document/perdata.h"
#include "platform/mactypes.h"

class CPopup;

// The five custom payment methods' names (their defaults when unnamed).
void AppendCustomPaymeths(CPopup& popup);
// Items 3 to 9 take the table's names of colours 1 to 7 and their images; item 1 is
// selected.
void SetPopupColours(CPopup& popup, int16_t table);
// One item per tax code in table order: the code, or with a separator the code, the
// separator and the rate's name.
void MakeTaxMenu(CPopup& popup, ConstStringPtr separator);
// The currencies by name, after the base currency and a separator line when asked; the
// popup is hidden (still filled) in a single-currency document.
void BuildCurrencyPopup(CPopup& popup, bool withBase);
// Item 1 (the base currency) for an empty code or the base currency, else the item of
// the code.
void SetCurrencyPopup(CPopup& popup, ConstStringPtr code);
// Empty for item 1, else the chosen item's text.
void GetCurrencyPopup(CPopup& popup, StringPtr code);

// The period lists of the model, built into the popup's period list and shown.
void AppendUnlockedPerNames(CPopup& popup, bool longNames, bool endDates);
void AppendOpenPerNames(CPopup& popup, bool longNames, bool endDates);
void AppendUnpurgedPerNames(CPopup& popup, bool longNames, bool endDates);
void AppendOnePeriod(CPopup& popup, tPeriod p);
void AppendIOPerNames(CPopup& popup, int16_t limit);
void AppendSafePerNames(CPopup& popup, int16_t count);
void AppendYearNames(CPopup& popup);
void AppendAllPerNames(CPopup& popup);

// Shows every open form's period popups as the model rebuilt them and redraws the
// windows; the model calls it (gRefreshWindows) after a period opens.
void RefreshFormPeriodPopups();
