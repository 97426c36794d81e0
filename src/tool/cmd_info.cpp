// vistrola-tool info: a show file as the player reads it, printed as JSON.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

#include "platform/messages.h"
#include "platform/paths.h"
#include "show/show_stream.h"
#include "show/slide_show.h"
#include "tool/commands.h"

namespace vistrola::tool {

namespace {

// Minimal JSON emitter that keeps keys in the order they are written.
class Json {
 public:
  // The text built so far; ShowToJson returns it once the outer object is closed.
  std::string out;

  // Opens an object or array and marks it fresh. Its first member then gets no comma, and an empty
  // container closes on the same line, so Begin('{') followed by End('}') gives "{}".
  void Begin(char c) {
    Separate();
    out += c;
    fresh_ = true;
    ++depth_;
  }
  // depth_ drops before the newline, so the bracket lines up with its opener. At depth 1 the
  // members sit two spaces in and the '}' sits at column 0.
  void End(char c) {
    --depth_;
    if (!fresh_) Newline();
    out += c;
    fresh_ = false;
  }
  // Sets keyed_ so that the next value skips the comma and newline and stays on the key's line.
  // Each Key must be followed by exactly one value or one Begin.
  void Key(const char *k) {
    Separate();
    AppendString(k);
    out += ": ";
    keyed_ = true;
  }
  void Int(int64_t v) {
    Separate();
    out += std::to_string(v);
  }
  void Bool(bool v) {
    Separate();
    out += v ? "true" : "false";
  }
  // to_chars writes the shortest form that reads back to the same double, so 0.5 becomes "0.5".
  void Double(double v) {
    Separate();
    if (!std::isfinite(v)) {
      out += "null";  // JSON has no NaN or infinity
      return;
    }
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
  }
  // Model strings are Windows-1252.
  void Str(const std::string &ansi) {
    // The string is converted to UTF-8 first, because JSON text is Unicode.
    Separate();
    AppendString(AnsiToUtf8(ansi));
  }
  // Scalars of an array on one line.
  template <typename T>
  void IntArray(const T &values) {
    // A single Separate covers the whole array. The elements are cast to int64_t and joined by ",
    // " with no newlines, so {1, 2} becomes "[1, 2]".
    Separate();
    out += '[';
    bool first = true;
    for (auto v : values) {
      if (!first) out += ", ";
      first = false;
      out += std::to_string(int64_t(v));
    }
    out += ']';
  }

 private:
  // Decides what goes before a value. Right after a key nothing is added, and at the top level
  // nothing either. Otherwise a comma is added unless this is the container's first member, then a
  // newline and indent. The second member at depth 1 gets ",\n  ".
  void Separate() {
    if (keyed_) {
      keyed_ = false;
      return;
    }
    if (depth_ == 0) return;
    if (!fresh_) out += ',';
    fresh_ = false;
    Newline();
  }
  void Newline() {
    out += '\n';
    out.append(size_t(depth_) * 2, ' ');
  }
  void AppendString(const std::string &s) {
    out += '"';
    for (unsigned char c : s) {
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
          if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
          } else {
            out += char(c);
          }
      }
    }
    out += '"';
  }
  // The nesting level; each level indents by two spaces.
  int depth_ = 0;
  // True while the open container has no member yet.
  bool fresh_ = true;
  // True between a Key and its value.
  bool keyed_ = false;
};

// Each Put function writes one object in a fixed key order. The comma operator pairs each key with
// its value on one line.
void PutBackground(Json &j, const TBackground &b) {
  j.Begin('{');
  j.Key("Color"), j.Int(b.Color);
  j.Key("Brush_Style"), j.Int(b.Brush_Style);
  j.Key("Texture"), j.Str(b.Texture);
  j.Key("Use_Texture"), j.Bool(b.Use_Texture);
  j.Key("Texture_Tiled"), j.Bool(b.Texture_Tiled);
  j.End('}');
}

