/*
 * Tests how ParseCommandLine turns an argument list and an XSCREENSAVER_WINDOW value into a
 * CommandLine holding the mode, window id, root flag, per-run settings, show path and error text.
 * Most tests run a table of cases through the same call and compare each field. The third argument
 * is a path predicate, fixed here by NoFiles or AllFiles so that no result depends on what is on
 * disk.
 */
#include "startup/run_mode.h"

#include <gtest/gtest.h>

#include <optional>

namespace vistrola {
namespace {

// Answers false for every path, so no argument is taken as an existing file.
bool NoFiles(const std::string &) { return false; }
// Answers true for every path; ShowPaths uses it so that a bare name like "./packaged-show" is
// kept as the show path.
bool AllFiles(const std::string &) { return true; }

// The switch letter alone picks the mode, whatever its case, its "/" or "-" prefix, or a trailing
// ":number" or number. No arguments means configure, and an unknown letter such as "x" still runs.
TEST(RunModeTest, SwitchTable) {
  struct Case {
    std::vector<std::string> args;
    RunMode mode;
  } cases[] = {
      {{}, RunMode::rmConfigure},
      {{"/c"}, RunMode::rmConfigure},
      {{"/c:1234"}, RunMode::rmConfigure},
      {{"-C"}, RunMode::rmConfigure},
      {{"c"}, RunMode::rmConfigure},
      {{"/s"}, RunMode::rmRun},
      {{"/S"}, RunMode::rmRun},
      {{"-s"}, RunMode::rmRun},
      {{"x"}, RunMode::rmRun},
      {{"/x"}, RunMode::rmRun},
      {{"/p", "123"}, RunMode::rmPreview},
      {{"/p123"}, RunMode::rmPreview},
      {{"p"}, RunMode::rmPreview},
      {{"a"}, RunMode::rmChangePassword},
      {{"A"}, RunMode::rmChangePassword},
      {{"/a", "77"}, RunMode::rmChangePassword},
  };
  for (const Case &c : cases) {
    CommandLine cl = ParseCommandLine(c.args, "", NoFiles);
    // The modes are compared as int so that a failure prints a number and not raw bytes.
    EXPECT_EQ(int(cl.mode), int(c.mode)) << (c.args.empty() ? "<empty>" : c.args[0]);
    EXPECT_TRUE(cl.error.empty());
  }
}

// The window comes from the next argument or from the text after a colon, while arg2 keeps the raw
// text. A value that is not a number leaves windowId empty, and the mode stays preview.
TEST(RunModeTest, SecondArgumentIsTheWindow) {
  CommandLine cl = ParseCommandLine({"/p", "4711"}, "", NoFiles);
  ASSERT_TRUE(cl.windowId);
  EXPECT_EQ(*cl.windowId, 4711u);
  EXPECT_EQ(cl.arg2, "4711");
  cl = ParseCommandLine({"/p:99"}, "", NoFiles);
  ASSERT_TRUE(cl.windowId);
  EXPECT_EQ(*cl.windowId, 99u);
  cl = ParseCommandLine({"/p", "junk"}, "", NoFiles);
  EXPECT_EQ(int(cl.mode), int(RunMode::rmPreview));
  EXPECT_FALSE(cl.windowId);
}

TEST(RunModeTest, HostRules) {
  // What a host's run draws into: XSCREENSAVER_WINDOW (hex or decimal) wins
  // whatever the arguments; -window-id names the window outright; -root alone
  // is the root; a preview keeps its own window; the user's own windowed and
  // describe runs ignore the variable.
  struct Case {
    // The arguments, given in order.
    std::vector<std::string> args;
    // The raw XSCREENSAVER_WINDOW text; "" stands for an unset variable.
    std::string env;
    // The window the run is expected to draw into, or none.
    std::optional<unsigned long> window;
    bool root;
    RunMode mode;
  } cases[] = {
      {{"--root"}, "0x2a00007", 0x2a00007, false, RunMode::rmRun},
      {{"-root"}, "44040199", 44040199, false, RunMode::rmRun},
      {{"-root", "show.bld"}, " 0x10 ", 16, false, RunMode::rmRun},
      {{}, "1234", 1234, false, RunMode::rmRun},
      {{"/s"}, "55", 55, false, RunMode::rmRun},
      {{"x"}, "55", 55, false, RunMode::rmRun},
      {{"--silent"}, "0x1f", 31, false, RunMode::rmRun},
      {{"-root"}, "", std::nullopt, true, RunMode::rmRun},
      {{"--root", "--show", "a.bld"}, "", std::nullopt, true, RunMode::rmRun},
      {{"-window-id", "0x2a"}, "", 42, false, RunMode::rmRun},
      {{"-window-id", "42"}, "99", 42, false, RunMode::rmRun},
      {{"-window-id", "012"}, "", 12, false, RunMode::rmRun},  // decimal, never octal
      // xscreensaver-settings' preview adds its pane to the hack's command line.
      {{"--root", "--show", "a.bld", "--window-id", "0x200b16"}, "0x200b16", 0x200b16, false,
       RunMode::rmRun},
      {{"-root", "-window-id", "77"}, "", 77, false, RunMode::rmRun},
      {{"/p", "7"}, "55", 7, false, RunMode::rmPreview},
      {{"/c"}, "55", std::nullopt, false, RunMode::rmConfigure},
      {{"--window", "a.bld"}, "55", std::nullopt, false, RunMode::rmRun},
      {{"--describe"}, "55", std::nullopt, false, RunMode::rmRun},
  };
  for (const Case &c : cases) {
    std::string label;
    for (const std::string &a : c.args) label += a + " ";
    SCOPED_TRACE(label + "with XSCREENSAVER_WINDOW='" + c.env + "'");
    CommandLine cl = ParseCommandLine(c.args, c.env, NoFiles);
    EXPECT_TRUE(cl.error.empty()) << cl.error;
    EXPECT_EQ(int(cl.mode), int(c.mode));
    EXPECT_EQ(cl.windowId, c.window);
    EXPECT_EQ(cl.root, c.root);
    // Hosted is expected exactly when the run is on the root, or has a window and is not
    // configuring. For example, {"/p","7"} gives window 7 in preview and is hosted, while {"/c"}
    // with "55" gets no window and is not.
    EXPECT_EQ(cl.Hosted(), c.root || (c.window && c.mode != RunMode::rmConfigure));
  }
}

// A missing, zero, negative, prefix-only, half-numeric or too large -window-id value is an error.
// So is a malformed or zero variable where it is used, along with a wrong show path count,
// --window combined with -root, and an unknown long option.
TEST(RunModeTest, BadWindowsAndOptionsAreErrors) {
  struct Case {
    std::vector<std::string> args;
    std::string env;
  } cases[] = {
      {{"-window-id"}, ""},
      {{"-window-id", "0"}, ""},
      {{"-window-id", "-5"}, ""},
      {{"-window-id", "0x"}, ""},
      {{"-window-id", "12abc"}, ""},
      {{"-window-id", "99999999999"}, ""},
      {{"-root"}, "garbage"},
      {{"/s"}, "0"},
      {{"--show"}, ""},
      {{"--show", "a.bld", "b.bld"}, ""},
      {{"--window", "-root", "a.bld"}, ""},
      {{"-root", "--frobnicate"}, ""},
  };
  for (const Case &c : cases) {
    CommandLine cl = ParseCommandLine(c.args, c.env, NoFiles);
    EXPECT_FALSE(cl.error.empty()) << (c.args.empty() ? "" : c.args[0]) << " env " << c.env;
  }
  // A malformed variable is no error where it is not used.
  EXPECT_TRUE(ParseCommandLine({"--window", "a.bld"}, "garbage", NoFiles).error.empty());
  // Configure mode never reads the variable, so garbage in it passes.
  EXPECT_TRUE(ParseCommandLine({"/c"}, "garbage", NoFiles).error.empty());
}

// Sound and cursor settings are optional<bool>: empty when neither switch is given, so "not said"
// stays apart from false.
TEST(RunModeTest, SettingsForOneRun) {
  CommandLine cl = ParseCommandLine({"-root", "--sound", "--show-cursor"}, "", NoFiles);
  EXPECT_EQ(cl.silent, std::optional<bool>(false));
  EXPECT_EQ(cl.hideCursor, std::optional<bool>(false));
  cl = ParseCommandLine({"--silent", "--hide-cursor", "--show", "x.bld"}, "", NoFiles);
  EXPECT_EQ(cl.silent, std::optional<bool>(true));
  EXPECT_EQ(cl.hideCursor, std::optional<bool>(true));
  EXPECT_EQ(cl.showPath, "x.bld");
  cl = ParseCommandLine({"-root"}, "", NoFiles);
  EXPECT_FALSE(cl.silent);
  EXPECT_FALSE(cl.hideCursor);
  cl = ParseCommandLine({"--help"}, "", NoFiles);
  EXPECT_TRUE(cl.help);
}

TEST(RunModeTest, ShowPaths) {
  // A show path that begins with a switch letter must not become a switch.
  for (const char *path : {"Pictures/holiday.bld", "Cats.sho", "album.zip", "A.scr"}) {
    CommandLine cl = ParseCommandLine({path}, "", NoFiles);
    EXPECT_EQ(int(cl.mode), int(RunMode::rmRun)) << path;
    EXPECT_EQ(cl.showPath, path);
  }
  CommandLine cl = ParseCommandLine({"./packaged-show"}, "", AllFiles);
  EXPECT_EQ(cl.showPath, "./packaged-show");

  cl = ParseCommandLine({"--window", "p.bld"}, "", NoFiles);
  EXPECT_TRUE(cl.windowed);
  EXPECT_EQ(cl.showPath, "p.bld");
  // --window takes exactly one show path; a second one is an error.
  cl = ParseCommandLine({"--window", "a.bld", "b.bld"}, "", NoFiles);
  EXPECT_FALSE(cl.error.empty());
  cl = ParseCommandLine({"--describe"}, "", NoFiles);
  EXPECT_TRUE(cl.describe);
  EXPECT_TRUE(cl.showPath.empty());
}

}  // namespace
}  // namespace vistrola
