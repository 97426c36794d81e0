#include "startup/run_mode.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

#include "platform/paths.h"

namespace vistrola {

const char kPlayerHelp[] =
    "usage: vistrola [SWITCH [WINDOW]] | [OPTIONS] [SHOW]\n"
    "\n"
    "Plays the slide show attached to this program, or the show given.\n"
    "\n"
    "Screen-saver switches (first letter decides, case does not matter):\n"
    "  /s, -s, S...        run the attached show full-screen as a screen saver\n"
    "  /p ID, -p ID        preview: show the slides' thumbnails inside window ID\n"
    "  /c, -c, or nothing  open the settings dialog\n"
    "  /a, -a              change the screen-saver password (no-op on this system)\n"
    "  any other argument  run the show full-screen\n"
    "\n"
    "Linux screen-saver conventions:\n"
    "  -root               run the show on the root window\n"
    "  -window-id ID       run the show inside X11 window ID (decimal or 0x hex)\n"
    "  XSCREENSAVER_WINDOW when set, the show runs inside that window\n"
    "\n"
    "Shows:\n"
    "  SHOW                a show file (.bld, .sho), a .zip package or a packaged\n"
    "                      program; plays that show full-screen\n"
    "  --window SHOW       play in an ordinary window; only Escape ends the show\n"
    "  --describe [SHOW]   unpack and read the show as a run would, print what\n"
    "                      would play, clean up\n"
    "  --help              this text\n";

RunMode ModeFromSwitch(const std::string &a) {
  RunMode mode = RunMode::rmRun;
  auto starts = [&](const char *two) { return a.compare(0, 2, two) == 0; };
  auto first = [&](char c) { return !a.empty() && a[0] == c; };
  if (starts("/A") || starts("-A") || first('A')) mode = RunMode::rmChangePassword;
  if (starts("/P") || starts("-P") || first('P')) mode = RunMode::rmPreview;
  if (starts("/C") || starts("-C") || first('C') || a.empty()) mode = RunMode::rmConfigure;
  return mode;
}

std::optional<unsigned long> ParseWindowId(const std::string &s) {
  if (s.empty()) return std::nullopt;
  errno = 0;
  char *end = nullptr;
  unsigned long long v = std::strtoull(s.c_str(), &end, 0);
  if (errno || !end || *end || s[0] == '-') return std::nullopt;
  return static_cast<unsigned long>(v);
}

namespace {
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
  if (!fileExists) fileExists = IsRegularFile;
  CommandLine cl;
  if (!args.empty()) cl.arg1 = UpperAnsi(args[0]);
  if (args.size() > 1) cl.arg2 = UpperAnsi(args[1]);

  // Our own long options and the Linux conventions come first: their leading
  // letters would otherwise fall into the switch table.
  size_t i = 0;
  bool linuxForm = false;
  while (i < args.size()) {
    const std::string &a = args[i];
    if (a == "--help" || a == "-help" || a == "-h") {
      cl.help = true;
      return cl;
    } else if (a == "--window") {
      cl.windowed = true;
      linuxForm = true;
      ++i;
    } else if (a == "--describe") {
      cl.describe = true;
      linuxForm = true;
      ++i;
    } else if (a == "-root" || a == "--root") {
      cl.root = true;
      linuxForm = true;
      ++i;
    } else if (a == "-window-id" || a == "--window-id") {
      if (i + 1 >= args.size() || !ParseWindowId(args[i + 1])) {
        cl.error = "-window-id needs a window id";
        return cl;
      }
      cl.windowId = ParseWindowId(args[i + 1]);
      linuxForm = true;
      i += 2;
    } else if (linuxForm && a.size() > 1 && a[0] == '-') {
      cl.error = "unknown option '" + a + "'";
      return cl;
    } else if (linuxForm || (args.size() == 1 && LooksLikeShowPath(a, fileExists))) {
      if (!cl.showPath.empty()) {
        cl.error = "only one show may be given";
        return cl;
      }
      cl.showPath = a;
      linuxForm = true;
      ++i;
    } else {
      break;
    }
  }
  if (linuxForm) {
    cl.mode = RunMode::rmRun;
    if (!cl.windowId && !cl.root && !cl.windowed && !cl.describe && !xscreensaverWindow.empty())
      cl.windowId = ParseWindowId(xscreensaverWindow);
    return cl;
  }

  if (args.empty() && !xscreensaverWindow.empty()) {
    // A host that runs us inside its window without switches wants the show.
    cl.mode = RunMode::rmRun;
    cl.windowId = ParseWindowId(xscreensaverWindow);
    return cl;
  }
  cl.mode = ModeFromSwitch(cl.arg1);
  if (cl.mode == RunMode::rmPreview) {
    // "/p:1234" carries the id after a colon; otherwise it is the second argument.
    std::string id = cl.arg2;
    if (id.empty() && cl.arg1.size() > 3 && cl.arg1[2] == ':') id = cl.arg1.substr(3);
    if (auto w = ParseWindowId(id)) cl.windowId = w;
  } else if (cl.mode == RunMode::rmRun && !xscreensaverWindow.empty()) {
    cl.windowId = ParseWindowId(xscreensaverWindow);
  }
  return cl;
}

}  // namespace vistrola
