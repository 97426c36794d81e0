/*
 * Shows a player message as a modal Qt message box. The message goes to a stderr sink instead when
 * no application exists or Qt runs on the offscreen or minimal platform.
 */
#include "startup/message_box_sink.h"

#include <QApplication>
#include <QMessageBox>

#include "platform/paths.h"

namespace vistrola {

void MessageBoxSink::Show(const std::string &caption, const std::string &text, MessageIcon icon, bool beep) {
  if (!qApp || QGuiApplication::platformName() == "offscreen" || QGuiApplication::platformName() == "minimal") {
    fallback_.Show(caption, text, icon, beep);
    return;
  }
  if (beep) QApplication::beep();
  QMessageBox::Icon qicon = QMessageBox::NoIcon;
  switch (icon) {
    case MessageIcon::Error: qicon = QMessageBox::Critical; break;
    case MessageIcon::Warning: qicon = QMessageBox::Warning; break;
    case MessageIcon::Information: qicon = QMessageBox::Information; break;
    case MessageIcon::None: break;
  }
  // Caption and text are converted from the player's ANSI encoding to UTF-8, and exec blocks until
  // the box is closed.
  QMessageBox box(qicon, QString::fromStdString(AnsiToUtf8(caption)), QString::fromStdString(AnsiToUtf8(text)),
                  QMessageBox::Ok);
  box.exec();
}

}  // namespace vistrola
