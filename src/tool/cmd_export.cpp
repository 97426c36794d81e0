// vistrola-tool export SHOW -o OUT [--size WxH] [--fps N] [--from N] [--to N]
//   [--codec NAME] [--quality Q] [--preset NAME] [--at "YYYY-MM-DD HH:MM"]
// vistrola-tool export --list-codecs
//
// Plays a show once on virtual time and writes it to a video file. SHOW is
// whatever the player takes: a show file, a show archive (.zip) or a player
// with its show attached.
#include <QDateTime>
#include <QFileInfo>
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <optional>
#include <string>

#include "media/video_encoder.h"
#include "platform/clock.h"
#include "platform/messages.h"
#include "platform/paths.h"
#include "platform/temp_folder.h"
#include "show/show_stream.h"
#include "show/slide_show.h"
#include "startup/archive_extractor.h"
#include "startup/free_standing_run.h"
#include "startup/termination.h"
#include "tool/commands.h"
#include "tool/export_progress.h"
#include "tool/export_show_timeline.h"
#include "tool/export_run.h"

namespace vistrola::tool {
namespace {

// Printed by UsageError after each problem Parse reports; the exit statuses it lists are the
// values RunExport and ExportHost::Play return.
constexpr char kUsage[] =
    "usage: vistrola-tool export SHOW -o OUT [--size WxH] [--fps N] [--from N] [--to N]\n"
    "                            [--codec NAME] [--quality Q] [--preset NAME] [--at \"YYYY-MM-DD HH:MM\"]\n"
    "       vistrola-tool export --list-codecs\n"
    "  SHOW: a show file, a show archive (.zip) or a player with its show attached.\n"
    "  OUT's extension picks the container: .mp4 (H.264 + AAC), .mkv, .webm (VP9 + Opus), .mov.\n"
    "  --size the video's size (default 1920x1080, even numbers); --fps 1..120 (default 30);\n"
    "  --from/--to the first and last slide (counting from 0); --codec h264, hevc, vp9 or av1;\n"
    "  --quality the codec's constant-quality scale (lower is better); --preset ultrafast ..\n"
    "  veryslow (default veryfast); --at the moment the slides' schedules are read at (default now).\n"
    "  Exit status: 0 written, 1 bad arguments, 2 no such show, 3 not a show, 4 damaged show,\n"
    "  5 the video cannot be written or encoded, 130 stopped (Ctrl-C): OUT holds what was done.\n";

// An export never runs longer than this much video; a slide that waits for
// weeks would otherwise keep it going for weeks.
constexpr int64_t kMaxVideoSeconds = 24 * 3600;

// Filled by Parse. A default here stands when its flag is absent. RunExport hands the struct by
// reference to ExportHost, so it must live as long as the host does.
struct ExportArgs {
  std::string show, out;
  int width = 1920, height = 1080, fps = 30;
  int from = 0, to = -1;  // -1: the last slide
  std::string codec, preset;
  // Here -1, like the empty codec and preset strings, means no choice was made; these values reach
  // ChooseOutput and VideoEncoderOptions unchanged.
  int quality = -1;
  // When left empty, Play reads the default clock once instead.
  std::optional<double> at;  // the show model's date-time
  // When set, Parse skips the show and output checks and RunExport prints the encoder list instead
  // of exporting.
  bool listCodecs = false;
};

// Always returns 1, the bad-arguments status, after printing the reason and then the whole usage
// text.
int UsageError(const std::string &why) {
  std::fprintf(stderr, "export: %s\n%s", why.c_str(), kUsage);
  return 1;
}

// Accepts only a decimal number that fills the whole string and lies in [lo, hi]. "12a" fails the
// end check, "+5" and " 5" are not parsed, and "8" fails when lo is 16. A rejected value is never
// stored in out.
bool ParseInt(const std::string &s, int &out, int lo, int hi) {
  int v = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  if (r.ec != std::errc() || r.ptr != s.data() + s.size() || v < lo || v > hi) return false;
  out = v;
  return true;
}

// Empty on success, else what is wrong.
std::string Parse(const Args &args, ExportArgs &a) {
  // The arguments are walked once. Options that take a value consume the next argument by
  // advancing i inside value().
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string &arg = args[i];
    // Returns the next argument and moves i past it, or null when the option comes last. So a
    // trailing "-o" yields its "wants" message.
    auto value = [&]() -> const std::string * { return i + 1 < args.size() ? &args[++i] : nullptr; };
    const std::string *v = nullptr;
    if (arg == "--list-codecs") {
      a.listCodecs = true;
    } else if (arg == "-o") {
      if (!(v = value())) return "-o wants a file name";
      a.out = *v;
    } else if (arg == "--size") {
      if (!(v = value())) return "--size wants WxH";
      // Splits at the first 'x' or 'X'. "1280x720" gives 1280 and 720, while "1281x720" parses but
      // fails the even-number test.
      const size_t x = v->find_first_of("xX");
      if (x == std::string::npos || !ParseInt(v->substr(0, x), a.width, 16, 16384) ||
          !ParseInt(v->substr(x + 1), a.height, 16, 16384) || a.width % 2 || a.height % 2)
        return "--size wants WxH, even numbers from 16 to 16384";
    } else if (arg == "--fps") {
      if (!(v = value()) || !ParseInt(*v, a.fps, 1, 120)) return "--fps wants a whole number from 1 to 120";
    } else if (arg == "--from") {
      // Only a rough bound is applied here; a slide number beyond the show is caught in Play once
      // the slide count is known.
      if (!(v = value()) || !ParseInt(*v, a.from, 0, 1 << 30)) return "--from wants a slide number from 0";
    } else if (arg == "--to") {
      if (!(v = value()) || !ParseInt(*v, a.to, 0, 1 << 30)) return "--to wants a slide number from 0";
    } else if (arg == "--codec") {
      if (!(v = value())) return "--codec wants a name";
      a.codec = *v;
    } else if (arg == "--quality") {
      // The range is only a sanity bound; what a quality number means is left to the chosen codec.
      if (!(v = value()) || !ParseInt(*v, a.quality, 0, 1000)) return "--quality wants a number";
    } else if (arg == "--preset") {
      if (!(v = value())) return "--preset wants a name";
      // The comparison is exact, so case matters, against the names the encoder layer reports.
      const auto &names = EncoderPresetNames();
      if (std::find(names.begin(), names.end(), *v) == names.end()) return "unknown preset '" + *v + "'";
      a.preset = *v;
    } else if (arg == "--at") {
      if (!(v = value())) return "--at wants \"YYYY-MM-DD HH:MM\"";
      // The text must match the pattern exactly, with two-digit month, day, hour and minute.
      // Anything else gives an invalid QDateTime.
      const QDateTime when = QDateTime::fromString(QString::fromStdString(*v), "yyyy-MM-dd HH:mm");
      // Text that does not parse is refused, and so are years before 1900.
      if (!when.isValid() || when.date().year() < 1900) return "--at wants \"YYYY-MM-DD HH:MM\"";
      // The calendar fields are turned into the show model's numeric date-time, which Play uses in
      // place of the clock.
      a.at = EncodeDateTime(when.date().year(), when.date().month(), when.date().day(), when.time().hour(),
                            when.time().minute());
    } else if (!arg.empty() && arg[0] == '-') {
      // Any other argument beginning with '-' counts as an option, never as the show's name.
      return "unknown option " + arg;
    } else if (a.show.empty()) {
      // The first plain argument is the show; a second plain argument is an error.
      a.show = arg;
    } else {
      return "one show only";
    }
  }
  // --list-codecs makes the other requirements moot, so the listing works without a show or -o.
  if (a.listCodecs) return {};
  if (a.show.empty()) return "no show given";
  if (a.out.empty()) return "no output file given (-o OUT)";
  // This check is skipped when --to is left at -1. The last slide's number is only known after the
  // show is opened.
  if (a.to >= 0 && a.to < a.from) return "--to comes before --from";
  // Choosing the output now lets a bad extension or codec/quality pairing fail as a usage error,
  // status 1, before any show is read. The choice itself is not kept.
  const OutputChoice choice = ChooseOutput(a.out, a.codec, a.quality);
  if (!choice.error.empty()) return choice.error;
  return {};
}

// Returns 5 when no container could be listed, printing the error ListEncoders reported. Otherwise
// it prints two lines per container and returns 0.
int ListCodecs() {
  std::string error;
  const std::vector<ContainerAvailability> list = ListEncoders(error);
  if (list.empty()) {
    std::fprintf(stderr, "export: %s\n", error.c_str());
    return 5;
  }
  // Joins one container's codecs as "NAME (ENCODER)", adding ", default" inside the brackets for
  // the default one. It writes "(no encoder here)" when the encoder name is empty.
  auto line = [](const std::vector<EncoderAvailability> &codecs) {
    std::string out;
    for (const EncoderAvailability &c : codecs) {
      if (!out.empty()) out += ", ";
      out +=
          c.codec + (c.encoder.empty() ? " (no encoder here)" : " (" + c.encoder + (c.isDefault ? ", default)" : ")"));
    }
    return out;
  };
  for (const ContainerAvailability &c : list) {
    // The extension is padded to six columns, and the sound line leaves that column blank so both
    // lists line up.
    std::printf("%-6s video: %s\n", c.extension.c_str(), line(c.video).c_str());
    std::printf("%-6s sound: %s\n", "", line(c.audio).c_str());
  }
  return 0;
}

// Reads the show the run hands over and exports it.
class ExportHost : public ShowHost {
 public:
  // Keeps a reference, not a copy. RunExport's ExportArgs outlives the host.
  explicit ExportHost(const ExportArgs &args) : args_(args) {}
  // The extractor may be null; Play hands archive fetching and an extraction folder to the
  // timeline only when it is not.
  void Play(const std::string &showFile, ArchiveExtractor *extractor) override;
  // Previews do nothing; only Play exports.
  void Preview(const std::string &) override {}
  // Returned by RunExport when the run reports Played. It stays 1 if Play returns before setting
  // it.
  int status = 1;

