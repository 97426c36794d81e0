/*
 * Maps a file name's extension to the way its picture is loaded, and decodes picture bytes into a
 * normalised Bitmap. Loading passes from file to stream to DecodePicture: LoadPictureFromFile
 * opens the file, LoadPictureFromStream reads its bytes (none for a video) and crops the result,
 * and DecodePicture chooses content decoding, a video thumbnail or refusal by the extension's
 * table index. ReadPictureBytes reads a file's bytes and restores a scrambled head. Error text is
 * kept per thread and cleared when each load starts.
 */
#include "media/picture_loading.h"

#include <QFile>
#include <QPainter>
#include <stdexcept>

#include "imaging/decoders.h"
#include "media/video_thumbnail.h"
#include "platform/paths.h"

namespace vistrola {

// An extension's position here is the index used by RecognisePictureExtension, TreatmentOf and
// DecodeContent; reordering entries would change what those indices select.
const std::array<const char *, kPictureExtensionCount> PictureExtensionTable = {
    "bmp", "wmf", "ico", "jpg", "jif", "gif", "dib", "rle", "tga", "pcx",  // 0-9
    "wpg", "art", "cur", "cut", "emf", "gem", "hrz", "iff", "img", "lbm",  // 10-19
    "mac", "msp", "pbm", "pgm", "pic", "png", "pnm", "ppm", "ras", "tif",  // 20-29
    "avi", "mov", "ani", "fax", "bw",  "rgb", "sgi", "vst", "icb", "vda",  // 30-39
    "win", "pcc", "pcd", "pal", "rla", "rpf", "psd", "pdd", "psp", "exe",  // 40-49
    "dll", "scr", "cel",                                                     // 50-52
};

namespace {

// Per thread: slides are decoded on the prefetch worker while the UI thread may
// load a thumbnail; each load hands its own text back to its caller.
thread_local std::string g_last_error;

enum class Treatment { kContent, kRefused, kVideo };

// The indices listed here are recognised but refused with an error. The video index goes to the
// thumbnail path, and every other recognised index is decoded by content.
Treatment TreatmentOf(int index) {
  switch (index) {
    case 4: case 10: case 11: case 12: case 14: case 15: case 16: case 17: case 18: case 19:
    case 20: case 21: case 26: case 28: case 31: case 32:
      return Treatment::kRefused;
    case kVideoExtensionIndex:
      return Treatment::kVideo;
    default:
      return Treatment::kContent;
  }
}

// Extensions that hold Windows bitmaps: when no family claims the content, the
// bitmap reader gets them (otherwise a valid .dib or .rle would load empty).
bool IsWindowsBitmapExtension(int index) { return index == 0 || index == 6 || index == 7; }

// The bytes' own signature wins over the extension. Only when no family claims them does the
// extension choose a fallback decoder; with none, an empty bitmap results.
Bitmap DecodeContent(imaging::Bytes bytes, int index) {
  if (const imaging::DecoderFamily *family = imaging::FindContentFamily(bytes)) return family->decode(bytes);
  if (IsWindowsBitmapExtension(index)) return imaging::DecodeWindowsBitmap(bytes);
  if (index == 1) return imaging::DecodeWindowsMetafile(bytes);
  if (index == 2) return imaging::DecodeWindowsIcon(bytes);
  if (index == 3) return imaging::DecodeJpeg(bytes);
  return Bitmap();
}

// Every load leaves a 24-bit bitmap: an empty picture becomes a 0 x 0 one.
void Normalise(Bitmap &picture) {
  // A null result is replaced by a fresh empty Bitmap rather than converted.
  picture = picture.isNull() ? Bitmap() : ToBitmap(picture);
}

}  // namespace

bool RecognisePictureExtension(std::string_view name, int *index) {
  // When ExtensionPart finds nothing, the whole name is tried as the extension, so a bare "PNG"
  // matches. A leading dot is dropped, and jpeg and tiff fold to jpg and tif.
  std::string ext = ExtensionPart(name);
  if (ext.empty()) ext = std::string(name);
  ext = LowerAnsi(ext);
  if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
  if (ext == "jpeg") ext = "jpg";
  if (ext == "tiff") ext = "tif";
  for (int i = 0; i < kPictureExtensionCount; ++i) {
    if (ext == PictureExtensionTable[size_t(i)]) {
      // exe, dll and scr are in the table but are never recognised as pictures.
      if (i == 49 || i == 50 || i == 51) return false;
      if (index) *index = i;
      return true;
    }
  }
  return false;
}

const std::string &LastPictureError() { return g_last_error; }

void SetLastPictureError(std::string text) { g_last_error = std::move(text); }

int DecodePicture(const QByteArray &data, std::string_view file_name, Bitmap &picture) {
  // Cleared first so that a successful load leaves no earlier message behind.
  g_last_error.clear();
  int index = -1;
  if (!RecognisePictureExtension(file_name, &index)) return kPictureNotRecognised;
  int code = kPictureLoaded;
  switch (TreatmentOf(index)) {
    case Treatment::kContent:
      try {
        const auto *p = reinterpret_cast<const uint8_t *>(data.constData());
        // picture is replaced only when decoding returns; a decoder exception becomes
        // kPictureFailed with its message.
        Bitmap decoded = DecodeContent(imaging::Bytes(p, size_t(data.size())), index);
        picture = decoded;
      } catch (const std::exception &e) {
        code = kPictureFailed;
        g_last_error = e.what();
      }
      break;
    case Treatment::kVideo:
      code = CreateVideoThumbnail(file_name, picture);
      break;
    case Treatment::kRefused:
      code = kPictureFailed;
      g_last_error = std::string(kApplicationTitle) + " does not recognize the format of " + std::string(file_name);
      break;
  }
  // Runs on every path, failure included, so the caller always gets a normalised bitmap.
  Normalise(picture);
  return code;
}

int LoadPictureFromStream(QIODevice &stream, std::string_view file_name, Bitmap &picture, const CropRect &crop,
                          std::string *error) {
  // A video is opened by name; its bytes are not needed here.
  int index = -1;
  const bool video = RecognisePictureExtension(file_name, &index) && index == kVideoExtensionIndex;
  const QByteArray data = video ? QByteArray() : stream.readAll();
  int code = DecodePicture(data, file_name, picture);
  // A crop.right of 0 or less means no crop. Example: left 10, top 20, right 110, bottom 70 gives
  // a 100 x 50 result copied from (10, 20).
  if (code == kPictureLoaded && crop.right > 0) {
    const int w = crop.right - crop.left, h = crop.bottom - crop.top;
    if (w <= 0 || h <= 0) throw std::runtime_error("Invalid crop rectangle.");
    Bitmap cropped(w, h, kBitmapFormat);
    if (cropped.isNull()) throw std::runtime_error("Not enough memory to crop the picture.");
    // Outside the picture the crop shows black, as a blit from a smaller source would leave it.
    cropped.fill(0xff000000u);
    QPainter painter(&cropped);
    painter.drawImage(QPoint(0, 0), picture, QRect(crop.left, crop.top, w, h));
    painter.end();
    picture = cropped;
  }
  // The text is copied out because this thread's next load overwrites g_last_error.
  if (error) *error = g_last_error;
  return code;
}

int LoadPictureFromFile(std::string_view file_name, Bitmap &picture, const CropRect &crop, std::string *error) {
  // Cleared here as well, because an open failure returns before DecodePicture can clear it.
  g_last_error.clear();
  QFile file(QString::fromStdString(ResolveOnDisk(file_name)));
  if (!file.open(QIODevice::ReadOnly)) {
    g_last_error = "Cannot open file \"" + std::string(file_name) + "\". " + file.errorString().toStdString();
    if (error) *error = g_last_error;
    return kPictureFailed;
  }
  return LoadPictureFromStream(file, file_name, picture, crop, error);
}

void ReadPictureBytes(std::string_view file_name, QByteArray &output) {
  QFile file(QString::fromStdString(ResolveOnDisk(file_name)));
  if (!file.open(QIODevice::ReadOnly))
    throw std::runtime_error("Cannot open file \"" + std::string(file_name) + "\". " + file.errorString().toStdString());
  QByteArray head = file.read(kScrambleMarkerLength);
  // A file shorter than the marker fails even when it is not scrambled.
  if (head.size() < kScrambleMarkerLength) throw std::runtime_error("Read error: \"" + std::string(file_name) + "\" is too short.");
  output.clear();
  // A file that starts with the marker stores its next kScrambledHeadLength bytes in reverse
  // order; they are restored first and the rest follows unchanged. Otherwise the file is rewound,
  // so the bytes read as a possible marker are kept.
  if (head == QByteArray(ScrambleMarker, kScrambleMarkerLength)) {
    QByteArray reversed = file.read(kScrambledHeadLength);
    if (reversed.size() < kScrambledHeadLength)
      throw std::runtime_error("Read error: \"" + std::string(file_name) + "\" is too short.");
    // The whole file size bounds the output length, so one reservation covers it.
    output.reserve(qsizetype(file.size()));
    for (qsizetype i = reversed.size() - 1; i >= 0; --i) output.append(reversed[i]);
  } else {
    file.seek(0);
  }
  output.append(file.readAll());
  // Errors from readAll show up here, after output may already hold part of the file.
  if (file.error() != QFileDevice::NoError)
    throw std::runtime_error("Read error: " + file.errorString().toStdString());
}

}  // namespace vistrola
