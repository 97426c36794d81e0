// The player's display check on a server that has no other client: such a
// server resets when its last client leaves, and refuses connections while it
// does, so a check that connected and closed could make Qt's own connection,
// made right after, fail (and Qt then ends the process).
#include <gtest/gtest.h>

#include <filesystem>

#include "presentation/host_window.h"
#include "x_display.h"

namespace vistrola {
namespace {

TEST(DisplayProbe, QtsConnectionRightAfterTheCheckIsAccepted) {
  if (!xtest::Have("Xvfb")) GTEST_SKIP() << "Xvfb not installed";
  // A server that resets when its last client leaves (no -noreset).
  std::string display;
  pid_t server = -1;
  for (int n = 150 + ::getpid() % 600, tries = 0; tries < 50 && server < 0; ++n, ++tries) {
    const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
    if (std::filesystem::exists(socket) || std::filesystem::exists("/tmp/.X" + std::to_string(n) + "-lock"))
      continue;
    display = ":" + std::to_string(n);
    server = xtest::Spawn({"Xvfb", display, "-screen", "0", "64x48x24", "-nolisten", "tcp"}, {});
    for (int i = 0; i < 250 && !std::filesystem::exists(socket); ++i) ::usleep(20000);
    if (!std::filesystem::exists(socket)) {
      ::kill(server, SIGTERM);
      ::waitpid(server, nullptr, 0);
      server = -1;
    }
  }
  ASSERT_GT(server, 0);
  ::setenv("DISPLAY", display.c_str(), 1);
  int refused = 0;
  for (int i = 0; i < 60; ++i) {
    XDisplayProbe probe;
    ASSERT_TRUE(probe.Reachable()) << probe.Why();
    xcb_connection_t *qt = xcb_connect(nullptr, nullptr);
    refused += xcb_connection_has_error(qt) != 0;
    xcb_disconnect(qt);
  }
  ::unsetenv("DISPLAY");
  ::kill(server, SIGTERM);
  ::waitpid(server, nullptr, 0);
  EXPECT_EQ(refused, 0);
}

}  // namespace
}  // namespace vistrola
