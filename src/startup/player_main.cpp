#include "startup/archive_extractor.h"
#include "startup/player_main.h"

#include <QApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <optional>
#include <cstdio>
#include <memory>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/instance_lock.h"
#include "platform/paths.h"
#include "platform/screensaver_inhibit.h"
#include "platform/trace.h"
#include "platform/temp_folder.h"
#include "show/slide_show.h"
#include "presentation/host_window.h"
#include "presentation/monitor_covers.h"
#include "presentation/play.h"
#include "presentation/presentation_window.h"
#include "startup/describe_host.h"
#include "startup/message_box_sink.h"
#include "startup/screen_saver_preview.h"
#include "startup/show_loading.h"
#include "startup/termination.h"
#include "startup/free_standing_run.h"
#include "startup/run_mode.h"
#include "startup/setup_dialog.h"

namespace vistrola {

namespace {

// The show, full-screen (or in a host's window, or in a window of its own).
class PresentationHost : public ShowHost {
 public:
  PresentationHost(MessageSink &messages, const CommandLine &cl, HostWindow *host)
      : messages_(messages), cl_(cl), host_(host) {}
  void Play(const std::string &showFile, ArchiveExtractor *extractor) override {
    // A show that cannot be read has told the user why; it plays what it has.
    std::unique_ptr<LoadedShow> loaded =
        LoadShow(showFile, messages_, host_ ? std::optional(host_->MonitorScreen()) : std::nullopt);
    if (!loaded->readError.empty()) messages_.Show("Error", loaded->readError, MessageIcon::Error);
    TSlideShow &show = *loaded->show;
    TraceMark("show-read");
    if (TerminationRequested()) return;
    const ArchiveFetch fetch = FetchThrough(extractor, showFile);
    PlayOptions options;
    options.screenSaver = !cl_.windowed;
    options.windowed = cl_.windowed;
    options.hostWindow = host_;
    options.silent = cl_.silent;
    options.hideMouseCursor = cl_.hideCursor;
    options.fetch = extractor ? &fetch : nullptr;
    options.extractionFolder = extractor ? FolderPart(showFile) : std::string();
    // A full-screen show covers every monitor: the others go black.
    std::unique_ptr<MonitorCovers> covers;
    const bool fullScreen = !cl_.windowed && !host_;
    const bool hideCursor = cl_.hideCursor.value_or(SettingsStore().Read().HideMouseCursor) &&
                            !show.KeepCursorVisible;
    options.onWindow = [&](PresentationWindow &window) {
      InstallTerminationHandlers([&window] { window.RequestStop(); });
      if (fullScreen)
        covers = std::make_unique<MonitorCovers>(QGuiApplication::primaryScreen(), hideCursor,
                                                 [&window] { window.RequestStop(); });
    };
    // Played as an ordinary program (not by a screen-saver host), the show
    // keeps the desktop's own screen saver away while it runs.
    std::unique_ptr<ScreenSaverInhibitor> inhibitor;
    if (cl_.windowed || (!cl_.showPath.empty() && !host_))
      inhibitor = std::make_unique<ScreenSaverInhibitor>("vistrola", "Playing a slide show");
    vistrola::Play(show, options);
    inhibitor.reset();
    covers.reset();
    InstallTerminationHandlers([] {});
  }
  void Preview(const std::string &) override {}

 private:
  MessageSink &messages_;
  const CommandLine &cl_;
  HostWindow *host_;
};

// Thumbnails of the show inside the host's window until the window goes away
// or the run is told to stop.
class PreviewHost : public ShowHost {
 public:
  PreviewHost(MessageSink &messages, HostWindow *host) : messages_(messages), host_(host) {}
  void Play(const std::string &showFile, ArchiveExtractor *) override { Preview(showFile); }
  void Preview(const std::string &showFile) override {
    // A damaged show previews what could be read.
    std::unique_ptr<LoadedShow> loaded =
        LoadShow(showFile, messages_, host_ ? std::optional(host_->MonitorScreen()) : std::nullopt);
    QEventLoop loop;
    TScreenSaverPreviewForm form(*loaded->show, host_, [&loop] { loop.quit(); });
    form.setAttribute(Qt::WA_DeleteOnClose, false);
    form.show();
    QObject::connect(qApp, &QGuiApplication::lastWindowClosed, &loop, &QEventLoop::quit);
    InstallTerminationHandlers([&loop] { loop.quit(); });
    if (!TerminationRequested()) loop.exec();
  }

