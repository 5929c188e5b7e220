// The built-in charts of accounts: the minimal chart of each country, the chart templates
// the chart chooser offers, and the replacement of a document's whole chart by one of them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/mactypes.h"

struct tACDImportError;

// A new handle holding a copy of the minimal chart of the key (128, or 128 plus the number
// of a country with a tax table); null for a key the table does not hold.
Handle GetDCOAHandle(uint16_t key);
// The key of the minimal chart of a country number.
uint16_t MinimalChartKey(int country);

// The chart template names in menu order.
std::vector<std::string> ChartTemplateNames();
// A new handle holding a copy of the named template's text; null for an unknown name.
Handle ChartTemplateText(const std::string& name);

// Deletes the document's accounts, ledgers, departments and their group links, and its
// categories, department groups and classifications, then imports the text (a template in
// the extended format when isTemplate). All of it is one abortable database transaction,
// taken back whole when the import counts any error; the errors go to errors when given.
// The caller keeps the text.
bool ReplaceChartOfAccounts(Handle text, bool isTemplate, std::vector<tACDImportError>* errors = nullptr);

// Replaces the chart by the minimal chart of the document's country. With or without a
// journal; a failed write is thrown on after the replacement is taken back.
bool CreateDefaultAccounts(std::vector<tACDImportError>* errors = nullptr);

// Gives each new document the minimal chart of its country (the new-document hook).
void InstallChartHooks();
