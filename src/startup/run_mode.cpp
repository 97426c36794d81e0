/*
 * Turns the program's arguments and the XSCREENSAVER_WINDOW value into a CommandLine.
 * ParseCommandLine first consumes long options and Linux-style host options; once any was seen,
 * the run is a show run and the host window rules apply. Otherwise the upper-cased first argument
 * goes to ModeFromSwitch, and a preview takes its window id from the second argument or after a
 * colon. ParseWindowId reads decimal or 0x-hex ids for both paths.
 */
#include "startup/run_mode.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>

#include "platform/paths.h"

namespace vistrola {

// Printed as is for --help, -help or -h.
const char kPlayerHelp[] =
    "usage: vistrola [SWITCH [WINDOW]] | [OPTIONS] [SHOW]\n"
    "\n"
    "Plays the slide show attached to this program, or the show given.\n"
    "\n"
    "Screen-saver switches (first letter decides, case does not matter):\n"
    "  /s, -s, S...        run the attached show full-screen as a screen saver\n"
    "                      (one at a time; other monitors are blacked out)\n"
    "  /p ID, -p ID        preview: show the slides' thumbnails inside window ID\n"
    "  /c, -c, or nothing  open the settings dialog\n"
    "  /a, -a              change the screen-saver password (no-op on this system)\n"
    "  any other argument  run the show full-screen\n"
    "\n"
    "Screen-saver hosts (xscreensaver, xsecurelock, preview panes). These forms\n"
    "draw into a window that already exists and never open one of their own;\n"
    "input belongs to the host, which ends the run with SIGTERM. The drawing\n"
    "area is the window's size as the X server reports it, and follows it.\n"
    "  XSCREENSAVER_WINDOW when set (0x hex or decimal), the show draws into that\n"
    "                      window, whatever the arguments: -root, --root, /s or none\n"
    "  -window-id ID       draw into X11 window ID (0x hex or decimal)\n"
    "  -root, --root       without XSCREENSAVER_WINDOW: draw on the root window\n"
    "                      (the virtual root where the window manager has one)\n"
    "  /p ID               the thumbnail preview follows the same rule\n"
    "\n"
    "Shows:\n"
    "  SHOW, --show SHOW   a show file (.bld, .sho), a .zip package or a packaged\n"
    "                      program; plays that show full-screen (or in the host's\n"
    "                      window with the forms above)\n"
    "  --window SHOW       play in an ordinary window; only Escape ends the show\n"
    "  --describe [SHOW]   unpack and read the show as a run would, print what\n"
    "                      would play, clean up\n"
    "  --silent, --sound   suppress or play the show's sound for this run\n"
    "  --hide-cursor, --show-cursor\n"
    "                      hide or show the mouse pointer for this run\n"
    "                      (both default to the settings dialog's choice)\n"
    "  --help              this text\n"
    "\n"
    "While a show plays as an ordinary program (a show file given, --window), the\n"
    "desktop's own screen saver is held off.\n";

// Only the first one or two characters matter, and ParseCommandLine passes them upper-cased. An
// empty argument gives rmConfigure, and anything unmatched, such as "/S" or "X", gives rmRun.
RunMode ModeFromSwitch(const std::string &a) {
  RunMode mode = RunMode::rmRun;
  auto starts = [&](const char *two) { return a.compare(0, 2, two) == 0; };
  auto first = [&](char c) { return !a.empty() && a[0] == c; };
  if (starts("/A") || starts("-A") || first('A')) mode = RunMode::rmChangePassword;
  if (starts("/P") || starts("-P") || first('P')) mode = RunMode::rmPreview;
  if (starts("/C") || starts("-C") || first('C') || a.empty()) mode = RunMode::rmConfigure;
  return mode;
}

// Leading and trailing white space is dropped, and "0x" or "0X" with text after it selects base
// 16. Example: " 0x1a00005 " gives 27262981.
std::optional<unsigned long> ParseWindowId(const std::string &text) {
  size_t b = 0, e = text.size();
  while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
  std::string s = text.substr(b, e - b);
  int base = 10;
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s = s.substr(2);
  }
  // Requiring a hex digit first rejects signs and inner spaces that strtoull would skip; decimal
  // text containing letters still fails at the end check.
  if (s.empty() || !std::isxdigit(static_cast<unsigned char>(s[0]))) return std::nullopt;
  errno = 0;
  char *end = nullptr;
  unsigned long long v = std::strtoull(s.c_str(), &end, base);
  // X ids are 29 bits; anything wider is not a window.
  if (errno || !end || *end || v > 0xffffffffULL) return std::nullopt;
  return static_cast<unsigned long>(v);
}

