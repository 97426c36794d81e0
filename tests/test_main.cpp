#include <QApplication>
#include <gtest/gtest.h>

// Tests run with a GUI application object (offscreen platform) so that fonts,
// QImage painting and the screen metrics behave as in the player.
int main(int argc, char **argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen")
                                                                 : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
