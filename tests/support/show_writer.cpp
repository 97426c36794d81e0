/*
 * Builds the bytes of a show file from a ShowDesc, using the layout that the feature bits derived
 * from its signature call for. WriteShow writes the header, then a style sheet only for kFeature60
 * shows, then each slide in order. The sections are plain appends to one ByteWriter, so the order
 * of calls is the file's layout. Slides without kFeature60 use a fixed 1116-byte record.
 * WriteShowFile puts the result on disk, and MakeBmp builds a one-colour 24-bit BMP for thumbnails
 * or pictures.
 */
#include "support/show_writer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/paths.h"
#include "show/show_format.h"

namespace vistrola::test {

// Appends n bytes as they lie in memory; the typed writers build on this.
ByteWriter &ByteWriter::Raw(const void *p, size_t n) {
  const auto *b = static_cast<const uint8_t *>(p);
  bytes.insert(bytes.end(), b, b + n);
  return *this;
}

// A string up to 255 bytes gets tag 0x06 and a one-byte length, and a longer one gets 0x0C and a
// 32-bit length. For example, "abc" becomes 06 03 'a' 'b' 'c'.
ByteWriter &ByteWriter::StringValue(std::string_view s) {
  if (s.size() <= 255) {
    U8(0x06).U8(uint8_t(s.size()));
  } else {
    U8(0x0C).U32(uint32_t(s.size()));
  }
  return Raw(s.data(), s.size());
}

// Wraps one string value between the bytes 0x01 and 0x00.
ByteWriter &ByteWriter::TaggedString(std::string_view s) { return U8(0x01).StringValue(s).U8(0x00); }

// Each line becomes one string value between 0x01 and 0x00, so an empty list is just 01 00.
ByteWriter &ByteWriter::TaggedStringList(const std::vector<std::string> &lines) {
  U8(0x01);
  for (const std::string &l : lines) StringValue(l);
  return U8(0x00);
}

// Writes a fixed field of exactly `field` bytes: a length byte, at most field-1 characters, then
// zero padding. For example, "abc" in a 41-byte field gives 1+3+37 bytes, and longer text is cut.
ByteWriter &ByteWriter::ShortString(std::string_view s, size_t field) {
  size_t n = std::min(s.size(), field - 1);
  U8(uint8_t(n)).Raw(s.data(), n);
  bytes.insert(bytes.end(), field - 1 - n, 0);
  return *this;
}

uint32_t FeaturesOf(std::string_view signature) { return FeaturesForSignature(signature); }

// The signature takes a 41-byte field, and each later field exists only when its feature bit is
// set. The kFeature40 field is always written as a zero byte and a zero int.
void WriteHeader(ByteWriter &w, const ShowDesc &show) {
  const uint32_t f = FeaturesOf(show.signature);
  w.ShortString(show.signature, 41).U8(show.loopShow).U8(show.packaged);
  if (f & kFeature80) w.U8(show.thumbnailSize);
  if (f & kFeature40) w.U8(0).I32(0);
  if (f & kFeature50) w.I32(show.designWidth).I32(show.designHeight);
  if (f & kFeature70) w.U8(show.keepCursorVisible);
}

void WriteBackground(ByteWriter &w, const BackgroundDesc &b) {
  w.U32(b.color).U8(b.brushStyle).TaggedString(b.texture).U8(b.useTexture).U8(b.textureTiled);
}

// The kFeature70 bit adds five trailing one-byte options to the fixed part.
void WriteTransition(ByteWriter &w, const TransitionDesc &t, uint32_t f) {
  w.U8(t.number).I32(t.milliseconds).U8(t.pass2DistributedTime).U8(t.pass2Reversed);
  w.U32(t.pass2SolidColor).U8(t.pass2UseSolidColor).U8(t.passSetting);
  w.U16(t.blockHeight).U16(t.blockWidth).U8(t.puzzle).U8(t.reversed).U8(t.direction);
  w.U8(t.elasticDst).U8(t.elasticSrc).I32(t.bandWidth);
  if (f & kFeature70) w.U8(t.dual).U8(t.smoothing).U8(t.unroll).U8(t.threeD).U8(t.slideOut);
}

// With kFeature82 the position and width are 32-bit; otherwise they are cut to 16 bits.
void WriteCaption(ByteWriter &w, const CaptionDesc &c, uint32_t f) {
  if (f & kFeature82)
    w.I32(c.top).I32(c.left).I32(c.width);
  else
    w.I16(int16_t(c.top)).I16(int16_t(c.left)).I16(int16_t(c.width));
  w.TaggedString(c.fontName).I32(c.fontSize).U32(c.fontColor).U8(c.fontStyle);
  w.U32(c.backColor).U8(c.transparent).I16(c.borderWidth).U32(c.borderColor);
  w.TaggedStringList(c.lines);
  w.U8(c.alignment).U8(c.horzPlacement).U8(c.vertPlacement).U8(c.fontFlags);
  if (f & kFeature80) w.U8(c.options).U8(c.visible).U8(c.singleLine).U8(c.zoomToCaption);
}

// A show whose style sheet is only a colour stores just that 32-bit value instead of a full
// background.
void WriteStyleSheet(ByteWriter &w, const StyleSheetDesc &s, uint32_t f) {
  if (s.backgroundColorOnly)
    w.U32(s.background.color);
  else
    WriteBackground(w, s.background);
  WriteTransition(w, s.transition, f);
  WriteCaption(w, s.defaultCaption, f);
  w.U8(s.defaultDuration).I32(s.defaultAdditionalTime);
  if (f & kFeature70) {
    for (const CaptionDesc &c : s.showCaptions) WriteCaption(w, c, f);
    // A count byte comes first, then the random transition numbers as raw bytes.
    w.U8(uint8_t(s.randomTransitions.size()));
    w.Bytes(s.randomTransitions);
  }
  if (f & kFeature83) w.U8(s.defaultBorderWidth).U32(s.defaultBorderColor);
}

namespace {
void WriteSound(ByteWriter &w, const SoundDesc &s, uint32_t f) {
  w.U8(s.play).TaggedString(s.fileName).U8(s.fadeOption).I32(s.fadeTime).U16(s.volume).U8(s.loop);
  if (f & kFeature80) w.I32(s.startPoint).I32(s.stopPoint);
}

// Uses a zeroed 1116-byte record with fields at fixed offsets; unset gaps stay zero. The
// thumbnail, with a presence byte, follows only for kFeature52, and the caption lines close the
// record.
void WriteOldSlide(ByteWriter &w, const SlideDesc &s, uint32_t f) {
  ByteWriter b;
  b.bytes.assign(1116, 0);
  auto put = [&b](size_t at, const void *p, size_t n) { std::memcpy(b.bytes.data() + at, p, n); };
  auto putString = [&](size_t at, std::string_view str, size_t field) {
    ByteWriter t;
    t.ShortString(str, field);
    put(at, t.bytes.data(), t.bytes.size());
  };
  putString(0, s.folder, 256);
  putString(256, s.name, 256);
  put(516, &s.background.color, 4);
  // The box is stored as height, width, top, left, each cut to 16 bits.
  int16_t box[4] = {int16_t(s.pictureHeight), int16_t(s.pictureWidth), int16_t(s.pictureTop),
                    int16_t(s.pictureLeft)};
  put(520, box, 8);
  b.bytes[528] = s.center;
  CaptionDesc c = s.captions.empty() ? CaptionDesc() : s.captions.front();
  // A caption counts as visible only when the slide has one.
  b.bytes[529] = s.captions.empty() ? 0 : c.visible;
  putString(536, c.fontName, 34);
  int16_t fontSize = int16_t(c.fontSize);
  put(570, &fontSize, 2);
  put(572, &c.fontColor, 4);
  b.bytes[576] = c.fontStyle;
  put(580, &c.backColor, 4);
  int16_t cbox[3] = {int16_t(c.top), int16_t(c.left), int16_t(c.width)};
  put(584, cbox, 6);
  b.bytes[590] = s.oldTransitionCode;
  put(592, &s.oldBlockSize, 2);
  b.bytes[594] = s.foreSound.play;
  // The sound file is split into 256-byte folder and name fields.
  putString(595, FolderPart(s.foreSound.fileName), 256);
  putString(851, NamePart(s.foreSound.fileName), 256);
  b.bytes[1107] = s.duration;
  put(1108, &s.oldSeconds, 2);
  w.Bytes(b.bytes);
  if (f & kFeature52) {
    w.U8(s.thumbnail.empty() ? 0 : 1);
    if (!s.thumbnail.empty()) w.I32(int32_t(s.thumbnail.size())).Bytes(s.thumbnail);
  }
  w.TaggedStringList(c.lines);
}
}  // namespace

void WriteSlide(ByteWriter &w, const SlideDesc &s, uint32_t f) {
  if (!(f & kFeature60)) return WriteOldSlide(w, s, f);
  WriteBackground(w, s.background);
  w.U8(s.center);
  WriteTransition(w, s.transition, f);
  w.U8(s.duration).I32(s.additionalTime).TaggedString(s.folder).TaggedString(s.name);
  // The picture box uses the same height, width, top, left order as the old record.
  if (f & kFeature82)
    w.I32(s.pictureHeight).I32(s.pictureWidth).I32(s.pictureTop).I32(s.pictureLeft);
  else
    w.I16(int16_t(s.pictureHeight)).I16(int16_t(s.pictureWidth)).I16(int16_t(s.pictureTop))
        .I16(int16_t(s.pictureLeft));
  // Newer shows store a caption count and every caption; older ones store a visible byte and
  // exactly one caption, a default one when the slide has none.
  if (f & kFeature80) {
    w.U8(uint8_t(s.captions.size()));
    for (const CaptionDesc &c : s.captions) WriteCaption(w, c, f);
  } else {
    CaptionDesc c = s.captions.empty() ? CaptionDesc() : s.captions.front();
    w.U8(c.visible);
    WriteCaption(w, c, f);
  }
  if (f & kFeature70) {
    WriteSound(w, s.foreSound, f);
    WriteSound(w, s.backSound, f);
    w.F64(s.schedule.start).F64(s.schedule.end).F64(s.schedule.dailyStart).F64(s.schedule.dailyEnd);
    w.U8(s.schedule.dayMask);
  } else {
    w.U8(s.foreSound.play).TaggedString(FolderPart(s.foreSound.fileName));
    w.TaggedString(NamePart(s.foreSound.fileName)).U8(s.foreSound.loop);
  }
  w.U8(s.animate);
  // Before kFeature70 one extra zero byte follows the animate flag.
  if (!(f & kFeature70)) w.U8(0);
  w.U8(s.overlay).U8(s.rotation).U8(s.styleSheetOptions);
  // The thumbnail length is written even when empty, as 0 with no bytes.
  w.I32(int32_t(s.thumbnail.size())).Bytes(s.thumbnail);
  if (f & kFeature80) {
    for (int32_t v : s.cropRect) w.I32(v);
    for (int32_t v : s.zoomRect) w.I32(v);
    w.U8(s.zoomToPicture).U8(s.spacer);
  }
  if (f & kFeature82) w.U8(s.borderWidth).U32(s.borderColor);
  if (f & kFeature84) w.I32(s.zoomTarget).I32(s.zoomPoint[0]).I32(s.zoomPoint[1]);
}

std::vector<uint8_t> WriteShow(const ShowDesc &show) {
  const uint32_t f = FeaturesOf(show.signature);
  ByteWriter w;
  WriteHeader(w, show);
  if (f & kFeature60) WriteStyleSheet(w, show.styleSheet, f);
  for (const SlideDesc &s : show.slides) WriteSlide(w, s, f);
  return std::move(w.bytes);
}

// Returns false if the file cannot be opened, the write is short, or closing fails; the file is
// still closed after a short write.
bool WriteShowFile(const std::string &path, const ShowDesc &show) {
  std::vector<uint8_t> bytes = WriteShow(show);
  FILE *out = std::fopen(path.c_str(), "wb");
  if (!out) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  return std::fclose(out) == 0 && ok;
}

// Rows are padded to a multiple of 4 bytes; for example, width 5 gives 15 bytes, padded to 16.
// Each pixel is stored as blue, green, red from the low byte up, so 0xFF0000 becomes 00 00 FF, and
// the pixel data starts after the 14+40 header bytes.
std::vector<uint8_t> MakeBmp(int width, int height, uint32_t rgb) {
  const int stride = (width * 3 + 3) & ~3;
  const uint32_t pixelBytes = uint32_t(stride * height);
  ByteWriter w;
  w.U8('B').U8('M').U32(14 + 40 + pixelBytes).U32(0).U32(14 + 40);
  w.U32(40).I32(width).I32(height).U16(1).U16(24).U32(0).U32(pixelBytes).I32(2835).I32(2835);
  w.U32(0).U32(0);
  std::vector<uint8_t> row(size_t(stride), 0);
  for (int x = 0; x < width; ++x) {
    row[size_t(x) * 3] = uint8_t(rgb);
    row[size_t(x) * 3 + 1] = uint8_t(rgb >> 8);
    row[size_t(x) * 3 + 2] = uint8_t(rgb >> 16);
  }
  for (int y = 0; y < height; ++y) w.Bytes(row);
  return std::move(w.bytes);
}

}  // namespace vistrola::test
