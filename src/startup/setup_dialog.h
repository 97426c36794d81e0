#pragma once
#include <QDialog>

#include "platform/settings_store.h"

class QCheckBox;
class QPushButton;

namespace vistrola {

// The settings dialog of a configure run: two check boxes, Ok writes, Cancel
// leaves the stored values alone.
class TSetup : public QDialog {
  Q_OBJECT
 public:
  explicit TSetup(const SettingsStore &store, QWidget *parent = nullptr);

  QCheckBox *cbxSilent;
  QCheckBox *cbxHideMouseCursor;
  QPushButton *OKButton;
  QPushButton *CancelButton;

 protected:
  void showEvent(QShowEvent *e) override;

 private:
  void OKButtonClick();
  const SettingsStore &store_;
  bool firstActivation_ = true;
};

// Configure mode: shows the dialog as the main window until it closes.
int RunSetupDialog(int argc, char **argv);

}  // namespace vistrola
