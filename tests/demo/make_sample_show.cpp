// Writes the sample show the demo packages into the player: a handful of
// generated pictures and a show file that exercises the main features.
// Usage: make-sample-show OUTDIR
#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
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

  SlideDesc s1 = slide(pictures[0], 160, 90, 1600, 900, 0, 2000, 4000);
  s1.captions.push_back(Caption("Welcome to vistrola¶a slide show that plays as a screen saver",
                                900, 200, 900, 24, 0x000000, false));
  s1.captions.back().alignment = 1;
  show.slides.push_back(s1);

  SlideDesc s2 = slide(pictures[1], 320, 180, 1280, 720, 151, 1500, 3000);  // wipe
  s2.transition.direction = 1;  // to the right
  s2.transition.bandWidth = 120;
  s2.captions.push_back(Caption("Slide «s»: «f».«e»", 940, 40, 500, 20, 0xFFFFFF, true));
  show.slides.push_back(s2);

  SlideDesc s3 = slide(pictures[2], 360, 120, 1200, 840, 60, 2000, 3000);  // fuse
  s3.borderWidth = 10;
  s3.borderColor = 0xFFFFFF;
  show.slides.push_back(s3);

  SlideDesc s4 = slide(pictures[3], 0, 0, 4200, 1080, 166, 8000, 1000);  // pan across
  s4.transition.direction = 2;  // right to left
  show.slides.push_back(s4);

  SlideDesc s5 = slide(pictures[4], 600, 0, 720, 1080, 30, 1800, 3000);  // circle
  s5.background.brushStyle = 6;  // cross hatch
  s5.background.color = 0x704030;
  s5.captions.push_back(Caption("Today is «dddd, d mmmm yyyy»", 980, 1300, 560, 18, 0x000000, false));
  show.slides.push_back(s5);

  SlideDesc s6 = slide(pictures[4], 600, 0, 720, 1080, 170, 2500, 3000);  // zoom into a window
  s6.spacer = 1;  // a zoom onto the previous picture, no picture of its own
  s6.name.clear();
  s6.folder.clear();
  s6.thumbnail.clear();
  s6.zoomTarget = Tw(180);
  s6.zoomPoint = {Tw(270), TwY(260)};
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
