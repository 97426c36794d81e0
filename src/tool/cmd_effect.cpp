// vistrola-tool render-transition --class: plays one effect off screen and
// writes its frames as DIR/frame-00000.png ...; --list prints every effect
// class with its short name and options.
#include <QDir>
#include <cstdio>
#include <string>

#include "gfx/pixel_format.h"
#include "tool/commands.h"
#include "transitions/effect_catalogue.h"
#include "transitions/pan_effect.h"

namespace vistrola::tool {

namespace {
constexpr const char *kUsage =
    "usage: vistrola-tool render-transition --class NAME [--style S] [--substyle N] [--direction D]\n"
    "         [--reversed] [--passes 2] [--set OPTION=VALUE ...] [--ms T] [--fps F] [--depth 32|24|16|15|8]\n"
    "         FROM.png TO.png -o DIR\n"
    "       vistrola-tool render-transition --list\n"
    "  NAME: a class name (TBlendTransition) or its short name (blend, fuse, wipe, ...; see --list).\n";

// Each class line shows its short name, and its style count when that is non-zero, followed by one
// line per option with its default.
int List() {
  for (const TEClassInfo &c : EffectCatalogue()) {
    std::printf("%s (%s)", c.name.c_str(), EffectShortName(c.name).c_str());
    if (c.styleCount) std::printf("  styles %d", c.styleCount);
    std::printf("\n");
    for (const TEOptionInfo &o : c.options) std::printf("  %s (default %d)\n", o.name.c_str(), o.defaultValue);
  }
  return 0;
}

// Returns true only when stoi consumed the whole string; a string that stoi rejects or finds out
// of range returns false without touching out.
bool ParseInt(const std::string &s, int &out) {
  try {
    size_t used = 0;
    out = std::stoi(s, &used);
    return used == s.size();
  } catch (...) {
    return false;
  }
}
}  // namespace

int RunRenderEffectClass(const Args &args) {
  std::string cls, outDir;
  std::vector<std::string> files;
  std::vector<std::pair<std::string, std::string>> sets;
  int passes = 1, depth = 32;
  double fps = 25;
  bool msGiven = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string &a = args[i];
    // An option given as the last argument gets an empty value.
    auto next = [&]() -> std::string { return i + 1 < args.size() ? args[++i] : std::string(); };
    // --list answers at once, whatever else is on the line.
    if (a == "--list") return List();
    // Effect options are only collected here, in order, and are applied once the effect exists.
    if (a == "--class") cls = next();
    else if (a == "--style") sets.emplace_back("Style", next());
    else if (a == "--substyle") sets.emplace_back("SubStyle", next());
    else if (a == "--direction") sets.emplace_back("Direction", next());
    else if (a == "--reversed") sets.emplace_back("Reversed", "1");
    else if (a == "--ms") sets.emplace_back("Milliseconds", next()), msGiven = true;
    else if (a == "--fps") fps = std::atof(next().c_str());
    else if (a == "--passes") ParseInt(next(), passes);
    else if (a == "--depth") ParseInt(next(), depth);
    else if (a == "--set") {
      const std::string kv = next();
      const size_t eq = kv.find('=');
      if (eq == std::string::npos) {
        std::fprintf(stderr, "render-transition: --set wants OPTION=VALUE\n");
        return 2;
      }
      sets.emplace_back(kv.substr(0, eq), kv.substr(eq + 1));
    } else if (a == "-o") outDir = next();
    else files.push_back(a);
  }
  const TEClassInfo *info = FindEffectClass(cls);
  // Besides a known class, exactly two pictures and an output folder are required.
  if (!info || files.size() != 2 || outDir.empty()) {
    if (!cls.empty() && !info) std::fprintf(stderr, "render-transition: no effect class '%s'\n", cls.c_str());
    std::fprintf(stderr, "%s", kUsage);
    return 2;
  }
  const Bitmap from = ToBitmap(QImage(QString::fromStdString(files[0])));
  const Bitmap incoming = ToBitmap(QImage(QString::fromStdString(files[1])));
  if (from.isNull() || incoming.isNull()) {
    std::fprintf(stderr, "render-transition: cannot read the pictures\n");
    return 1;
  }
  auto effect = info->make(&incoming);
  // Defaults to one second unless --ms was given; a --set Milliseconds=... still wins because the
  // sets are applied afterwards.
  if (!msGiven) effect->Milliseconds = 1000;
  for (auto &[name, value] : sets) {
    const TEOptionInfo *o = info->Option(name);
    int v = 0;
    // Direction takes a name through ParseDirection, and every other option takes an integer. An
    // unknown name, a non-integer, or an option the class lacks ends the run with 2.
    if (name == "Direction") {
      auto d = ParseDirection(value);
      if (d) v = *d;
      else o = nullptr;
    } else if (!ParseInt(value, v)) {
      o = nullptr;
    }
    if (!o) {
      std::fprintf(stderr, "render-transition: %s has no option %s=%s\n", info->name.c_str(), name.c_str(),
                   value.c_str());
      return 2;
    }
    o->set(*effect, v);
  }
  const PixelFormat formats[] = {PixelFormat::pf8bit, PixelFormat::pf15bit, PixelFormat::pf16bit,
                                 PixelFormat::pf24bit, PixelFormat::pf32bit};
  const int depths[] = {8, 15, 16, 24, 32};
  // Depths and formats are paired by position, so depth 24 selects pf24bit; a depth not in the
  // table leaves the effect's display as it is.
  for (int k = 0; k < 5; ++k)
    if (depths[k] == depth) effect->SetDisplay({formats[k], true});
  // Any other pass count keeps the effect's own setting.
  if (passes == 2) effect->PassSetting = teTwoPasses;

