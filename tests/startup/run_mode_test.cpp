#include "startup/run_mode.h"

#include <gtest/gtest.h>

namespace vistrola {
namespace {

bool NoFiles(const std::string &) { return false; }
bool AllFiles(const std::string &) { return true; }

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
    EXPECT_EQ(int(cl.mode), int(c.mode)) << (c.args.empty() ? "<empty>" : c.args[0]);
    EXPECT_TRUE(cl.error.empty());
  }
}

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

TEST(RunModeTest, LinuxForms) {
  CommandLine cl = ParseCommandLine({"-root"}, "", NoFiles);
  EXPECT_EQ(int(cl.mode), int(RunMode::rmRun));
  EXPECT_TRUE(cl.root);

  cl = ParseCommandLine({"-window-id", "0x2a"}, "", NoFiles);
  EXPECT_EQ(int(cl.mode), int(RunMode::rmRun));
  ASSERT_TRUE(cl.windowId);
  EXPECT_EQ(*cl.windowId, 42u);

  cl = ParseCommandLine({"-window-id"}, "", NoFiles);
  EXPECT_FALSE(cl.error.empty());

  // The host's variable alone, with or without switches, runs in its window.
  cl = ParseCommandLine({}, "1234", NoFiles);
  EXPECT_EQ(int(cl.mode), int(RunMode::rmRun));
  EXPECT_EQ(cl.windowId.value_or(0), 1234u);
  cl = ParseCommandLine({"/s"}, "55", NoFiles);
  EXPECT_EQ(cl.windowId.value_or(0), 55u);
  // ...but an explicit preview keeps its own window.
  cl = ParseCommandLine({"/p", "7"}, "55", NoFiles);
  EXPECT_EQ(cl.windowId.value_or(0), 7u);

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
  cl = ParseCommandLine({"--window", "a.bld", "b.bld"}, "", NoFiles);
  EXPECT_FALSE(cl.error.empty());
  cl = ParseCommandLine({"--describe"}, "", NoFiles);
  EXPECT_TRUE(cl.describe);
  EXPECT_TRUE(cl.showPath.empty());
}

}  // namespace
}  // namespace vistrola
