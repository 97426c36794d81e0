#include "show/show_stream.h"

namespace vistrola {

namespace {
constexpr uint8_t kListBegin = 0x01;
constexpr uint8_t kListEnd = 0x00;
constexpr uint8_t kShortString = 0x06;
constexpr uint8_t kLongString = 0x0C;
}  // namespace

void ThrowInvalidProperty() {
  throw ShowReadError(ShowReadError::Kind::InvalidProperty, "Invalid property value");
}

void ThrowStreamRead() { throw ShowReadError(ShowReadError::Kind::StreamRead, "Stream read error"); }

std::string_view ShowStream::ReadStringView() {
  const uint8_t type = NextByte();
  size_t len;
  if (type == kShortString) {
    len = NextByte();
  } else if (type == kLongString) {
    uint32_t n = 0;
    std::span<const uint8_t> b = Take(4);
    std::memcpy(&n, b.data(), 4);
    len = n;
  } else {
    ThrowInvalidProperty();
  }
  std::span<const uint8_t> text = Take(len);
  return std::string_view(reinterpret_cast<const char *>(text.data()), text.size());
}

std::string_view ShowStream::ReadTaggedStringView() {
  if (NextByte() != kListBegin) ThrowInvalidProperty();
  const std::string_view s = ReadStringView();
  if (NextByte() != kListEnd) ThrowInvalidProperty();
  return s;
}

std::vector<std::string> ShowStream::ReadTaggedStringList() {
  if (NextByte() != kListBegin) ThrowInvalidProperty();
  // Counted in place first, so that the list is allocated once; a fault
  // raises the same error at the same item either way.
  const size_t start = pos_;
  size_t count = 0;
  while (PeekByte() != kListEnd) {
    ReadStringView();
    ++count;
  }
  pos_ = start;
  std::vector<std::string> out;
  out.reserve(count);
  while (PeekByte() != kListEnd) out.emplace_back(ReadStringView());
  ++pos_;
  return out;
}

}  // namespace vistrola
