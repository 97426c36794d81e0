#pragma once
// The player's messages as modal message boxes with the system's captions and
// icons. Without a real display (the offscreen platform) they go to stderr,
// since nobody could close a box there.
#include "platform/messages.h"

namespace vistrola {

class MessageBoxSink : public MessageSink {
 public:
  void Show(const std::string &caption, const std::string &text, MessageIcon icon, bool beep) override;

 private:
  StderrMessageSink fallback_;
};

}  // namespace vistrola
