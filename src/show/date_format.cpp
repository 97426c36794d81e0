/*
 * Formats a date-time value by a pattern. FormatDateTime decodes the value into parts, and a
 * Formatter walks the pattern once. It copies quoted text literally and turns runs of the same
 * letter (d, m, y, h, n, s, z, t, c) into numbers or names. The c, t, ddddd and dddddd shorthands
 * are expanded by formatting a built-in pattern recursively. Whether hours use a 12-hour clock is
 * decided beforehand by scanning the whole pattern for an am/pm marker outside quotes.
 */
#include "show/date_format.h"

#include <cctype>
#include <cstdio>

#include "platform/clock.h"

namespace vistrola {
namespace {

constexpr const char *kShortDate = "m/d/yyyy";
constexpr const char *kLongDate = "dddd, mmmm d, yyyy";
constexpr const char *kShortTime = "h:nn AMPM";
constexpr const char *kLongTime = "h:nn:ss AMPM";
constexpr const char *kDayNames[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
constexpr const char *kMonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                       "July",    "August",   "September", "October", "November", "December"};

char Up(char c) { return char(std::toupper(static_cast<unsigned char>(c))); }

bool StartsWithNoCase(std::string_view s, size_t at, std::string_view what) {
  // A pattern too short to hold `what` at that position fails instead of reading past its end.
  if (s.size() - at < what.size()) return false;
  for (size_t i = 0; i < what.size(); ++i)
    if (Up(s[at + i]) != Up(what[i])) return false;
  return true;
}

// Quoted sections are skipped, so a literal "'am/pm'" does not switch hours to 12-hour form.
bool UsesAmPm(std::string_view f) {
  char quote = 0;
  for (size_t i = 0; i < f.size(); ++i) {
    if (quote) {
      if (f[i] == quote) quote = 0;
      continue;
    }
    if (f[i] == '"' || f[i] == '\'') {
      quote = f[i];
      continue;
    }
    if (StartsWithNoCase(f, i, "am/pm") || StartsWithNoCase(f, i, "a/p") || StartsWithNoCase(f, i, "ampm"))
      return true;
  }
  return false;
}

void Number(std::string &out, int v, int digits) {
  char buf[16];
  // Zero-pads to at least `digits` characters: 5 with 2 gives "05", while 123 with 1 gives "123"
  // in full.
  std::snprintf(buf, sizeof buf, "%0*d", digits, v);
  out += buf;
}

class Formatter {
 public:
  explicit Formatter(const DateTimeParts &p) : p_(p) {}

  void Run(std::string_view f, std::string &out, int depth = 0) {
    const bool twelve = UsesAmPm(f);
    char last = 0;  // last letter token, for "m" after "h"
    size_t i = 0;
    while (i < f.size()) {
      const char c = f[i];
      const char u = Up(c);
      if (c == '"' || c == '\'') {
        size_t e = f.find(c, i + 1);
        if (e == std::string_view::npos) e = f.size();
        out.append(f.substr(i + 1, e - i - 1));
        i = e < f.size() ? e + 1 : e;
        continue;
      }
      if (u == 'A') {
        if (StartsWithNoCase(f, i, "am/pm")) {
          // The case of whichever half applies decides the output: with "AM/pm", hour 9 gives "AM"
          // and hour 15 gives "pm".
          const bool upper = std::isupper(static_cast<unsigned char>(f[i + (p_.hour < 12 ? 0 : 3)]));
          out += p_.hour < 12 ? (upper ? "AM" : "am") : (upper ? "PM" : "pm");
          i += 5;
          continue;
        }
        if (StartsWithNoCase(f, i, "a/p")) {
          const char x = f[i + (p_.hour < 12 ? 0 : 2)];
          out += std::isupper(static_cast<unsigned char>(x)) ? (p_.hour < 12 ? 'A' : 'P') : (p_.hour < 12 ? 'a' : 'p');
          i += 3;
          continue;
        }
        if (StartsWithNoCase(f, i, "ampm")) {
          // ampm always prints in upper case.
          out += p_.hour < 12 ? "AM" : "PM";
          i += 4;
          continue;
        }
        // An A that starts no marker is copied as is.
        out += c;
        ++i;
        continue;
      }
      if (u == 'D' || u == 'M' || u == 'Y' || u == 'H' || u == 'N' || u == 'S' || u == 'Z' || u == 'T' ||
          u == 'C') {
        // The run's length picks the form; for month 3, "m" gives 3, "mm" 03, "mmm" Mar and "mmmm"
        // March.
        size_t n = 1;
        while (i + n < f.size() && Up(f[i + n]) == u) ++n;
        i += n;
        Token(u, int(n), last, twelve, out, depth);
        last = u;
        continue;
      }
      // Separators and every other character are copied unchanged.
      if (c == '/') out += '/';
      else if (c == ':') out += ':';
      else out += c;
      ++i;
    }
  }

 private:
  void Token(char u, int n, char last, bool twelve, std::string &out, int depth) {
    switch (u) {
      case 'C':
        Sub(kShortDate, out, depth);
        // The long time is added only when the time is not exactly midnight.
        if (p_.hour || p_.minute || p_.second || p_.msec) {
          out += ' ';
          Sub(kLongTime, out, depth);
        }
        break;
      case 'D':
        if (n <= 2) Number(out, p_.day, n);
        else if (n == 3) out += std::string(kDayNames[p_.dayOfWeek - 1]).substr(0, 3);
        else if (n == 4) out += kDayNames[p_.dayOfWeek - 1];
        else if (n == 5) Sub(kShortDate, out, depth);
        else Sub(kLongDate, out, depth);
        break;
      case 'M':
        // Only letter tokens update last, so in "h:mm" the ':' does not break the link and 9:05
        // prints minutes; three or more m's always mean the month.
        if (last == 'H' && n <= 2) Number(out, p_.minute, n);
        else if (n <= 2) Number(out, p_.month, n);
        else if (n == 3) out += std::string(kMonthNames[p_.month - 1]).substr(0, 3);
        else out += kMonthNames[p_.month - 1];
        break;
      case 'Y':
        // Two letters or fewer print the last two digits (2024 gives 24); more print four digits.
        if (n <= 2) Number(out, p_.year % 100, 2);
        else Number(out, p_.year, 4);
        break;
      case 'H': {
        int h = p_.hour;
        // In 12-hour form 0 becomes 12 and 13 becomes 1.
        if (twelve) {
          h %= 12;
          if (h == 0) h = 12;
        }
        Number(out, h, n >= 2 ? 2 : 1);
        break;
      }
      case 'N': Number(out, p_.minute, n >= 2 ? 2 : 1); break;
      case 'S': Number(out, p_.second, n >= 2 ? 2 : 1); break;
      case 'Z': Number(out, p_.msec, n >= 3 ? 3 : 1); break;
      case 'T': Sub(n >= 2 ? kLongTime : kShortTime, out, depth); break;
      default: break;
    }
  }
  // The built-in patterns hold no shorthand of their own, so expansion never reaches the two-level
  // cap through them.
  void Sub(const char *format, std::string &out, int depth) {
    if (depth < 2) Run(format, out, depth + 1);
  }

  const DateTimeParts &p_;
};

}  // namespace

std::string FormatDateTime(std::string_view format, double dateTime) {
  const DateTimeParts parts = DecodeDateTime(dateTime);
  std::string out;
  // An empty format acts as "c": the short date, plus the long time when it is not midnight.
  Formatter(parts).Run(format.empty() ? std::string_view("c") : format, out);
  return out;
}

}  // namespace vistrola
