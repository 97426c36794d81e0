// Writes the sample show the demo packages into the player: a handful of
// generated pictures, sounds made with espeak-ng (speech) and FFmpeg's
// synthesis sources (music), and a show file that exercises the main
// features. Everything is made here; nothing comes with a licence of its own.
// Usage: make-sample-show OUTDIR
#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QRadialGradient>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <filesystem>

#include "platform/paths.h"
#include "support/show_writer.h"

using namespace vistrola::test;

namespace {

constexpr int kTwipsPerPixel = 15;  // at 96 dpi
int32_t Tw(int px) { return px * kTwipsPerPixel; }
int32_t TwY(int px) { return -px * kTwipsPerPixel; }  // the y axis points up in twips

QImage Sunrise(int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  QPainter p(&img);
  QLinearGradient sky(0, 0, 0, h);
  sky.setColorAt(0, QColor(20, 24, 80));
  sky.setColorAt(0.6, QColor(240, 120, 60));
  sky.setColorAt(1, QColor(255, 220, 120));
  p.fillRect(img.rect(), sky);
  QRadialGradient sun(w * 0.5, h * 0.72, h * 0.25);
  sun.setColorAt(0, QColor(255, 250, 210));
  sun.setColorAt(1, QColor(255, 200, 80, 0));
  p.setBrush(sun);
  p.setPen(Qt::NoPen);
  p.drawEllipse(QPointF(w * 0.5, h * 0.72), h * 0.25, h * 0.25);
  p.fillRect(0, int(h * 0.8), w, h, QColor(30, 40, 60));
  return img;
}

QImage Waves(int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y) {
    QRgb *line = reinterpret_cast<QRgb *>(img.scanLine(y));
    for (int x = 0; x < w; ++x) {
      double v = std::sin(x * 0.02 + std::sin(y * 0.015) * 3) * 0.5 + 0.5;
      line[x] = qRgb(int(20 + 40 * v), int(90 + 100 * v), int(160 + 90 * v));
    }
  }
  return img;
}

QImage Checks(int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  QPainter p(&img);
  const QColor colours[] = {QColor(230, 57, 70), QColor(241, 250, 238), QColor(168, 218, 220),
                            QColor(69, 123, 157), QColor(29, 53, 87)};
  int cell = 60;
  for (int y = 0; y < h; y += cell)
    for (int x = 0; x < w; x += cell) p.fillRect(x, y, cell, cell, colours[(x / cell * 3 + y / cell) % 5]);
  return img;
}

QImage Panorama(int w, int h) {
  QImage img = Sunrise(w, h);
  QPainter p(&img);
  p.setPen(Qt::NoPen);
  for (int i = 0; i < 14; ++i) {
    int x = i * w / 14, peak = int(h * (0.35 + 0.25 * ((i * 37) % 10) / 10.0));
    QPolygon mountain({QPoint(x - w / 10, int(h * 0.8)), QPoint(x + w / 28, peak),
                       QPoint(x + w / 7, int(h * 0.8))});
    p.setBrush(QColor(40 + i * 5, 50 + i * 4, 70 + i * 3));
    p.drawPolygon(mountain);
  }
  return img;
}

QImage Tower(int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  QPainter p(&img);
  QLinearGradient sky(0, 0, 0, h);
  sky.setColorAt(0, QColor(120, 180, 240));
  sky.setColorAt(1, QColor(230, 240, 250));
  p.fillRect(img.rect(), sky);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(90, 90, 100));
  p.drawRect(w * 2 / 5, h / 5, w / 5, h);
  p.setBrush(QColor(250, 210, 80));
  for (int y = h / 4; y < h; y += h / 12) p.drawRect(w * 2 / 5 + w / 20, y, w / 10, h / 40);
  return img;
}

bool Save(const QImage &img, const std::string &path, const char *format) {
  return img.save(QString::fromStdString(path), format, 90);
}

