#pragma once
class QWidget;

namespace vistrola {
class TSlideShow;

// Lets the user pick the slide to show next. preselected: the index marked at
// first. Returns true with *chosen set when the user confirmed a choice.
bool RunGoToSlideDialog(QWidget *parent, const TSlideShow &show, int preselected, int *chosen);

}  // namespace vistrola