void PutTransition(Json &j, const TTransition &t) {
  j.Begin('{');
  j.Key("TransitionNumber"), j.Int(t.TransitionNumber);
  j.Key("Milliseconds"), j.Int(t.Milliseconds);
  j.Key("Pass2DistributedTime"), j.Bool(t.Pass2DistributedTime);
  j.Key("Pass2Reversed"), j.Bool(t.Pass2Reversed);
  j.Key("Pass2SolidColor"), j.Int(t.Pass2SolidColor);
  j.Key("Pass2UseSolidColor"), j.Bool(t.Pass2UseSolidColor);
  j.Key("PassSetting"), j.Int(t.PassSetting);
  j.Key("BlockHeight"), j.Int(t.BlockHeight);
  j.Key("BlockWidth"), j.Int(t.BlockWidth);
  j.Key("Puzzle"), j.Bool(t.Puzzle);
  j.Key("Reversed"), j.Bool(t.Reversed);
  j.Key("Direction"), j.Int(t.Direction);
  j.Key("ElasticDst"), j.Bool(t.ElasticDst);
  j.Key("ElasticSrc"), j.Bool(t.ElasticSrc);
  j.Key("BandWidth"), j.Int(t.BandWidth);
  j.Key("Dual"), j.Bool(t.Dual);
  j.Key("Smoothing"), j.Int(t.Smoothing);
  j.Key("Unroll"), j.Bool(t.Unroll);
  j.Key("ThreeD"), j.Bool(t.ThreeD);
  j.Key("SlideOut"), j.Bool(t.SlideOut);
  // The enum value is written as its integer.
  j.Key("TransitionType"), j.Int(int(t.TransitionType()));
  j.End('}');
}

void PutCaption(Json &j, const TSlideCaption &c) {
  j.Begin('{');
  j.Key("Top"), j.Int(c.Top);
  j.Key("Left"), j.Int(c.Left);
  j.Key("Width"), j.Int(c.Width);
  j.Key("FontName"), j.Str(c.FontName);
  j.Key("FontSize"), j.Int(c.FontSize);
  j.Key("FontColor"), j.Int(c.FontColor);
  j.Key("FontStyle"), j.Int(c.FontStyle);
  j.Key("BackColor"), j.Int(c.BackColor);
  j.Key("Transparent"), j.Bool(c.Transparent);
  j.Key("CaptionBorderWidth"), j.Int(c.CaptionBorderWidth);
  j.Key("CaptionBorderColor"), j.Int(c.CaptionBorderColor);
  // Begin after Key keeps the bracket on the key's line, and each caption line becomes one string
  // element.
  j.Key("Lines"), j.Begin('[');
  for (const std::string &l : c.Lines) j.Str(l);
  j.End(']');
  j.Key("Alignment"), j.Int(c.Alignment);
  j.Key("HorzPlacement"), j.Int(c.HorzPlacement);
  j.Key("VertPlacement"), j.Int(c.VertPlacement);
  j.Key("FontFlags"), j.Int(c.FontFlags);
  j.Key("CaptionOptions"), j.Int(c.CaptionOptions);
  j.Key("Visible"), j.Bool(c.Visible);
  j.Key("SingleLine"), j.Bool(c.SingleLine);
  j.Key("ZoomToCaption"), j.Bool(c.ZoomToCaption);
  j.End('}');
}

void PutSound(Json &j, const TSlideSound &s) {
  j.Begin('{');
  j.Key("Kind"), j.Int(s.Kind);
  j.Key("Play_Sound"), j.Bool(s.Play_Sound);
  j.Key("FileName"), j.Str(s.FileName);
  j.Key("FadeOption"), j.Int(s.FadeOption);
  j.Key("FadeTime"), j.Int(s.FadeTime);
  j.Key("Volume"), j.Int(s.Volume);
  j.Key("Loop"), j.Bool(s.Loop);
  j.Key("StartPoint"), j.Int(s.StartPoint);
  j.Key("StopPoint"), j.Int(s.StopPoint);
  j.End('}');
}

