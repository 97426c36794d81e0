#pragma once
// The player's command line: the screen-saver switches of the show's home
// platform, plus the Linux screen-saver conventions and plain show paths.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vistrola {

enum class RunMode : uint8_t {
  rmChangePassword = 0,
  rmPreview = 1,
  rmConfigure = 2,
  rmRun = 3,
  rmNone = 4,
};

struct CommandLine {
  RunMode mode = RunMode::rmRun;
  // First and second argument, upper-cased (the second is a window id).
  std::string arg1, arg2;
  // Draw into this X11 window instead of a window of our own (/p ID,
  // -window-id ID, XSCREENSAVER_WINDOW).
  std::optional<unsigned long> windowId;
  bool root = false;       // -root without XSCREENSAVER_WINDOW: draw on the (virtual) root
  bool windowed = false;   // --window: a normal window, only Escape ends the show
  bool help = false;       // --help
  // True when a host runs us in its window or on the root: no window of our
  // own, input belongs to the host.
  bool Hosted() const { return root || (windowId && *windowId != 0); }
  bool describe = false;   // --describe: unpack and load, print what would play, clean up
  std::string showPath;    // a show, .zip package or packaged executable to play
  // The two player settings for this run only (--silent/--sound,
  // --hide-cursor/--show-cursor); unset: the stored settings.
  std::optional<bool> silent, hideCursor;
  std::string error;       // non-empty: the arguments make no sense; print and end
};

// Windows screen-saver switch table on an upper-cased first argument.
RunMode ModeFromSwitch(const std::string &upperArg1);

// args excludes the program name. xscreensaverWindow: the XSCREENSAVER_WINDOW
// variable (empty when unset); a host sets it to the window its saver draws
// into, and it then wins over -root and the switches. fileExists decides
// whether a lone argument is a show path (injected for tests).
CommandLine ParseCommandLine(const std::vector<std::string> &args,
                             const std::string &xscreensaverWindow,
                             bool (*fileExists)(const std::string &) = nullptr);

// Parses a window id written in decimal or 0x-hex (never octal: hosts write
// decimal ids with any digits); nullopt when malformed.
std::optional<unsigned long> ParseWindowId(const std::string &s);

extern const char kPlayerHelp[];

}  // namespace vistrola
