#pragma once
// Turning a slide's picture file into a bitmap: the extension table, the
// decoder dispatch, scrambled files, cropping and the load result codes.
#include <QIODevice>
#include <QRect>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "gfx/bitmap.h"

namespace vistrola {

// Order is an interface: index 30 marks a video slide.
inline constexpr int kPictureExtensionCount = 53;
extern const std::array<const char *, kPictureExtensionCount> PictureExtensionTable;
inline constexpr int kVideoExtensionIndex = 30;

// Load results.
inline constexpr int kPictureNotRecognised = 0;
inline constexpr int kPictureLoaded = 1;
inline constexpr int kPictureFailed = 7;

// Opens a scrambled picture or sound file: 14 marker bytes, the first 40 bytes
// of the file reversed, then the rest of the file.
inline constexpr char ScrambleMarker[] = "MXAP Ciskhsywv";
inline constexpr int kScrambleMarkerLength = 14;
inline constexpr int kScrambledHeadLength = 40;

// Shown in refusals: "<title> does not recognize the format of <file>".
inline constexpr char kApplicationTitle[] = "Vistrola";

// A slide's crop rectangle in the stored convention: Left, Top, Right, Bottom
// with Right exclusive; Right <= 0 means the whole picture.
struct CropRect {
  int left = 0, top = 0, right = 0, bottom = 0;
};

// Recognises a file name or a bare extension ("jpeg", ".TIFF", "photo.JPEG").
// False for unknown extensions and for exe, dll and scr.
bool RecognisePictureExtension(std::string_view name_or_extension, int *index = nullptr);

// The text of the calling thread's last failure; cleared at the start of every load.
const std::string &LastPictureError();

// Decodes `data` (the file's bytes) picking the reader by `file_name`'s extension
// and the content tests. Always leaves a bitmap in `picture` unless the
// extension is not recognised (code 0, picture untouched).
int DecodePicture(const QByteArray &data, std::string_view file_name, Bitmap &picture);

// Reads the stream from its position to its end and decodes it; crops on code 1.
int LoadPictureFromStream(QIODevice &stream, std::string_view file_name, Bitmap &picture,
                          const CropRect &crop = {}, std::string *error = nullptr);
int LoadPictureFromFile(std::string_view file_name, Bitmap &picture, const CropRect &crop = {},
                        std::string *error = nullptr);

// Copies a plain or scrambled picture file's own bytes into `output`, positioned
// at 0. Throws std::runtime_error when the file cannot be read or is shorter
// than the marker.
void ReadPictureBytes(std::string_view file_name, QByteArray &output);

}  // namespace vistrola