void PutSchedule(Json &j, const TSchedule &s) {
  j.Begin('{');
  // The keys say Date while the fields are moments. They are written as doubles, and a value that
  // is not finite becomes null.
  j.Key("StartDate"), j.Double(s.StartMoment);
  j.Key("EndDate"), j.Double(s.EndMoment);
  j.Key("DlyStartTime"), j.Double(s.DlyStartTime);
  j.Key("DlyEndTime"), j.Double(s.DlyEndTime);
  j.Key("DayMask"), j.Int(s.DayMask);
  j.End('}');
}

void PutStyleSheet(Json &j, const TStyleSheet &s) {
  j.Begin('{');
  j.Key("Background"), PutBackground(j, s.Background);
  j.Key("Transition"), PutTransition(j, s.Transition);
  j.Key("DefaultCaption"), PutCaption(j, s.DefaultCaption);
  j.Key("DefaultDuration"), j.Int(s.DefaultDuration);
  j.Key("DefaultAdditionalTime"), j.Int(s.DefaultAdditionalTime);
  j.Key("ShowCaption1"), PutCaption(j, s.ShowCaption1);
  j.Key("ShowCaption2"), PutCaption(j, s.ShowCaption2);
  j.Key("ShowCaption3"), PutCaption(j, s.ShowCaption3);
  j.Key("RandomTransitions"), j.IntArray(s.RandomTransitions);
  j.Key("DefaultBorderWidth"), j.Int(s.DefaultBorderWidth);
  j.Key("DefaultBorderColor"), j.Int(s.DefaultBorderColor);
  j.End('}');
}

void PutSlide(Json &j, const TSlide &s) {
  j.Begin('{');
  j.Key("FileName"), j.Str(s.FileName);
  // Derived values are printed next to the stored fields.
  j.Key("FilePathPart"), j.Str(s.FilePathPart());
  j.Key("FileNamePart"), j.Str(s.FileNamePart());
  j.Key("Center"), j.Bool(s.Center);
  j.Key("Animate"), j.Bool(s.Animate);
  j.Key("Overlay"), j.Bool(s.Overlay);
  j.Key("Spacer"), j.Bool(s.Spacer);
  j.Key("ZoomToPicture"), j.Bool(s.ZoomToPicture);
  j.Key("Displayable"), j.Bool(s.Displayable());
  j.Key("Duration"), j.Int(s.Duration);
  j.Key("Additional_Time"), j.Int(s.Additional_Time);
  j.Key("Rotation"), j.Int(s.Rotation);
  j.Key("Style_Sheet_Options"), j.Int(s.Style_Sheet_Options);
  j.Key("PictureLeft"), j.Int(s.PictureLeft);
  j.Key("PictureTop"), j.Int(s.PictureTop);
  j.Key("PictureWidth"), j.Int(s.PictureWidth);
  j.Key("PictureHeight"), j.Int(s.PictureHeight);
  j.Key("Captions"), j.Begin('[');
  for (const TSlideCaption &c : s.Captions) PutCaption(j, c);
  j.End(']');
  j.Key("Background"), PutBackground(j, s.Background);
  j.Key("Transition"), PutTransition(j, s.Transition);
  j.Key("ForeSound"), PutSound(j, s.ForeSound);
  j.Key("BackSound"), PutSound(j, s.BackSound);
  j.Key("Schedule"), PutSchedule(j, s.Schedule);
  j.Key("ThumbnailIndex"), j.Int(s.ThumbnailIndex);
  const IntRect &c = s.CropRect, &z = s.ZoomRect;
  // Rectangles are written as [Left, Top, Right, Bottom].
  j.Key("CropRect"), j.IntArray(std::initializer_list<int32_t>{c.Left, c.Top, c.Right, c.Bottom});
  j.Key("ZoomRect"), j.IntArray(std::initializer_list<int32_t>{z.Left, z.Top, z.Right, z.Bottom});
  j.Key("BorderWidth"), j.Int(s.BorderWidth);
  j.Key("BorderColor"), j.Int(s.BorderColor);
  j.Key("ZoomTarget"), j.Int(s.ZoomTarget);
  j.Key("ZoomPoint"), j.IntArray(std::initializer_list<int32_t>{s.ZoomPoint.x, s.ZoomPoint.y});
  j.End('}');
}

