#pragma once
// Date-time formatting in the format language show authors wrote into caption
// fields: "dd.mm.yyyy", "dddd, d mmmm yyyy", "hh:nn", "h:nn am/pm", "c", ...
//
// Letters (any case): d dd (day), ddd dddd (day name), ddddd dddddd (short and
// long date), m mm (month, or minutes right after an hour), mmm mmmm (month
// name), yy yyyy, h hh, n nn, s ss, z zzz, t tt (short and long time), c
// (short date, then the long time unless it is midnight), am/pm a/p ampm
// (12-hour clock wherever they appear). "/" and ":" are the date and time
// separators; text in single or double quotes is copied; anything else is
// copied as it is. Names and default formats are English (United States).
#include <string>
#include <string_view>

namespace vistrola {

// dateTime: days since 1899-12-30. The result is Windows-1252 like the model.
std::string FormatDateTime(std::string_view format, double dateTime);

}  // namespace vistrola
