#pragma once
// Little-endian reader over a show file held in memory, with the file's two
// kinds of failure: a wrong type or marker byte ("Invalid property value") and
// a variable-length item running past the end ("Stream read error").
// Fixed-size fields at the end of the data are short reads: the bytes that are
// there are stored into the low end of the field, the rest keep their values.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace vistrola {

class ShowReadError : public std::runtime_error {
 public:
  enum class Kind { InvalidProperty, StreamRead, FileOpen };
  ShowReadError(Kind kind, const std::string &what) : std::runtime_error(what), kind_(kind) {}
  Kind kind() const { return kind_; }

 private:
  Kind kind_;
};

[[noreturn]] void ThrowInvalidProperty();
[[noreturn]] void ThrowStreamRead();

class ShowStream {
 public:
  explicit ShowStream(std::span<const uint8_t> data) : data_(data) {}

  size_t position() const { return pos_; }
  size_t size() const { return data_.size(); }
  size_t remaining() const { return data_.size() - pos_; }
  bool AtEnd() const { return pos_ >= data_.size(); }
  void Seek(size_t pos) { pos_ = pos < data_.size() ? pos : data_.size(); }
  std::span<const uint8_t> data() const { return data_; }

  // Copies up to n bytes into dst; returns how many were there.
  size_t ReadSome(void *dst, size_t n) {
    size_t k = n < remaining() ? n : remaining();
    if (k) std::memcpy(dst, data_.data() + pos_, k);
    pos_ += k;
    return k;
  }
  // Skips up to n bytes.
  void Skip(size_t n) { pos_ += n < remaining() ? n : remaining(); }

  // A fixed-size field with short-read semantics (host is little-endian).
  template <typename T>
  void Read(T &field) {
    static_assert(std::is_trivially_copyable_v<T>);
    const size_t at = pos_;
    if (sizeof(T) <= data_.size() - at) {  // the common case, a fixed-size copy
      pos_ = at + sizeof(T);
      T value;
      std::memcpy(&value, data_.data() + at, sizeof(T));
      field = value;
    } else {
      ReadSome(&field, sizeof(T));
    }
  }

  // Exactly n bytes or a stream read error; checked before any allocation.
  std::span<const uint8_t> Take(size_t n) {
    if (n > remaining()) ThrowStreamRead();
    auto s = data_.subspan(pos_, n);
    pos_ += n;
    return s;
  }

  // Next byte without consuming it; a stream read error at the end.
  uint8_t PeekByte() const {
    if (AtEnd()) ThrowStreamRead();
    return data_[pos_];
  }
  uint8_t NextByte() {
    uint8_t b = PeekByte();
    ++pos_;
    return b;
  }

  // String value: type byte 0x06 (byte length) or 0x0C (32-bit length).
  std::string ReadStringValue() { return std::string(ReadStringView()); }
  // 0x01, string value, 0x00.
  std::string ReadTaggedString() { return std::string(ReadTaggedStringView()); }
  // 0x01, string values until 0x00; one allocation for the list.
  std::vector<std::string> ReadTaggedStringList();

  // The same read in place: the characters inside the data, valid as long as
  // the data is. Records read them this way when they only copy or combine
  // the text.
  std::string_view ReadStringView() {
    const uint8_t type = NextByte();
    size_t len;
    if (type == kShortString) {
      len = NextByte();
    } else if (type == kLongString) {
      uint32_t n = 0;
      std::memcpy(&n, Take(4).data(), 4);
      len = n;
    } else {
      ThrowInvalidProperty();
    }
    const std::span<const uint8_t> text = Take(len);
    return std::string_view(reinterpret_cast<const char *>(text.data()), text.size());
  }
  std::string_view ReadTaggedStringView() {
    if (NextByte() != kListBegin) ThrowInvalidProperty();
    const std::string_view s = ReadStringView();
    if (NextByte() != kListEnd) ThrowInvalidProperty();
    return s;
  }

 private:
  static constexpr uint8_t kListBegin = 0x01;
  static constexpr uint8_t kListEnd = 0x00;
  static constexpr uint8_t kShortString = 0x06;
  static constexpr uint8_t kLongString = 0x0C;

  std::span<const uint8_t> data_;
  size_t pos_ = 0;
};

}  // namespace vistrola
