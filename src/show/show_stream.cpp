#include "show/show_stream.h"

namespace vistrola {

void ThrowInvalidProperty() {
  throw ShowReadError(ShowReadError::Kind::InvalidProperty, "Invalid property value");
}

void ThrowStreamRead() { throw ShowReadError(ShowReadError::Kind::StreamRead, "Stream read error"); }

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
