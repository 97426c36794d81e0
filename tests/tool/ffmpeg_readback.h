#pragma once
// Reading a written video back with the ffmpeg and ffprobe programs: what
// ordinary players would see, not what our own code thinks it wrote.
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace vistrola::test {

inline bool HaveFfmpegPrograms() {
  return !QStandardPaths::findExecutable("ffmpeg").isEmpty() && !QStandardPaths::findExecutable("ffprobe").isEmpty();
}

// Standard output of a program; empty on failure or after two minutes.
inline QByteArray RunForOutput(const QString &program, const QStringList &args, QString *errors = nullptr) {
  QProcess p;
  p.start(program, args);
  if (!p.waitForFinished(120000)) {
    p.kill();
    p.waitForFinished(5000);
    return {};
  }
  if (errors) *errors = QString::fromUtf8(p.readAllStandardError());
  return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 ? p.readAllStandardOutput() : QByteArray();
}

struct ProbedStream {
  std::string type, codec;
  int width = 0, height = 0, sampleRate = 0;
  int64_t frames = 0;  // counted by decoding
  double duration = 0;
  double start = 0;  // seconds; a container may delay the video behind sound's encoder delay
};

struct ProbedFile {
  bool ok = false;
  std::string format;  // ffprobe's format_name
  double duration = 0;
  std::vector<ProbedStream> streams;

  const ProbedStream *Stream(const std::string &type) const {
    for (const ProbedStream &s : streams)
      if (s.type == type) return &s;
    return nullptr;
  }
};

inline ProbedFile Probe(const QString &path) {
  ProbedFile out;
  const QByteArray json =
      RunForOutput("ffprobe", {"-v", "error", "-count_frames", "-show_entries",
                               "format=duration,format_name:stream=codec_type,codec_name,width,height,sample_rate,"
                               "nb_read_frames,duration,start_time",
                               "-of", "json", path});
  const QJsonObject root = QJsonDocument::fromJson(json).object();
  if (root.isEmpty()) return out;
  out.ok = true;
  out.format = root["format"].toObject()["format_name"].toString().toStdString();
  out.duration = root["format"].toObject()["duration"].toString().toDouble();
  for (const QJsonValue &v : root["streams"].toArray()) {
    const QJsonObject s = v.toObject();
    ProbedStream ps;
    ps.type = s["codec_type"].toString().toStdString();
    ps.codec = s["codec_name"].toString().toStdString();
    ps.width = s["width"].toInt();
    ps.height = s["height"].toInt();
    ps.sampleRate = s["sample_rate"].toString().toInt();
    ps.frames = s["nb_read_frames"].toString().toLongLong();
    ps.duration = s["duration"].toString().toDouble();
    ps.start = s["start_time"].toString().toDouble();
    out.streams.push_back(ps);
  }
  return out;
}

// Every picture of the file's video, as 24-bit RGB.
inline std::vector<QImage> DecodePictures(const QString &path, int width, int height) {
  const QByteArray raw =
      RunForOutput("ffmpeg", {"-v", "error", "-i", path, "-map", "0:v:0", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
  std::vector<QImage> frames;
  const qsizetype size = qsizetype(width) * height * 3;
  for (qsizetype at = 0; size > 0 && at + size <= raw.size(); at += size) {
    QImage frame(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y)
      std::memcpy(frame.scanLine(y), raw.constData() + at + qsizetype(y) * width * 3, size_t(width) * 3);
    frames.push_back(frame);
  }
  return frames;
}

// The left channel of the file's sound at `rate`.
inline std::vector<float> DecodeLeftChannel(const QString &path, int rate) {
  const QByteArray raw = RunForOutput("ffmpeg", {"-v", "error", "-i", path, "-map", "0:a:0", "-ac", "2", "-ar",
                                                 QString::number(rate), "-f", "f32le", "-"});
  std::vector<float> left(size_t(raw.size()) / 8);
  for (size_t i = 0; i < left.size(); ++i) std::memcpy(&left[i], raw.constData() + i * 8, 4);
  return left;
}

// Peak signal-to-noise ratio of b against a over the three colour channels.
inline double Psnr(const QImage &a, const QImage &b) {
  if (a.size() != b.size() || a.isNull()) return 0;
  const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
  double sum = 0;
  for (int row = 0; row < x.height(); ++row) {
    const auto *p = reinterpret_cast<const QRgb *>(x.constScanLine(row));
    const auto *q = reinterpret_cast<const QRgb *>(y.constScanLine(row));
    for (int col = 0; col < x.width(); ++col) {
      const double dr = qRed(p[col]) - qRed(q[col]), dg = qGreen(p[col]) - qGreen(q[col]),
                   db = qBlue(p[col]) - qBlue(q[col]);
      sum += dr * dr + dg * dg + db * db;
    }
  }
  const double mse = sum / (3.0 * x.width() * x.height());
  return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// Root mean square of samples [from, to).
inline double Rms(const std::vector<float> &s, size_t from, size_t to) {
  to = std::min(to, s.size());
  if (from >= to) return 0;
  double sum = 0;
  for (size_t i = from; i < to; ++i) sum += double(s[i]) * s[i];
  return std::sqrt(sum / double(to - from));
}

// First sample whose magnitude exceeds `level` at or after `from`; -1 if none.
inline int64_t FirstAbove(const std::vector<float> &s, float level, size_t from = 0) {
  for (size_t i = from; i < s.size(); ++i)
    if (std::fabs(s[i]) > level) return int64_t(i);
  return -1;
}

}  // namespace vistrola::test