 private:
  const ExportArgs &args_;
};

void ExportHost::Play(const std::string &showFile, ArchiveExtractor *extractor) {
  StderrMessageSink messages;
  // The show is laid out for the video's frame size at 96 dpi.
  TSlideShow show(ScreenInfo{args_.width, args_.height, 96}, messages);
  try {
    if (!show.Open(showFile)) {
      // A missing file gives 2 and any other refusal to open gives 3, as the usage text states.
      status = show.LastOpenFailure() == TSlideShow::OpenFailure::Missing ? 2 : 3;
      return;
    }
  } catch (const ShowReadError &e) {
    // Half a show is not what was asked for.
    std::fprintf(stderr, "%s\n", AnsiToUtf8(e.what()).c_str());
    // A failure to open the file is status 1; any other read error marks the show as damaged,
    // status 4.
    status = e.kind() == ShowReadError::Kind::FileOpen ? 1 : 4;
    return;
  }
  // --from is checked here because the slide count is only known now. A start past the last slide
  // is a usage error.
  if (args_.from >= show.SlideCount()) {
    std::fprintf(stderr, "export: the show has %d slides (counting from 0)\n", show.SlideCount());
    status = 1;
    return;
  }
  show.NumberSlides();
  show.SetPlaying(true);

  // The fetch is built every time but handed over only with an extractor. The options keep its
  // address, so it must outlive the timeline.
  const ArchiveFetch fetch = FetchThrough(extractor, showFile);
  // The moment is taken once, from --at or the clock at this call, and passed to the timeline as
  // its now.
  const double now = args_.at ? *args_.at : DefaultClock().Now();
  // A --to of -1 means the last slide; a 12-slide show gives to = 11.
  const int to = args_.to < 0 ? show.SlideCount() - 1 : args_.to;
  ShowTimelineOptions timelineOptions;
  timelineOptions.size = QSize(args_.width, args_.height);
  timelineOptions.fps = args_.fps;
  timelineOptions.from = args_.from;
  timelineOptions.to = to;
  timelineOptions.now = now;
  timelineOptions.fetch = extractor ? &fetch : nullptr;
  timelineOptions.extractionFolder = extractor ? FolderPart(showFile) : std::string();
  ShowTimeline timeline(show, timelineOptions);
  // When schedules or spacers leave nothing to show in the range, no output file is opened and the
  // status is 1.
  if (timeline.SlidesToShow() == 0) {
    std::fprintf(stderr, "export: no slide from %d to %d is shown at that time (schedules, spacers)\n", args_.from, to);
    status = 1;
    return;
  }

  VideoEncoderOptions options;
  options.path = args_.out;
  options.width = args_.width;
  options.height = args_.height;
  options.fps = args_.fps;
  options.videoCodec = args_.codec;
  options.quality = args_.quality;
  options.preset = args_.preset;
  // The encoder takes its sound rate from the timeline so that both agree on the audio they
  // exchange.
  options.audioRate = timeline.AudioRate();
  VideoEncoder encoder;
  // If the output cannot be opened, nothing is encoded and the status is 5.
  if (!encoder.Open(options)) {
    std::fprintf(stderr, "export: %s\n", encoder.Error().c_str());
    status = 5;
    return;
  }
  ExportProgress progress = ExportProgress::ForStderr();
  // The last argument caps the frame count at 24 h times fps: 86400 × 30 = 2,592,000 frames at 30
  // fps. outcome.cut reports when that cap ended the video.
  const ExportOutcome outcome = EncodeTimeline(
      timeline, encoder, args_.fps, progress, [] { return TerminationRequested(); }, kMaxVideoSeconds * args_.fps);
  switch (outcome.status) {
    case ExportOutcome::Status::kDone:
      if (outcome.cut) std::fprintf(stderr, "export: the show runs longer than 24 hours; the video ends there\n");
      // The summary goes to stdout and gives the video encoder, plus " + " and the audio encoder
      // only when there is one, the frame count, and the length of video written as a clock.
      std::printf("%s: %dx%d, %d fps, %s%s%s, %lld frames, %s\n", args_.out.c_str(), args_.width, args_.height,
                  args_.fps, encoder.VideoEncoderName().c_str(), encoder.AudioEncoderName().empty() ? "" : " + ",
                  encoder.AudioEncoderName().c_str(), static_cast<long long>(outcome.frames),
                  ExportProgress::Clock(double(outcome.timelineUs) / 1e6).c_str());
      status = 0;
      return;
    case ExportOutcome::Status::kStopped:
      // fileWritten tells whether anything reached OUT. Either way the status is 130, the usual
      // status after Ctrl-C.
      if (outcome.fileWritten)
        std::fprintf(stderr, "export: stopped; %s holds the first %s\n", args_.out.c_str(),
                     ExportProgress::Clock(double(outcome.timelineUs) / 1e6).c_str());
      else
        std::fprintf(stderr, "export: stopped before the first frame; nothing was written\n");
      status = 130;
      return;
    // A timeline failure gives status 1; an encoder failure below gives 5.
    case ExportOutcome::Status::kTimelineFailed:
      std::fprintf(stderr, "export: %s\n", outcome.error.c_str());
      status = 1;
      return;
    case ExportOutcome::Status::kEncoderFailed:
      std::fprintf(stderr, "export: %s\n", outcome.error.c_str());
      status = 5;
      return;
  }
}

}  // namespace

