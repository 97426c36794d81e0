#pragma once
// Show fonts installed for the run only (application fonts; nothing is
// installed for the user's session). Needs a QGuiApplication.
#include <string>
#include <vector>

namespace vistrola {

// Registers every "*.ttf" file (any case) in folder. When list is given, a file
// whose name (case-insensitively) is already in it is skipped, and each
// registered path is appended. Files that cannot be registered are skipped.
void RegisterShowFonts(const std::string &folder, std::vector<std::string> *list);

// Removes the fonts of the list, or with no list every "*.ttf" of the folder
// that this process registered.
void UnregisterShowFonts(const std::string &folder, const std::vector<std::string> *list);

// Font files in folder matching "*.ttf", sorted, full paths.
std::vector<std::string> ListFontFiles(const std::string &folder);

}  // namespace vistrola
