#pragma once
// The screen a show is read for and played on. Passed in explicitly (never
// read from a global) so the reader, the tool and the tests agree on it.

namespace vistrola {

struct ScreenInfo {
  int width = 1920;
  int height = 1080;
  int dpi = 96;  // pixels per inch; 96 when the display does not say
};

}  // namespace vistrola
