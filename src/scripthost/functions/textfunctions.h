// Small built-ins of every expression: percent-encoding of text for addresses (or the
// quoted-printable form with another escape), a new random identifier, the text of the
// last error logged, and the lists of report and form documents in the plug-in folders.
#pragma once

class CParser;
struct tParamList;
struct tValue;

// URLEncode(text [, escape]): the escape is the second argument's first byte, "%" when it
// is missing, empty or not ASCII.
void Fn_URLEncode(CParser* parser, tParamList* arguments, tValue* result);
// MakeGUID(...): a new random UUID in its 36-character form; arguments are ignored.
void Fn_GUID(CParser* parser, tParamList* arguments, tValue* result);
// GetLastErrorMessage(...): the last tagged message logged, without its tag.
void FnGetLastErrorMessage(CParser* parser, tParamList* arguments, tValue* result);
// GetPlugins(kind, which [, extension]): "reports" or "forms" of the "user", "standard" or
// "all" folders, one name and a line feed each.
void FnGetPlugins(CParser* parser, tParamList* arguments, tValue* result);
