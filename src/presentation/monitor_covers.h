#pragma once
// The monitors a full-screen show does not play on are covered in black, so
// that no desktop shows beside the show. Input over a cover is input to the
// show. UI thread only.
#include <functional>
#include <memory>
#include <vector>

class QScreen;
class QWidget;

namespace vistrola {

class MonitorCovers {
 public:
  // Shows one black window on each monitor but showScreen (and those that
  // mirror or overlap it). onInput runs on a click, a key, or a pointer movement (after
  // the first position is known).
  MonitorCovers(QScreen *showScreen, bool hideCursor, std::function<void()> onInput);
  ~MonitorCovers();
  MonitorCovers(const MonitorCovers &) = delete;
  MonitorCovers &operator=(const MonitorCovers &) = delete;

  const std::vector<std::unique_ptr<QWidget>> &Covers() const { return covers_; }

 private:
  std::vector<std::unique_ptr<QWidget>> covers_;
};

}  // namespace vistrola
