/*
 * Exercises ShowStream, the reader over a byte span. Tagged strings and string lists written by
 * ByteWriter are read back in order. Malformed or truncated input must throw ShowReadError with
 * the matching kind and message. A fixed-size Read that runs past the end fills only the bytes
 * that exist.
 */
#include <gtest/gtest.h>

#include "show/show_stream.h"
#include "support/show_writer.h"

namespace vistrola {
namespace {

using test::ByteWriter;
using Kind = ShowReadError::Kind;

// Wraps a vector as a read-only span, so the vector must outlive any ShowStream built over it.
std::span<const uint8_t> Span(const std::vector<uint8_t> &v) { return {v.data(), v.size()}; }

TEST(ShowStream, ReadsBothStringEncodings) {
  ByteWriter w;
  // The 5-character string and the 300-character one cover both string encodings. The list holds
  // an empty element, which must survive the round trip as an empty string.
  w.TaggedString("short").TaggedString(std::string(300, 'x')).TaggedStringList({"a", "", "bc"});
  w.U8(0x01).U8(0x00);  // empty list
  ShowStream in(Span(w.bytes));
  EXPECT_EQ(in.ReadTaggedString(), "short");
  EXPECT_EQ(in.ReadTaggedString(), std::string(300, 'x'));
  EXPECT_EQ(in.ReadTaggedStringList(), (std::vector<std::string>{"a", "", "bc"}));
  EXPECT_TRUE(in.ReadTaggedStringList().empty());
  // Ending exactly at AtEnd proves that each call consumed only its own bytes.
  EXPECT_TRUE(in.AtEnd());
}

TEST(ShowStream, MalformedStringsRaiseTheirError) {
  struct Case {
    const char *what;
    std::vector<uint8_t> bytes;
    Kind kind;
  };
  const Case cases[] = {
      {"missing list begin", {0x06, 0x00, 0x00}, Kind::InvalidProperty},
      {"missing list end", {0x01, 0x06, 0x00, 0x01}, Kind::InvalidProperty},
      {"unknown type byte", {0x01, 0x07, 0x00, 0x00}, Kind::InvalidProperty},
      {"text past the end", {0x01, 0x06, 0x05, 'a', 'b'}, Kind::StreamRead},
      {"4 GB length in a tiny file", {0x01, 0x0C, 0xFF, 0xFF, 0xFF, 0xFF, 'a', 0x00}, Kind::StreamRead},
      {"length cut off", {0x01, 0x0C, 0x01, 0x00}, Kind::StreamRead},
      {"end before list end", {0x01, 0x06, 0x01, 'a'}, Kind::StreamRead},
      {"nothing at all", {}, Kind::StreamRead},
  };
  // Each case gets a fresh stream, so one case's read position cannot leak into the next.
  for (const Case &c : cases) {
    ShowStream in(Span(c.bytes));
    try {
      in.ReadTaggedString();
      ADD_FAILURE() << c.what << ": no error";
    } catch (const ShowReadError &e) {
      EXPECT_EQ(e.kind(), c.kind) << c.what;
      // The message text is fixed per kind, so every StreamRead case yields the same text wherever
      // the data ran out.
      EXPECT_STREQ(e.what(), c.kind == Kind::StreamRead ? "Stream read error" : "Invalid property value")
          << c.what;
    }
  }
}

TEST(ShowStream, ShortReadKeepsTheBytesThatAreMissing) {
  std::vector<uint8_t> bytes = {0x34, 0x12};
  ShowStream in(Span(bytes));
  int32_t v = int32_t(0xAABBCCDD);
  in.Read(v);
  // The two bytes fill the low half, read little-endian as 0x1234. The high bytes 0xAABB of the
  // previous value stay, giving 0xAABB1234.
  EXPECT_EQ(uint32_t(v), 0xAABB1234u);
  EXPECT_TRUE(in.AtEnd());
  int16_t untouched = 7;
  in.Read(untouched);
  // Reading at the end leaves the target at its previous value instead of zeroing it.
  EXPECT_EQ(untouched, 7);
}

}  // namespace
}  // namespace vistrola