std::vector<uint8_t> Thumbnail(const QImage &img, int side) {
  QImage t = img.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                 .convertToFormat(QImage::Format_RGB888);
  QByteArray bytes;
  QBuffer buf(&bytes);
  buf.open(QIODevice::WriteOnly);
  t.save(&buf, "BMP");
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

CaptionDesc Caption(const std::string &text, int top, int left, int width, int size,
                    uint32_t color, bool transparent) {
  CaptionDesc c;
  c.lines = {vistrola::Utf8ToAnsi(text)};  // the show stores Windows-1252
  c.top = TwY(top);
  c.left = Tw(left);
  c.width = Tw(width);
  c.fontName = "DejaVu Serif";
  c.fontSize = size;
  c.fontColor = color;
  c.transparent = transparent ? 1 : 0;
  c.borderWidth = transparent ? 3 : 2;
  c.borderColor = 0x202020;
  c.backColor = 0xF0F0F0;
  return c;
}

// Runs a tool that makes a sound file; false (with the reason on stderr) when
// it is missing or fails.
bool Make(const char *tool, const QStringList &args) {
  const QString exe = QStandardPaths::findExecutable(tool);
  if (exe.isEmpty()) {
    std::fprintf(stderr, "make-sample-show: %s is needed for the sample sounds (scripts/setup.sh installs it)\n", tool);
    return false;
  }
  QProcess p;
  p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  p.start(exe, args);
  if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
    std::fprintf(stderr, "make-sample-show: %s failed\n", tool);
    return false;
  }
  return true;
}

// The show's three sounds:
//  music.mp3      an 8 s loop of two soft chords, the bed under several slides;
//  welcome.wav    a spoken sentence, stored scrambled (the marker, then the file);
//  countdown.ogg  ticks and then a bell 2.5 s in, the point a sync slide moves on at.
bool MakeSounds(const std::string &dir) {
  const QString d = QString::fromStdString(dir);
  // Each chord swells and fades within its 4 s, so the loop has no seam.
  const QString chords =
      "(lt(mod(t,8),4)*(sin(2*PI*261.63*t)+sin(2*PI*329.63*t)+sin(2*PI*392*t)+0.8*sin(2*PI*130.81*t))"
      "+gte(mod(t,8),4)*(sin(2*PI*220*t)+sin(2*PI*261.63*t)+sin(2*PI*329.63*t)+0.8*sin(2*PI*110*t)))"
      "*0.06*(1-cos(2*PI*mod(t,4)/4))";
  QString right = chords;
  right.replace("*t)", "*1.003*t)");  // a touch of width
  // Commas inside a filter's arguments are escaped in a filter graph.
  auto source = [](QString expr, const char *rest) { return "aevalsrc=" + expr.replace(",", "\\,") + rest; };
  if (!Make("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", source(chords + "|" + right, ":s=44100:d=8"),
                       "-c:a", "libmp3lame", "-b:a", "160k", d + "music.mp3"}))
    return false;
  if (!Make("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i",
                       source("0.45*sin(2*PI*880*t)*exp(-30*mod(t,0.5))*lt(t,2.5)"
                              "+0.6*sin(2*PI*1318.5*t)*exp(-1.5*(t-2.5))*gte(t,2.5)",
                              ":s=44100:d=4.5"),
                       "-ac", "2", "-c:a", "libvorbis", d + "countdown.ogg"}))
    return false;
  const QString plain = d + "welcome-plain.wav";
  if (!Make("espeak-ng", {"-v", "en", "-s", "150", "-w", plain,
                          "This slide waits until I have finished speaking. One second later, the show goes on."}))
    return false;
  QFile in(plain), out(d + "welcome.wav");
  if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly)) return false;
  out.write("MXAP Ciskhsywv", 14);
  out.write(in.readAll());
  in.close();
  QFile::remove(plain);
  return true;
}

SoundDesc Sound(const char *name, uint16_t volume) {
  SoundDesc s;
  s.play = 1;
  s.fileName = std::string("C:\\Users\\Author\\Music\\") + name;
  s.volume = volume;
  return s;
}

