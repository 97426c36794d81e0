#pragma once
// The show's slide thumbnails: images of one fixed size, addressed by index.
// Thumbnails read from a show file are kept as their stored bitmap-file bytes
// and decoded and scaled only when first asked for, so opening a large show
// does not pay for pictures nobody looks at.
//
// Capacity: at most kMaxThumbnails images (a slide's index is 16-bit), and no
// more than kPixelBudgetBytes of decoded pixels at the list's size, so a
// hostile file cannot make the list grow without bound.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "gfx/bitmap.h"

namespace vistrola {

class ThumbnailList {
 public:
  static constexpr int kMaxThumbnails = 32767;
  static constexpr int64_t kPixelBudgetBytes = int64_t(1) << 30;

  ThumbnailList(int width = 60, int height = 60);

  int width() const { return width_; }
  int height() const { return height_; }
  // Changing the size empties the list.
  void SetSize(int width, int height);
  void Clear();
  int Count() const { return int(entries_.size()); }
  int Capacity() const;

  // Adds the bitmap stretched to the list's size; -1 when the list is full.
  int Add(const Bitmap &bitmap);
  // Adds a stored bitmap file (bytes [offset, offset + length) of data), decoded
  // later. squareSide > 0: the picture is first centred, unscaled, in a white
  // square of that side. -1 when the list is full.
  int AddEncoded(std::shared_ptr<const std::vector<uint8_t>> data, size_t offset, size_t length,
                 int squareSide);

  // Image i at the list's size; a null bitmap for a bad index. A stored file
  // that does not decode gives a white image.
  Bitmap Image(int index) const;

  // Moves the entries at the given indices, in that order, into a new list;
  // used to drop entries no slide refers to any more.
  void Compact(const std::vector<int> &keep);

 private:
  struct Entry {
    std::shared_ptr<const std::vector<uint8_t>> data;
    size_t offset = 0, length = 0;
    int squareSide = 0;
    mutable Bitmap image;  // decoded at the list's size, or null until asked for
  };
  Bitmap Decode(const Entry &e) const;

  int width_, height_;
  std::vector<Entry> entries_;
  mutable std::mutex decodeMutex_;
};

// A stored thumbnail file as a bitmap, or null when it is not a readable
// Windows bitmap of sane dimensions.
Bitmap DecodeThumbnailFile(const uint8_t *bytes, size_t length);

}  // namespace vistrola
