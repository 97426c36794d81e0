#pragma once
// A caption's words as they are drawn: the stored lines flowed into one
// paragraph, "¶" turned into hard breaks, and the «...» fields filled in.
// All text is Windows-1252, as in the model.
#include <string>
#include <vector>

namespace vistrola {

class Clock;
class TSlide;

// Lines joined and flowed: a line break becomes one space, "¶" (0xB6) becomes
// "\r\n", spaces next to a hard break and trailing blanks and control
// characters are removed.
std::string PrepareCaptionLines(const std::vector<std::string> &lines);

// Replaces every «key» field: s the slide number, f and e the picture's name
// and extension as spelled on disk, p the picture's folder (lower case), any
// other key a date-time format of clock's "now". slide may be null (f, p and e
// are then empty). A field without its closing » ends replacement.
std::string ReplaceCaptionFields(std::string text, int slideNumber, const TSlide *slide, const Clock &clock);

// Both of the above.
std::string CaptionDisplayText(const std::vector<std::string> &lines, int slideNumber, const TSlide *slide,
                               const Clock &clock);

}  // namespace vistrola