// Accepts only a number that fills the whole string; the range checks are left to the callers.
bool ParseInt(const std::string &s, int &out) {
  auto r = std::from_chars(s.data(), s.data() + s.size(), out);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// Always returns 1 after printing the reason and a one-line usage.
int UsageError(const char *why) {
  std::fprintf(stderr, "vistrola-tool info: %s\nusage: info SHOWFILE [--screen WxH] [--dpi N]\n", why);
  return 1;
}

std::string ShowToJson(const TSlideShow &show) {
  Json j;
  j.Begin('{');
  j.Key("Signature"), j.Str(show.Signature);
  j.Key("Features"), j.Int(show.Features);
  j.Key("LoopShow"), j.Bool(show.LoopShow);
  j.Key("Packaged"), j.Bool(show.Packaged);
  j.Key("KeepCursorVisible"), j.Bool(show.KeepCursorVisible);
  j.Key("ThumbnailSize"), j.Int(show.ThumbnailSize);
  j.Key("DesignWidth"), j.Int(show.DesignWidth);
  j.Key("DesignHeight"), j.Int(show.DesignHeight);
  j.Key("ScreenWidth"), j.Int(show.ScreenSize.x);
  j.Key("ScreenHeight"), j.Int(show.ScreenSize.y);
  j.Key("FilePathPart"), j.Str(show.FilePathPart());
  j.Key("FileNamePart"), j.Str(show.FileNamePart());
  j.Key("StyleSheet"), PutStyleSheet(j, show.StyleSheet);
  j.Key("Slides"), j.Begin('[');
  // Slides are written in index order.
  for (int i = 0; i < show.SlideCount(); ++i) PutSlide(j, *show.SlideAt(i));
  j.End(']');
  j.End('}');
  j.out += '\n';
  return j.out;
}

}  // namespace

int RunInfo(const Args &args) {
  // The screen and dpi keep their ScreenInfo defaults unless --screen or --dpi is given.
  ScreenInfo screen;
  std::string path;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string &a = args[i];
    // An option with no following argument falls to the '-' branch and is reported as unknown.
    if (a == "--screen" && i + 1 < args.size()) {
      const std::string &v = args[++i];
      size_t x = v.find_first_of("xX");
      if (x == std::string::npos || !ParseInt(v.substr(0, x), screen.width) ||
          !ParseInt(v.substr(x + 1), screen.height) || screen.width <= 0 || screen.height <= 0 ||
          screen.width > 65535 || screen.height > 65535)
        return UsageError("--screen wants WIDTHxHEIGHT");
    } else if (a == "--dpi" && i + 1 < args.size()) {
      if (!ParseInt(args[++i], screen.dpi) || screen.dpi <= 0 || screen.dpi > 10000)
        return UsageError("--dpi wants a positive number");
    } else if (!a.empty() && a[0] == '-') {
      // The temporary string lives until the end of the full expression, so its c_str stays valid
      // inside UsageError.
      return UsageError(("unknown option " + a).c_str());
    } else if (path.empty()) {
      path = a;
    } else {
      return UsageError("one show file only");
    }
  }
  if (path.empty()) return UsageError("no show file given");

  StderrMessageSink messages;
  // Declared before show so that it is destroyed after it, since the show holds its address.
  ThumbnailList thumbnails;
  TSlideShow show(screen, messages, &thumbnails);
  try {
    // The exit codes match export's: 2 for a missing file, 3 for not a show, 1 when the file
    // cannot be opened, 4 for a damaged show.
    if (!show.Open(path)) return show.LastOpenFailure() == TSlideShow::OpenFailure::Missing ? 2 : 3;
  } catch (const ShowReadError &e) {
    std::fprintf(stderr, "%s\n", AnsiToUtf8(e.what()).c_str());
    return e.kind() == ShowReadError::Kind::FileOpen ? 1 : 4;
  }
  std::string json = ShowToJson(show);
  std::fwrite(json.data(), 1, json.size(), stdout);
  return 0;
}

}  // namespace vistrola::tool