 private:
  MessageSink &messages_;
  HostWindow *host_;
};

int RunShow(const CommandLine &cl, int argc, char **argv) {
  const std::string self = OwnExecutablePath();
  // Absolute, so that a show played in place finds its pictures from any folder.
  std::string package = cl.showPath.empty() ? self : QFileInfo(QString::fromStdString(cl.showPath)).absoluteFilePath().toStdString();
  if (package.empty()) {
    std::fprintf(stderr, "vistrola: cannot find the program file\n");
    return 1;
  }
  const bool preview = cl.mode == RunMode::rmPreview;
  const bool hosted = cl.Hosted() && !cl.describe;
  const std::string temp = TempFolder();

  // Only the full-screen screen-saver run is single-instance; preview, setup,
  // windowed, describe and hosted runs never take the guard (hosts start one
  // copy per monitor, and the next one of a cycle before the last has ended).
  std::unique_ptr<InstanceLock> lock;
  if (!preview && !cl.windowed && !cl.describe && !hosted) {
    lock = std::make_unique<InstanceLock>(temp, InstanceName(self.empty() ? package : self));
    if (lock->state() == InstanceLock::State::AlreadyRunning) return 0;
  }

  int qargc = 1;
  // A hosted run opens no window of its own at all: it paints off screen and
  // its frames reach the host's window over a connection of our own.
  if ((cl.describe || hosted) && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  // Slides are composed at the monitor's device pixels; Qt's own scaling
  // would compose them at a fraction and enlarge the result.
  if (qEnvironmentVariableIsEmpty("QT_ENABLE_HIGHDPI_SCALING"))
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
      qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
    std::fprintf(stderr, "vistrola: no display to show the slides on (try --describe)\n");
    return 1;
  }
  const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
  std::optional<XDisplayProbe> probe;
  if ((platform.isEmpty() || platform.startsWith("xcb")) && !qEnvironmentVariableIsEmpty("DISPLAY") &&
      qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
    // Qt would end the process on an unreachable display; say why instead.
    probe.emplace();
    if (!probe->Reachable()) {
      std::fprintf(stderr, "vistrola: %s\n", probe->Why().c_str());
      return 1;
    }
  }
  QApplication app(qargc, argv);
  probe.reset();
  TraceMark("application");

  std::unique_ptr<HostWindow> hostWindow;
  if (hosted) {
    std::string why;
    hostWindow = HostWindow::Open(cl.root ? std::nullopt : cl.windowId, &why);
    if (!hostWindow) {
      std::fprintf(stderr, "vistrola: %s\n", why.c_str());
      return 1;
    }
  }

  // A describe run reports on stderr; a run with a screen shows message boxes.
  StderrMessageSink stderrMessages;
  MessageBoxSink boxMessages;
  MessageSink &messages = cl.describe ? static_cast<MessageSink &>(stderrMessages) : boxMessages;
  RunOptions options;
  options.packagePath = package;
  options.kind = SniffPackageKind(package);
  options.preview = preview;
  options.tempFolder = temp;

  DescribeHost describer(stdout, messages);
  PresentationHost presenter(messages, cl, hostWindow.get());
  PreviewHost previewer(messages, hostWindow.get());
  ShowHost &host = cl.describe ? static_cast<ShowHost &>(describer)
                   : preview   ? static_cast<ShowHost &>(previewer)
                               : presenter;
  // Until the show is on screen, a termination request just lets the run
  // finish its unpacking and clean up; the hosts watch the flag.
  InstallTerminationHandlers([] {});
  FreeStandingRun run(options, messages, host);
  RunResult result = run.Run();
  if (lock) lock->Release();

  switch (result) {
    case RunResult::Played:
      return cl.describe && describer.failed ? 1 : 0;
    case RunResult::OpenFailed:
      return 1;
    case RunResult::FolderFailed:
      std::fprintf(stderr, "vistrola: %s\n", run.FailureReason().c_str());
      return 1;
    case RunResult::PackageFailed:
    case RunResult::ExtractFailed:
      // A screen-saver run ends silently; asked for by name, say why.
      if (cl.describe || !cl.showPath.empty())
        std::fprintf(stderr, "vistrola: %s: no playable show package (%s)\n", package.c_str(),
                     run.FailureReason().c_str());
      return 1;
  }
  return 1;
}

}  // namespace

int PlayerMain(int argc, char **argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  const char *xw = std::getenv("XSCREENSAVER_WINDOW");
  CommandLine cl = ParseCommandLine(args, xw ? xw : "");
  if (cl.help) {
    std::fputs(kPlayerHelp, stdout);
    return 0;
  }
  if (!cl.error.empty()) {
    std::fprintf(stderr, "vistrola: %s (try --help)\n", cl.error.c_str());
    return 2;
  }
  switch (cl.mode) {
    case RunMode::rmChangePassword:
      // This system offers no screen-saver password service: nothing to show.
      return 0;
    case RunMode::rmConfigure:
      return RunSetupDialog(argc, argv);
    case RunMode::rmPreview:
    case RunMode::rmRun:
      return RunShow(cl, argc, argv);
    case RunMode::rmNone:
      return 0;
  }
  return 0;
}

}  // namespace vistrola