namespace {
// A known extension is enough even when no such file exists. Any other name counts only if it
// contains a slash and is an existing file.
bool LooksLikeShowPath(const std::string &arg, bool (*exists)(const std::string &)) {
  std::string ext = LowerAnsi(ExtensionPart(arg));
  if (ext == ".bld" || ext == ".sho" || ext == ".zip" || ext == ".scr" || ext == ".exe")
    return true;
  // Any other existing file is taken as a packaged program.
  return arg.find('/') != std::string::npos && exists(arg);
}
}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string> &args,
                             const std::string &xscreensaverWindow,
                             bool (*fileExists)(const std::string &)) {
  // A null checker means the real file system.
  if (!fileExists) fileExists = IsRegularFile;
  CommandLine cl;
  // Upper-cased copies feed the switch table, which compares upper-case letters only.
  if (!args.empty()) cl.arg1 = UpperAnsi(args[0]);
  if (args.size() > 1) cl.arg2 = UpperAnsi(args[1]);

  // The host's window, when it names one; a value that is no window id is an
  // error only where the window would be used.
  const bool hostSet = !xscreensaverWindow.empty();
  const std::optional<unsigned long> hostWindow = ParseWindowId(xscreensaverWindow);
  auto useHostWindow = [&](CommandLine &c) {
    if (!hostSet) return;
    // A zero or unparsable value becomes an error only when this lambda runs, that is, on the
    // paths that would use the window.
    if (!hostWindow || !*hostWindow) {
      c.error = "XSCREENSAVER_WINDOW='" + xscreensaverWindow + "' is not a window id";
      return;
    }
    c.windowId = hostWindow;
    c.root = false;  // the host's window is the (virtual) root for its savers
  };

  // Our own long options and the Linux conventions come first: their leading
  // letters would otherwise fall into the switch table.
  size_t i = 0;
  // Set after the first recognised option or show path. From then on, any other dash argument is
  // an error and any other word is taken as the show.
  bool linuxForm = false;
  bool explicitWindow = false;
  auto setShow = [&](const std::string &path) {
    if (!cl.showPath.empty()) {
      cl.error = "only one show may be given";
      return false;
    }
    cl.showPath = path;
    return true;
  };
  while (i < args.size()) {
    const std::string &a = args[i];
    if (a == "--help" || a == "-help" || a == "-h") {
      cl.help = true;
      return cl;
    } else if (a == "--window") {
      cl.windowed = true;
    } else if (a == "--describe") {
      cl.describe = true;
    } else if (a == "-root" || a == "--root") {
      cl.root = true;
    } else if (a == "--silent" || a == "--sound") {
      cl.silent = a == "--silent";
    } else if (a == "--hide-cursor" || a == "--show-cursor") {
      cl.hideCursor = a == "--hide-cursor";
    } else if (a == "-window-id" || a == "--window-id" || a == "--show" || a == "-show") {
      // Each of these options consumes the next argument, and a window id of zero is rejected like
      // text that is no number.
      if (i + 1 >= args.size()) {
        cl.error = a + " needs a value";
        return cl;
      }
      const std::string &value = args[i + 1];
      if (a == "--show" || a == "-show") {
        if (!setShow(value)) return cl;
      } else {
        std::optional<unsigned long> id = ParseWindowId(value);
        if (!id || !*id) {
          cl.error = a + " needs a window id, not '" + value + "'";
          return cl;
        }
        cl.windowId = id;
        explicitWindow = true;
      }
      ++i;
    } else if (linuxForm && a.size() > 1 && a[0] == '-') {
      cl.error = "unknown option '" + a + "'";
      return cl;
    } else if (linuxForm || (args.size() == 1 && LooksLikeShowPath(a, fileExists))) {
      if (!setShow(a)) return cl;
    } else {
      break;
    }
    linuxForm = true;
    ++i;
  }
  if (linuxForm) {
    cl.mode = RunMode::rmRun;
    // An ordinary window and a describe run are the user's own requests; an
    // explicit -window-id names the window outright (a settings preview adds
    // it to a hack's "--root" command line).
    if (explicitWindow) cl.root = false;
    // XSCREENSAVER_WINDOW applies only when none of --window, --describe or -window-id was given.
    if (!cl.windowed && !cl.describe && !explicitWindow) useHostWindow(cl);
    // The host window is skipped for windowed runs, so cl.root here is still what the user asked
    // for.
    if (cl.windowed && (cl.root || explicitWindow))
      cl.error = "--window cannot be combined with -root or -window-id";
    return cl;
  }

  // No arguments with the host variable set means a host run. No arguments without it reaches
  // ModeFromSwitch with an empty string and opens the settings.
  cl.mode = args.empty() && hostSet ? RunMode::rmRun : ModeFromSwitch(cl.arg1);
  if (cl.mode == RunMode::rmPreview) {
    // "/p:1234" carries the id after a colon; otherwise it is the second argument.
    std::string id = cl.arg2;
    // Example: "/P:1234" with no second argument gives id "1234". A parse failure leaves windowId
    // unset without an error.
    if (id.empty() && cl.arg1.size() > 3 && cl.arg1[2] == ':') id = cl.arg1.substr(3);
    if (auto w = ParseWindowId(id)) cl.windowId = w;
  } else if (cl.mode == RunMode::rmRun) {
    // Only a run mode takes the host's window; configure, password and preview modes ignore
    // XSCREENSAVER_WINDOW.
    useHostWindow(cl);
  }
  return cl;
}

}  // namespace vistrola