int RunExport(const Args &args) {
  ExportArgs a;
  const std::string problem = Parse(args, a);
  // Argument problems return 1 before anything on disk is touched.
  if (!problem.empty()) return UsageError(problem);
  // The codec listing needs no show.
  if (a.listCodecs) return ListCodecs();

  const QFileInfo info(QString::fromStdString(a.show));
  // A missing path is reported as status 2 without starting a run.
  if (!info.exists()) {
    std::fprintf(stderr, "export: %s: no such file\n", a.show.c_str());
    return 2;
  }
  // Pictures resolve from the show's folder, wherever the tool runs.
  RunOptions options;
  options.packagePath = info.absoluteFilePath().toStdString();
  // The run is told which kind of package the path holds before it starts.
  options.kind = SniffPackageKind(options.packagePath);
  options.tempFolder = TempFolder();
  // Ctrl-C ends the export with the file of what was done.
  InstallTerminationHandlers([] {});
  StderrMessageSink messages;
  ExportHost host(a);
  FreeStandingRun run(options, messages, host);
  // host.status is read only when Run reports Played.
  switch (run.Run()) {
    case RunResult::Played:
      return host.status;
    case RunResult::OpenFailed:
      // OpenFailed maps to 2, package and extraction failures to 3, and folder failures to 1.
      return 2;
    case RunResult::PackageFailed:
    case RunResult::ExtractFailed:
      std::fprintf(stderr, "export: %s: no playable show package (%s)\n", a.show.c_str(), run.FailureReason().c_str());
      return 3;
    case RunResult::FolderFailed:
      std::fprintf(stderr, "export: %s\n", run.FailureReason().c_str());
      return 1;
  }
  // Reached only for a result outside the cases above.
  return 1;
}

}  // namespace vistrola::tool
