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

std::string ShowStream::ReadStringValue() {
  uint8_t type = NextByte();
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
  return std::string(reinterpret_cast<const char *>(text.data()), text.size());
}

std::string ShowStream::ReadTaggedString() {
  if (NextByte() != kListBegin) ThrowInvalidProperty();
  std::string s = ReadStringValue();
  if (NextByte() != kListEnd) ThrowInvalidProperty();
  return s;
}

std::vector<std::string> ShowStream::ReadTaggedStringList() {
  if (NextByte() != kListBegin) ThrowInvalidProperty();
  std::vector<std::string> out;
  while (PeekByte() != kListEnd) out.push_back(ReadStringValue());
  ++pos_;
  return out;
}

}  // namespace vistrola
