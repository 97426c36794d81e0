#include "presentation/go_to_slide.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QPixmap>
#include <QVBoxLayout>

#include "platform/paths.h"
#include "show/slide_show.h"

namespace vistrola {

bool RunGoToSlideDialog(QWidget *parent, const TSlideShow &show, int preselected, int *chosen) {
  QDialog dialog(parent);
  dialog.setWindowTitle("Go To Slide");
  auto *list = new QListWidget(&dialog);
  list->setViewMode(QListView::IconMode);
  list->setIconSize(QSize(show.ThumbnailSize, show.ThumbnailSize));
  list->setResizeMode(QListView::Adjust);
  list->setMovement(QListView::Static);
  list->setSpacing(6);
  for (int i = 0; i < show.SlideCount(); ++i) {
    const TSlide &slide = *show.SlideAt(i);
    std::string name = slide.FileNamePart();
    if (name.empty()) name = slide.Spacer ? "(spacer)" : "(blank)";
    auto *item = new QListWidgetItem(
        QString("%1  %2").arg(i + 1).arg(QString::fromStdString(AnsiToUtf8(name))), list);
    Bitmap thumb;
    if (slide.ThumbnailIndex >= 0) slide.GetThumbnail(thumb);
    if (!thumb.isNull()) item->setIcon(QPixmap::fromImage(thumb));
  }
  if (preselected >= 0 && preselected < list->count()) list->setCurrentRow(preselected);
  auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  QObject::connect(list, &QListWidget::itemDoubleClicked, &dialog, &QDialog::accept);
  auto *layout = new QVBoxLayout(&dialog);
  layout->addWidget(list);
  layout->addWidget(buttons);
  dialog.resize(640, 420);
  if (dialog.exec() != QDialog::Accepted || list->currentRow() < 0) return false;
  *chosen = list->currentRow();
  return true;
}

}  // namespace vistrola
