/*
 * Builds a modal slide picker: a one-row QListView whose model lists the show's slides by
 * file-name part and whose delegate paints each cell as the slide's tile, with Go and Cancel
 * below. Layout sizes cells from the show's thumbnail size and the list font and fixes the
 * dialog's height to fit; it runs on construction, show and resize. Go records the current row
 * when something is selected. RunGoToSlideDialog releases any keyboard grab while the dialog runs
 * and restores it afterwards.
 */
#include "presentation/go_to_slide.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <algorithm>

#include "show/slide_show.h"
#include "show/slide_tile.h"

namespace vistrola {

namespace {

constexpr int kListTop = 8;
constexpr int kButtonWidth = 75, kButtonHeight = 25;

// The show's slides, one row each.
class SlideListModel final : public QAbstractListModel {
 public:
  explicit SlideListModel(const TSlideShow &show, QObject *parent) : QAbstractListModel(parent), show_(show) {}
  // A flat list: only the invisible root has children, one per slide.
  int rowCount(const QModelIndex &parent) const override { return parent.isValid() ? 0 : show_.SlideCount(); }
  QVariant data(const QModelIndex &index, int role) const override {
    if (role == Qt::DisplayRole && index.isValid())
      return QString::fromStdString(show_.SlideAt(index.row())->FileNamePart());
    return {};
  }

 private:
  const TSlideShow &show_;
};

// Draws each cell as the slide's tile on the button-face colour.
class SlideTileDelegate final : public QStyledItemDelegate {
 public:
  SlideTileDelegate(const TSlideShow &show, const QSize &cell, QObject *parent)
      : QStyledItemDelegate(parent), show_(show), cell_(cell) {}
  void SetCell(const QSize &cell) { cell_ = cell; }
  QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override { return cell_; }
  void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
    // Rows outside 0..SlideCount()-1 paint nothing, so SlideAt is only called with an index in
    // range.
    if (index.row() < 0 || index.row() >= show_.SlideCount()) return;
    const QRect r = option.rect;
    p->save();
    p->setBrush(option.palette.color(QPalette::Button));
    p->setPen(Qt::NoPen);
    p->fillRect(r, option.palette.color(QPalette::Button));
    DrawSlideTile(*p, *show_.SlideAt(index.row()), index.row(), show_.StyleSheet,
                  option.state & QStyle::State_Selected, IntRect{r.left(), r.top(), r.right() + 1, r.bottom() + 1});
    p->restore();
  }

 private:
  const TSlideShow &show_;
  QSize cell_;
};

QFont ListFont() {
  QFont f(QStringLiteral("Arial"));
  // An 8-point size at 96 dpi, rounded: (8*96+36)/72 = 804/72 = 11 pixels.
  f.setPixelSize((8 * 96 + 36) / 72);
  return f;
}

}  // namespace

GoToSlideDialog::GoToSlideDialog(const TSlideShow &show, int preselected, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint),
      show_(show),
      selected_(preselected) {
  setWindowTitle(QStringLiteral("Go To Slide..."));
  resize(592, 191);
  list_ = new QListView(this);
  list_->setFlow(QListView::LeftToRight);
  list_->setWrapping(false);
  list_->setUniformItemSizes(true);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_->setHorizontalScrollMode(QAbstractItemView::ScrollPerItem);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  QPalette pal = list_->palette();
  pal.setColor(QPalette::Base, pal.color(QPalette::Button));
  list_->setPalette(pal);
  list_->setModel(new SlideListModel(show_, list_));
  // columnWidth_ still holds its default of 76 here; Layout replaces the cell size once the show's
  // thumbnail size is read.
  list_->setItemDelegate(new SlideTileDelegate(show_, QSize(columnWidth_, 100), list_));
  go_ = new QPushButton(QStringLiteral("&Go"), this);
  go_->setDefault(true);
  cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
  connect(go_, &QPushButton::clicked, this, [this] { Go(); });
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  connect(list_, &QListView::doubleClicked, this, [this] { Go(); });

  // An out-of-range preselected index leaves no current row, but selected_ still holds it and is
  // the answer unless Go finds a selection.
  if (preselected >= 0 && preselected < show_.SlideCount())
    list_->setCurrentIndex(list_->model()->index(preselected, 0));
  thumbnailSize_ = show_.ThumbnailSize;
  columnWidth_ = thumbnailSize_ + 16;
  Layout();
  list_->setFocus();
}

void GoToSlideDialog::showEvent(QShowEvent *e) {
  QDialog::showEvent(e);
  Layout();
  if (list_->currentIndex().isValid()) list_->scrollTo(list_->currentIndex());
  activateWindow();
  list_->setFocus();
}

void GoToSlideDialog::resizeEvent(QResizeEvent *e) {
  QDialog::resizeEvent(e);
  Layout();
}

void GoToSlideDialog::Layout() {
  const int h = QFontMetrics(ListFont()).height();
  // Cell height is the thumbnail plus two lines of the list font plus 26 pixels; a 60-pixel
  // thumbnail with 14-pixel lines gives 60+28+26 = 114.
  itemHeight_ = thumbnailSize_ + 2 * h + 26;
  const int frame = 2 * list_->frameWidth();
  // The list is one cell high plus the always-on horizontal scroll bar and the frame on both
  // sides.
  const int listHeight = itemHeight_ + style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list_) + frame;
  const int listWidth = std::max(1, width() - 12);
  // One row of cells: as many columns as fit, sharing the list's width.
  const int columns = std::max(1, listWidth / std::max(1, columnWidth_));
  // Example: a 592-wide dialog gives a 580-pixel list; 76-pixel columns fit 7 times, and with a
  // 2-pixel total frame each cell is (580-2)/7 = 82 pixels.
  cellWidth_ = std::max(1, (listWidth - frame) / columns);
  // The cast holds because the constructor installed a SlideTileDelegate; doItemsLayout then picks
  // up the new size hint.
  static_cast<SlideTileDelegate *>(list_->itemDelegate())->SetCell(QSize(cellWidth_, itemHeight_));
  list_->setGeometry(10, kListTop, listWidth, listHeight);
  list_->doItemsLayout();
  const int buttonsTop = kListTop + listHeight + 8;
  go_->setGeometry(width() / 2 - kButtonWidth - 4, buttonsTop, kButtonWidth, kButtonHeight);
  cancel_->setGeometry(width() / 2 + 4, buttonsTop, kButtonWidth, kButtonHeight);
  const int clientHeight = buttonsTop + kButtonHeight + 6;
  // The dialog's height follows its content, replacing the height given to resize. Checking first
  // avoids another setFixedHeight when the height already matches, since a height change brings
  // another resize and Layout.
  if (height() != clientHeight) setFixedHeight(clientHeight);
}

void GoToSlideDialog::Go() {
  // Without a selection the preselected index stays the answer, and Go still accepts.
  if (list_->selectionModel()->hasSelection()) selected_ = list_->currentIndex().row();
  accept();
}

bool RunGoToSlideDialog(QWidget *parent, const TSlideShow &show, int preselected, int *chosen) {
  // The running show holds the keyboard; the dialog needs it while it is open.
  QWidget *grabber = QWidget::keyboardGrabber();
  if (grabber) grabber->releaseKeyboard();
  GoToSlideDialog dialog(show, preselected, parent);
  const bool go = dialog.exec() == QDialog::Accepted;
  if (grabber) grabber->grabKeyboard();
  if (go && chosen) *chosen = dialog.SelectedIndex();
  return go;
}

}  // namespace vistrola
