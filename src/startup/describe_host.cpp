/*
 * Writes a plain-text account of a show to the output stream instead of playing it. Play lists the
 * package members and the unpack folder when it gets an extractor. It then loads the show through
 * LoadShow and prints one line per slide with its transition, how long it stays and where its
 * picture is found, followed by the slide's captions and sounds. A show that fails to open or read
 * sets failed, and nothing after the package listing is printed.
 */
#include "startup/describe_host.h"

#include <sys/stat.h>

#include <algorithm>

#include "platform/paths.h"
#include "startup/show_loading.h"

namespace vistrola {

namespace {
// Indexed by int(TTransition::TransitionType()), so the entry order must follow the numbering of
// that type.
const char *const kTypeNames[] = {"blend", "block",      "circle", "diagonal", "drip",  "flicker-free",
                                  "fuse",  "push",       "radial", "slide",    "wipe",  "interlaced",
                                  "roll",  "waterfall",  "pan",    "float",    "zoom"};
// Indexed by TSlide::Duration for values 0 to 5; Play prints "(unknown)" for any other value, and
// value 1 also prints Additional_Time.
const char *const kDurationNames[] = {"until Enter",         "for a time",
                                      "until the fore sound ends", "until the back sound ends",
                                      "until the fore sound's sync point",
                                      "until the back sound's sync point"};
}  // namespace

void DescribeHost::Play(const std::string &showFile, ArchiveExtractor *extractor) {
  std::vector<std::string> members;
  if (extractor) {
    members = extractor->Entries();
    std::fprintf(out_, "package members: %zu\n", members.size());
    for (const std::string &m : members) std::fprintf(out_, "  %s\n", AnsiToUtf8(m).c_str());
    std::fprintf(out_, "unpacked into: %s\n", AnsiToUtf8(FolderPart(showFile)).c_str());
  }
  std::fprintf(out_, "show file: %s\n", AnsiToUtf8(NamePart(showFile)).c_str());

  std::unique_ptr<LoadedShow> loaded = LoadShow(showFile, messages_);
  // An opened show that reports a read error still fails here. An unopened show with no read error
  // fails without a message.
  if (!loaded->opened || !loaded->readError.empty()) {
    if (!loaded->readError.empty()) messages_.Show("Error", loaded->readError, MessageIcon::Error);
    failed = true;
    return;
  }
  TSlideShow &show = *loaded->show;
  std::fprintf(out_, "version: %s; %d slide%s; %s\n", show.Signature.c_str(), show.SlideCount(),
               show.SlideCount() == 1 ? "" : "s", show.LoopShow ? "loops" : "plays once");

  // A picture is there when it lies beside the show or waits in the package.
  auto whereIs = [&](const std::string &file) -> const char * {
    if (file.empty()) return "";
    // A file found on disk wins. Otherwise the bare name is compared case-insensitively with each
    // member's bare name, so folder parts on either side are ignored.
    if (IsRegularFile(ResolveOnDisk(file))) return "on disk";
    std::string name = LowerAnsi(NamePart(file));
    bool packed = std::any_of(members.begin(), members.end(), [&](const std::string &m) {
      return LowerAnsi(NamePart(m)) == name;
    });
    return packed ? "in package" : "MISSING";
  };
  // Each printed line shows s.Number, so the numbering has to happen before the loop.
  show.NumberSlides();
  for (int i = 0; i < show.SlideCount(); ++i) {
    const TSlide &s = *show.SlideAt(i);
    const TTransition &t = s.Transition;
    std::string transition =
        t.TransitionNumber == 255
            ? std::string("random")
            : std::to_string(t.TransitionNumber) + " " + kTypeNames[int(t.TransitionType())];
    std::fprintf(out_, "  #%d %s%s%s%s; transition %s, %d ms; shown %s", s.Number,
                 s.FileName.empty() ? "(no picture)" : AnsiToUtf8(s.FileNamePart()).c_str(),
                 s.FileName.empty() ? "" : " (", whereIs(s.FileName),
                 s.FileName.empty() ? "" : ")", transition.c_str(), t.Milliseconds,
                 s.Duration < 6 ? kDurationNames[s.Duration] : "(unknown)");
    if (s.Duration == 1) std::fprintf(out_, " (%d ms)", s.Additional_Time);
    std::fprintf(out_, "\n");
    for (const TSlideCaption &c : s.Captions) {
      std::string text;
      // Caption lines are joined with single spaces into one line, and a caption with no text at
      // all is skipped.
      for (const std::string &line : c.Lines) text += (text.empty() ? "" : " ") + line;
      if (!text.empty()) std::fprintf(out_, "      caption: %s\n", AnsiToUtf8(text).c_str());
    }
    // A sound is listed only when it is set to play and names a file.
    for (const TSlideSound *snd : {&s.ForeSound, &s.BackSound})
      if (snd->Play_Sound && !snd->FileName.empty())
        std::fprintf(out_, "      %s sound: %s (%s)\n", snd == &s.ForeSound ? "fore" : "back",
                     AnsiToUtf8(NamePart(snd->FileName)).c_str(), whereIs(snd->FileName));
  }
}

}  // namespace vistrola
