#pragma once
// The Go To Slide dialog: a sideways-scrolling strip of slide tiles (thumbnail
// or background, name, number, sound marks) with "Go" and "Cancel". The
// keyboard works in it even while the show holds the keyboard.
#include <QDialog>

class QListView;
class QPushButton;
class QWidget;

namespace vistrola {
class TSlideShow;

class GoToSlideDialog : public QDialog {
 public:
  // show: not owned; must outlive the dialog. preselected: the index marked
  // at first (and the answer when nothing else is chosen).
  GoToSlideDialog(const TSlideShow &show, int preselected, QWidget *parent = nullptr);

  // After Go: the chosen slide; otherwise the preselected one.
  int SelectedIndex() const { return selected_; }

  // The layout, for tests.
  QListView *List() const { return list_; }
  QPushButton *GoButton() const { return go_; }
  QPushButton *CancelButton() const { return cancel_; }
  int ItemHeight() const { return itemHeight_; }
  int CellWidth() const { return cellWidth_; }

 protected:
  void showEvent(QShowEvent *e) override;
  void resizeEvent(QResizeEvent *e) override;

 private:
  void Layout();
  void Go();

  const TSlideShow &show_;
  int selected_;
  int thumbnailSize_ = 60;
  int columnWidth_ = 76;
  int itemHeight_ = 0, cellWidth_ = 76;
  QListView *list_;
  QPushButton *go_, *cancel_;
};

// Lets the user pick the slide to show next. preselected: the index marked at
// first. Returns true with *chosen set when the user pressed Go.
bool RunGoToSlideDialog(QWidget *parent, const TSlideShow &show, int preselected, int *chosen);

}  // namespace vistrola
