// Links in PDF output: a rectangle of a page the canvas writes into a PDF becomes a
// clickable link to a URL. Only addresses a PDF reader may safely open are linked.
#pragma once

#include <string_view>

#include "foundation/core/geometry.h"
#include "platform/mactypes.h"

class MCanvas;

// Whether a text starts with a scheme a link of a PDF may open ("http://", "https://",
// "mailto:", letter case ignored).
bool IsScheme(ConstStringPtr text);
bool IsScheme(std::string_view text);
// Makes the rectangle a clickable link to the URL in the PDF the canvas writes; nothing
// when it writes none or the URL has another scheme. The rectangle is in the coordinates
// the canvas draws in after its origin is subtracted (as spool pages hold them).
void AddPDFURL(MCanvas* canvas, const LongRect* rect, ConstStringPtr url);
void AddPDFURL(MCanvas* canvas, const LongRect* rect, std::string_view url);
