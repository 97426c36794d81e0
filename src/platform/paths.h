#pragma once
// Windows-style path handling for names stored in shows, and the resolver that
// finds such names on a case-sensitive disk.
#include <string>
#include <string_view>

namespace vistrola {

// Folder part including its trailing separator; "\" and "/" both split.
std::string FolderPart(std::string_view path);
// Everything after the last "\" or "/".
std::string NamePart(std::string_view path);
// Extension of the name part from its last dot, dot included ("" when none).
std::string ExtensionPart(std::string_view path);
// Name part without its extension.
std::string NameWithoutExtension(std::string_view path);

// Lower case as the Windows-1252 code page defines it (accented letters too).
std::string LowerAnsi(std::string_view s);
std::string UpperAnsi(std::string_view s);

// Windows-1252 <-> UTF-8. Undefined 1252 bytes map to the C1 control of the same
// value, so the conversion never loses a byte.
std::string AnsiToUtf8(std::string_view s);
std::string Utf8ToAnsi(std::string_view s);  // characters outside 1252 become '?'

// Finds a file named as a show author spelled it: separators of either kind,
// any letter case. Returns the path as it exists on disk, or the input with "\"
// turned into "/" when nothing matches (so the caller's open fails normally).
std::string ResolveOnDisk(std::string_view path);

// A plain file / a folder at this path (links followed).
bool IsRegularFile(const std::string &path);
bool IsDirectory(const std::string &path);

// Case-insensitive match of a Windows wildcard mask ("*", "?") against a name.
bool MatchesMask(std::string_view mask, std::string_view name);

}  // namespace vistrola
