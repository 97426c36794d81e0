#pragma once
// Prints what a run would play instead of presenting it: the package's
// members, the show file, and the show itself as the player reads it.
#include <cstdio>

#include "platform/messages.h"
#include "startup/free_standing_run.h"

namespace vistrola {

class DescribeHost : public ShowHost {
 public:
  DescribeHost(FILE *out, MessageSink &messages) : out_(out), messages_(messages) {}
  void Play(const std::string &showFile, ArchiveExtractor *extractor) override;
  void Preview(const std::string &showFile) override { Play(showFile, nullptr); }
  bool failed = false;

 private:
  FILE *out_;
  MessageSink &messages_;
};

}  // namespace vistrola
