/*
 * Prints each message on standard error, converted from Windows-1252 to UTF-8; icon and beep are
 * ignored, and an empty caption drops the prefix.
 */
#include "platform/messages.h"

#include <cstdio>

#include "platform/paths.h"

namespace vistrola {

void StderrMessageSink::Show(const std::string &caption, const std::string &text, MessageIcon,
                             bool) {
  std::string t = AnsiToUtf8(text);
  if (caption.empty())
    std::fprintf(stderr, "%s\n", t.c_str());
  else
    std::fprintf(stderr, "%s: %s\n", AnsiToUtf8(caption).c_str(), t.c_str());
}

}  // namespace vistrola
