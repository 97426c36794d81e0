/*
 * Splits Windows-style paths on either separator, changes letter case by Windows-1252 rules,
 * converts between Windows-1252 and UTF-8, and matches wildcard masks without regard to case.
 * ResolveOnDisk builds on these. It tries the path as given, then its UTF-8 spelling, then
 * rebuilds it one component at a time, scanning folders with LowerAnsi and Utf8ToAnsi for a name
 * spelled in another case or encoding. Both conversions share one table for bytes 0x80..0x9F, so a
 * byte taken to UTF-8 and back comes out unchanged.
 */
#include "platform/paths.h"

#include <dirent.h>
#include <sys/stat.h>

#include <vector>

namespace vistrola {

namespace {
size_t LastSeparator(std::string_view p) {
  // A plain loop: find_last_of with a two-character set calls memchr per byte.
  for (size_t i = p.size(); i-- > 0;)
    if (p[i] == '\\' || p[i] == '/') return i;
  return std::string_view::npos;
}

unsigned char LowerByte(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  // Only shifts the upper-case range by 32; bytes that have no lower-case form are returned
  // unchanged.
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
  switch (c) {
    // Each pair here is the reverse of a pair in UpperByte, so upper then lower gives back these
    // bytes.
    case 0x8A: return 0x9A;
    case 0x8C: return 0x9C;
    case 0x8E: return 0x9E;
    case 0x9F: return 0xFF;
  }
  return c;
}
unsigned char UpperByte(unsigned char c) {
  if (c >= 'a' && c <= 'z') return c - 32;
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;
  switch (c) {
    case 0x9A: return 0x8A;
    case 0x9C: return 0x8C;
    case 0x9E: return 0x8E;
    case 0xFF: return 0x9F;
  }
  return c;
}

// Windows-1252 bytes 0x80..0x9F; 0 marks a byte the code page leaves undefined.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Standard UTF-8 encoding by length class; for example, 0xE9 becomes 0xC0|3 = 0xC3, then 0x80|0x29
// = 0xA9.
void AppendUtf8(std::string &out, char32_t cp) {
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | (cp >> 6));
    out += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += char(0xE0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xF0 | (cp >> 18));
    out += char(0x80 | ((cp >> 12) & 0x3F));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

// lstat does not follow links, so a dangling link still counts as present here, unlike
// IsRegularFile and IsDirectory.
bool Exists(const std::string &p) {
  struct stat st;
  return ::lstat(p.c_str(), &st) == 0;
}
}  // namespace

bool IsRegularFile(const std::string &path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsDirectory(const std::string &path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string FolderPart(std::string_view path) {
  size_t i = LastSeparator(path);
  // Example: "a\b/c.txt" gives "a\b/"; a path with no separator gives "".
  return i == std::string_view::npos ? std::string() : std::string(path.substr(0, i + 1));
}

std::string NamePart(std::string_view path) {
  size_t i = LastSeparator(path);
  return std::string(i == std::string_view::npos ? path : path.substr(i + 1));
}

std::string ExtensionPart(std::string_view path) {
  std::string name = NamePart(path);
  size_t d = name.rfind('.');
  // Example: "a.tar.gz" gives ".gz", and ".bashrc" gives the whole name.
  return d == std::string::npos ? std::string() : name.substr(d);
}

std::string NameWithoutExtension(std::string_view path) {
  std::string name = NamePart(path);
  size_t d = name.rfind('.');
  return d == std::string::npos ? name : name.substr(0, d);
}

std::string LowerAnsi(std::string_view s) {
  std::string r(s);
  for (char &c : r) c = char(LowerByte(static_cast<unsigned char>(c)));
  return r;
}

std::string UpperAnsi(std::string_view s) {
  std::string r(s);
  for (char &c : r) c = char(UpperByte(static_cast<unsigned char>(c)));
  return r;
}

std::string AnsiToUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (unsigned char c : s) {
    // An undefined byte in 0x80..0x9F has a zero entry and is written as the code point of the
    // same value.
    if (c >= 0x80 && c <= 0x9F && kCp1252High[c - 0x80]) {
      AppendUtf8(out, kCp1252High[c - 0x80]);
    } else {
      AppendUtf8(out, c);
    }
  }
  return out;
}

std::string Utf8ToAnsi(std::string_view s) {
  std::string out;
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = s[i];
    char32_t cp;
    int len;
    // The lead byte gives the sequence length and its payload bits; for example, C3 A9 gives (3 <<
    // 6) | 0x29 = 0xE9, written as the byte 0xE9.
    if (c < 0x80) { cp = c; len = 1; }
    else if ((c & 0xE0) == 0xC0) { cp = c & 0x1F; len = 2; }
    else if ((c & 0xF0) == 0xE0) { cp = c & 0x0F; len = 3; }
    else if ((c & 0xF8) == 0xF0) { cp = c & 0x07; len = 4; }
    else { out += '?'; ++i; continue; }
    // A sequence cut short at the end yields one '?' and ends the conversion.
    if (i + len > s.size()) { out += '?'; break; }
    bool ok = true;
    for (int k = 1; k < len; ++k) {
      unsigned char cc = s[i + k];
      if ((cc & 0xC0) != 0x80) { ok = false; break; }
      cp = (cp << 6) | (cc & 0x3F);
    }
    // A bad continuation byte yields '?' and resumes at the next byte, so that byte is read again
    // as a possible lead byte.
    if (!ok) { out += '?'; ++i; continue; }
    i += len;
    // Code points below 0x100 pass through as bytes, except those whose byte value has a table
    // entry, because that byte stands for another character.
    if (cp < 0x100 && !(cp >= 0x80 && cp <= 0x9F && kCp1252High[cp - 0x80])) {
      out += char(cp);
      continue;
    }
    char mapped = '?';
    // A code point found in the table becomes 0x80 plus its index; any other stays '?'.
    for (int k = 0; k < 32; ++k)
      if (kCp1252High[k] && kCp1252High[k] == cp) mapped = char(0x80 + k);
    out += mapped;
  }
  return out;
}

std::string ResolveOnDisk(std::string_view path) {
  std::string p(path);
  for (char &c : p)
    if (c == '\\') c = '/';
  if (p.empty() || Exists(p)) return p;
  // Show models hold Windows-1252 names; the disk holds UTF-8 ones.
  const std::string utf8 = AnsiToUtf8(p);
  if (Exists(utf8)) return utf8;
  // Walk the components, matching each case-insensitively (in the code page
  // the show was written in) where the exact spelling is missing.
  std::vector<std::string> parts;
  size_t start = 0;
  // Splitting uses <= so that a trailing or doubled "/" yields an empty part.
  while (start <= p.size()) {
    size_t e = p.find('/', start);
    if (e == std::string::npos) e = p.size();
    parts.push_back(p.substr(start, e - start));
    start = e + 1;
  }
  // A leading "/" keeps the rebuilt path absolute.
  std::string cur = p[0] == '/' ? "/" : "";
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string &comp = parts[i];
    // Empty parts are skipped, and no extra "/" is added for them, so "a//b" is rebuilt as "a/b".
    if (comp.empty()) continue;
    // For a relative path the first component is searched for in the current folder.
    std::string base = cur.empty() ? "." : cur;
    std::string cand = cur + comp;
    if (!Exists(cand)) {
      std::string asUtf8 = cur + AnsiToUtf8(comp);
      if (Exists(asUtf8)) {
        cand = asUtf8;
      } else if (IsDirectory(base)) {
        std::string want = LowerAnsi(comp);
        if (DIR *d = ::opendir(base.c_str())) {
          while (dirent *ent = ::readdir(d)) {
            // The first entry in readdir order that matches, either as spelled or after converting
            // its UTF-8 name to Windows-1252, wins.
            if (LowerAnsi(ent->d_name) == want || LowerAnsi(Utf8ToAnsi(ent->d_name)) == want) {
              cand = cur + ent->d_name;
              break;
            }
          }
          ::closedir(d);
        }
      }
    }
    cur = cand;
    if (i + 1 < parts.size()) cur += '/';
  }
  // When a component had no match, the rebuilt path does not exist and the normalized input is
  // returned.
  return Exists(cur) ? cur : p;
}

bool MatchesMask(std::string_view mask, std::string_view name) {
  // Iterative glob with single-star backtracking.
  size_t m = 0, n = 0, starM = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (m < mask.size() && (mask[m] == '?' ||
                            LowerByte(mask[m]) == LowerByte(name[n]))) {
      ++m;
      ++n;
    } else if (m < mask.size() && mask[m] == '*') {
      starM = m++;
      starN = n;
    } else if (starM != std::string_view::npos) {
      m = starM + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  return m == mask.size();
}

}  // namespace vistrola
