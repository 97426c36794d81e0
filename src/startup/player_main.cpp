#include "startup/player_main.h"

#include <QApplication>
#include <QEventLoop>
#include <optional>
#include <cstdio>
#include <memory>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/instance_lock.h"
#include "platform/paths.h"
#include "platform/temp_folder.h"
#include "show/show_stream.h"
#include "show/slide_show.h"
#include "show/thumbnail_list.h"
#include "startup/describe_host.h"
#include "startup/screen_saver_preview.h"
#include "startup/termination.h"
#include "startup/free_standing_run.h"
#include "startup/run_mode.h"
#include "startup/setup_dialog.h"

namespace vistrola {

namespace {

// The show loop itself is not part of this build yet: a run that would
// present says so and ends after the normal clean-up.
class PresentationHost : public ShowHost {
 public:
  void Play(const std::string &showFile, ArchiveExtractor *) override {
    std::fprintf(stderr, "vistrola: %s is ready, but this build cannot present shows yet\n",
                 AnsiToUtf8(showFile).c_str());
    failed = true;
  }
  void Preview(const std::string &) override {}
  bool failed = false;
};

// Thumbnails of the show inside the host's window until the window goes away
// or the run is told to stop.
class PreviewHost : public ShowHost {
 public:
  PreviewHost(MessageSink &messages, std::optional<unsigned long> window)
      : messages_(messages), window_(window) {}
  void Play(const std::string &showFile, ArchiveExtractor *) override { Preview(showFile); }
  void Preview(const std::string &showFile) override {
    ThumbnailList thumbnails;
    TSlideShow show(CurrentScreenInfo(), messages_, &thumbnails);
    try {
      show.Open(showFile);
    } catch (const ShowReadError &) {
      // A damaged show previews what could be read.
    }
    TScreenSaverPreviewForm form(show, window_);
    form.setAttribute(Qt::WA_DeleteOnClose, false);
    form.show();
    QEventLoop loop;
    QObject::connect(qApp, &QGuiApplication::lastWindowClosed, &loop, &QEventLoop::quit);
    InstallTerminationHandlers([&loop] { loop.quit(); });
    if (!TerminationRequested()) loop.exec();
  }

 private:
  MessageSink &messages_;
  std::optional<unsigned long> window_;
};

int RunShow(const CommandLine &cl, int argc, char **argv) {
  const std::string self = OwnExecutablePath();
  std::string package = cl.showPath.empty() ? self : cl.showPath;
  if (package.empty()) {
    std::fprintf(stderr, "vistrola: cannot find the program file\n");
    return 1;
  }
  const bool preview = cl.mode == RunMode::rmPreview;
  const std::string temp = TempFolder();

  // Only the full-screen screen-saver run is single-instance; preview, setup,
  // windowed and describe runs never take the guard.
  std::unique_ptr<InstanceLock> lock;
  if (!preview && !cl.windowed && !cl.describe && !cl.windowId && !cl.root) {
    lock = std::make_unique<InstanceLock>(temp, InstanceName(self.empty() ? package : self));
    if (lock->state() == InstanceLock::State::AlreadyRunning) return 0;
  }

  int qargc = 1;
  if (cl.describe && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(qargc, argv);

  StderrMessageSink messages;
  RunOptions options;
  options.packagePath = package;
  options.kind = SniffPackageKind(package);
  options.preview = preview;
  options.tempFolder = temp;

  DescribeHost describer(stdout, messages);
  PresentationHost presenter;
  PreviewHost previewer(messages, cl.windowId);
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
      return (cl.describe ? describer.failed : presenter.failed) ? 1 : 0;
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