  // The new picture of the area: a pan shows the part of its larger
  // picture the run ends on; every other effect the picture itself.
  Bitmap to = incoming;
  if (to.size() != from.size()) {
    QRect part(QPoint(0, 0), from.size());
    if (dynamic_cast<TPanTransition *>(effect.get())) {
      const TTEEffectDirection d = effect->EffectiveDirection();
      // With a 640x480 from and a 640x960 incoming, an upward pan takes rows 480..959; right and
      // down keep the top-left, and any other direction takes the right-hand end.
      if (d == tedUp) part.moveTop(incoming.height() - from.height());
      else if (d != tedRight && d != tedDown) part.moveLeft(incoming.width() - from.width());
    }
    to = incoming.copy(part);
  }

  // Creates the output folder and its parents; a failure here shows up later as failed frame
  // writes.
  QDir().mkpath(QString::fromStdString(outDir));
  int written = 0;
  bool failed = false;
  Bitmap lastWritten, last;
  // Frames are numbered from 0 in write order; a failed save only sets failed, so the remaining
  // frames are still written.
  auto write = [&](const Bitmap &f) {
    const QString name = QString::fromStdString(outDir) + QString::asprintf("/frame-%05d.png", written++);
    if (!f.save(name, "PNG")) failed = true;
    lastWritten = f;
  };
  try {
    // The frame callback's second argument is unused.
    RenderOffscreen(*effect, from, to, fps, [&](const Bitmap &f, void *) { write(f); }, &last);
  } catch (const std::exception &e) {
    std::fprintf(stderr, "render-transition: %s\n", e.what());
    return 1;
  }
  // The files end on what a screen shows when the run ends (a pan hands its
  // final picture to nobody).
  if (!last.isNull() && last != lastWritten) write(last);
  if (failed) {
    std::fprintf(stderr, "render-transition: cannot write frames into %s\n", outDir.c_str());
    return 1;
  }
  // Prints the number of frames written, including any appended final one.
  std::printf("%d\n", written);
  return 0;
}

}  // namespace vistrola::tool