// A record that plays nothing of its own but sets how the sound that goes on
// from an earlier slide loops and how loud it is.
SoundDesc Continue(uint16_t volume, bool loop) {
  SoundDesc s;
  s.volume = volume;
  s.loop = loop ? 1 : 0;
  return s;
}

}  // namespace

// Benchmark show: slides pic01.jpg .. picNN.jpg (already in dir) filling a
// 1920 x 1080 screen; the first appears at once, the second by a 2 s blend.
int WriteBenchShow(const std::string &dir, int count) {
  ShowDesc show;
  show.packaged = 1;
  show.signature = "Vistrola 8.0";  // pixels
  for (int i = 1; i <= count; ++i) {
    SlideDesc s;
    char name[32];
    std::snprintf(name, sizeof name, "pic%02d.jpg", i);
    s.name = name;
    s.pictureWidth = 1920, s.pictureHeight = 1080;
    s.transition.number = i == 1 ? 55 : 0;
    s.transition.milliseconds = 2000;
    s.additionalTime = 3000;
    show.slides.push_back(s);
  }
  return WriteShowFile(dir + "VSTRFSS.bld", show) ? 0 : 1;
}

int main(int argc, char **argv) {
  if (argc == 4 && std::string(argv[1]) == "--bench") {
    std::string dir = argv[2];
    if (dir.back() != '/') dir += '/';
    return WriteBenchShow(dir, std::atoi(argv[3]));
  }
  if (argc != 2) {
    std::fprintf(stderr, "usage: make-sample-show OUTDIR | --bench DIR COUNT\n");
    return 1;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  namespace fs = std::filesystem;
  std::string dir = argv[1];
  if (dir.back() != '/') dir += '/';
  fs::create_directories(dir);

  struct Picture {
    const char *name;
    const char *format;
    QImage image;
  } pictures[] = {
      {"Sunrise.jpg", "JPEG", Sunrise(1600, 900)}, {"Waves.png", "PNG", Waves(1280, 720)},
      {"Checks.bmp", "BMP", Checks(1200, 840)},    {"Panorama.jpg", "JPEG", Panorama(4200, 1080)},
      {"Tower.jpg", "JPEG", Tower(720, 1080)},
  };
  for (const Picture &p : pictures)
    if (!Save(p.image, dir + p.name, p.format)) {
      std::fprintf(stderr, "make-sample-show: cannot write %s%s\n", dir.c_str(), p.name);
      return 1;
    }
  if (!MakeSounds(dir)) return 1;
  // The captions' face travels with the show when the system has it.
  for (const char *font : {"/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf"})
    if (fs::exists(font)) fs::copy_file(font, dir + "DejaVuSerif.ttf", fs::copy_options::overwrite_existing);

  ShowDesc show;
  show.packaged = 1;  // pictures are found beside the show, whatever folder was stored
  show.styleSheet.transition.number = 0;
  show.styleSheet.transition.milliseconds = 1500;
  show.styleSheet.showCaptions[0] = Caption("vistrola sample show", 0, 0, 600, 14, 0xFFFFFF, true);
  show.styleSheet.showCaptions[0].horzPlacement = 1;
  show.styleSheet.showCaptions[0].vertPlacement = 2;
  show.styleSheet.showCaptions[0].singleLine = 1;

  auto slide = [&](const Picture &p, int left, int top, int width, int height, int transition,
                   int ms, int showFor) {
    SlideDesc s;
    s.folder = "C:\\Users\\Author\\Pictures\\Sample\\";
    s.name = p.name;
    s.pictureLeft = Tw(left);
    s.pictureTop = TwY(top);
    s.pictureWidth = Tw(width);
    s.pictureHeight = TwY(height);
    s.transition.number = uint8_t(transition);
    s.transition.milliseconds = ms;
    s.duration = 1;
    s.additionalTime = showFor;
    s.background.color = 0x201810;
    s.background.brushStyle = 0;
    s.thumbnail = Thumbnail(p.image, show.thumbnailSize);
    return s;
  };

  // Sounds: the music bed fades in under the first slide and loops on, the
  // second slide speaks over it (quieter) and waits for the end of the
  // speech, a later slide moves on at a sync point of its own sound, and the
  // zoom fades the music out.
  SlideDesc s1 = slide(pictures[0], 160, 90, 1600, 900, 0, 2000, 4000);
  s1.captions.push_back(Caption("Welcome to vistrola¶a slide show that plays as a screen saver",
                                900, 200, 900, 24, 0x000000, false));
  s1.captions.back().alignment = 1;
  s1.backSound = Sound("music.mp3", 200);
  s1.backSound.loop = 1;
  s1.backSound.fadeOption = 1;  // up from 4
  s1.backSound.fadeTime = 3000;
  show.slides.push_back(s1);

  SlideDesc s2 = slide(pictures[1], 320, 180, 1280, 720, 151, 1500, 1000);  // wipe
  s2.transition.direction = 1;  // to the right
  s2.transition.bandWidth = 120;
  s2.captions.push_back(Caption("Slide «s»: «f».«e»¶waits for its spoken sound", 940, 40, 500, 20, 0xFFFFFF, true));
  s2.duration = 2;  // until the fore sound ends, then Additional_Time
  s2.foreSound = Sound("welcome.wav", 255);
  s2.backSound = Continue(90, true);
  show.slides.push_back(s2);

  SlideDesc s3 = slide(pictures[2], 360, 120, 1200, 840, 60, 2000, 3000);  // fuse
  s3.borderWidth = 10;
  s3.borderColor = 0xFFFFFF;
  s3.backSound = Continue(200, true);
  s3.backSound.fadeOption = 1;
  s3.backSound.fadeTime = 1500;
  show.slides.push_back(s3);

  SlideDesc s4 = slide(pictures[3], 0, 0, 4200, 1080, 166, 8000, 1000);  // pan across
  s4.transition.direction = 2;  // right to left
  s4.backSound = Continue(200, true);
  show.slides.push_back(s4);

  SlideDesc s5 = slide(pictures[4], 600, 0, 720, 1080, 30, 1800, 2500);  // circle
  s5.background.brushStyle = 6;  // cross hatch
  s5.background.color = 0x704030;
  s5.captions.push_back(Caption("Today is «dddd, d mmmm yyyy»¶on to the next slide at the bell", 980, 1300, 560, 18,
                                0x000000, false));
  s5.duration = 4;  // until the fore sound reaches Additional_Time
  s5.foreSound = Sound("countdown.ogg", 230);
  s5.backSound = Continue(140, true);
  show.slides.push_back(s5);

  SlideDesc s6 = slide(pictures[4], 600, 0, 720, 1080, 170, 2500, 3000);  // zoom into a window
  s6.spacer = 1;  // a zoom onto the previous picture, no picture of its own
  s6.name.clear();
  s6.folder.clear();
  s6.thumbnail.clear();
  s6.zoomTarget = Tw(180);
  s6.zoomPoint = {Tw(270), TwY(260)};
  s6.backSound = Continue(0, false);
  s6.backSound.fadeOption = 2;  // down to 0: the music ends
  s6.backSound.fadeTime = 3000;
  show.slides.push_back(s6);

  SlideDesc s7 = slide(pictures[0], 160, 90, 1600, 900, 255, 2000, 3000);  // random
  s7.rotation = 2;  // upside down, as a last surprise
  show.slides.push_back(s7);

  if (!WriteShowFile(dir + "VSTRFSS.bld", show)) {
    std::fprintf(stderr, "make-sample-show: cannot write %sVSTRFSS.bld\n", dir.c_str());
    return 1;
  }
  std::printf("%s\n", dir.c_str());
  return 0;
}
