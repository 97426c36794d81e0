// Fuzzes the icon reader alone.
#include "reader_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  return vistrola::imaging::FuzzReader(vistrola::imaging::DecodeWindowsIcon, data, size);
}
