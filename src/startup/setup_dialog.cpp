/*
 * Builds the configure-mode dialog with two check boxes for the stored silent and hide-cursor
 * settings. The boxes are filled from the settings store the first time the dialog is shown, and
 * Ok writes both values back, closing the dialog only when the write succeeds. RunSetupDialog
 * creates the application and the store, centres the dialog on the primary screen and runs it
 * modally.
 */
#include "startup/setup_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

namespace vistrola {

TSetup::TSetup(const SettingsStore &store, QWidget *parent) : QDialog(parent), store_(store) {
  setWindowTitle("Screen Saver Setup");
  // A tool window: the program never shows a task-bar entry.
  setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  QFont f("Arial");
  f.setPixelSize(12);
  setFont(f);
  setFixedSize(248, 161);

  cbxSilent = new QCheckBox("Suppress Sound", this);
  cbxHideMouseCursor = new QCheckBox("Hide Mouse Cursor", this);
  OKButton = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), "Ok", this);
  CancelButton =
      new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), "Cancel", this);
  OKButton->setDefault(true);

  auto *boxes = new QVBoxLayout;
  boxes->addWidget(cbxSilent);
  boxes->addWidget(cbxHideMouseCursor);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(OKButton);
  buttons->addWidget(CancelButton);
  auto *layout = new QVBoxLayout(this);
  layout->addLayout(boxes);
  layout->addStretch();
  layout->addLayout(buttons);

  connect(OKButton, &QPushButton::clicked, this, [this] { OKButtonClick(); });
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void TSetup::showEvent(QShowEvent *e) {
  QDialog::showEvent(e);
  // Loads the stored values only on the first show, so showing the dialog again does not overwrite
  // boxes the user has changed.
  if (!firstActivation_) return;
  firstActivation_ = false;
  PlayerSettings s = store_.Read();
  cbxSilent->setChecked(s.Silent);
  cbxHideMouseCursor->setChecked(s.HideMouseCursor);
}

void TSetup::OKButtonClick() {
  PlayerSettings s;
  s.Silent = cbxSilent->isChecked();
  s.HideMouseCursor = cbxHideMouseCursor->isChecked();
  if (!store_.Write(s)) {
    // Tell the user instead of losing the choice silently.
    QMessageBox::critical(this, "Error",
                          QString("The settings could not be saved to %1.")
                              .arg(QString::fromStdString(store_.path())));
    // The dialog stays open after a failed write, so the user can try again or cancel.
    return;
  }
  accept();
}

int RunSetupDialog(int argc, char **argv) {
  // Qt sees only the program name, never the screen-saver switches that follow it.
  int qargc = 1;
  QApplication app(qargc, argv);
  SettingsStore store;
  TSetup dialog(store);
  if (QScreen *screen = QGuiApplication::primaryScreen())
    dialog.move(screen->geometry().center() - dialog.rect().center());
  dialog.exec();
  // Returns 0 whether the user pressed Ok or Cancel.
  return 0;
}

}  // namespace vistrola
