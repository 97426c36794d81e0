#pragma once
// Where the system's modal messages go. The player shows message boxes; the
// tool and the tests collect them. Every component that reports to the user
// takes a MessageSink& (never a global), so tests can check the exact text.
#include <string>
#include <vector>

namespace vistrola {

enum class MessageIcon { None, Error, Warning, Information };

class MessageSink {
 public:
  virtual ~MessageSink() = default;
  // caption: "Error", "Missing File", ...; text: Windows-1252 as the system
  // builds it. beep: play the exclamation sound first.
  virtual void Show(const std::string &caption, const std::string &text, MessageIcon icon,
                    bool beep = false) = 0;
};

// Writes "caption: text" lines to standard error (tool, headless runs).
class StderrMessageSink : public MessageSink {
 public:
  void Show(const std::string &caption, const std::string &text, MessageIcon icon,
            bool beep) override;
};

// Keeps every message; for tests.
class RecordingMessageSink : public MessageSink {
 public:
  struct Entry {
    std::string caption, text;
    MessageIcon icon;
    bool beep;
  };
  void Show(const std::string &caption, const std::string &text, MessageIcon icon,
            bool beep) override {
    entries.push_back({caption, text, icon, beep});
  }
  std::vector<Entry> entries;
};

}  // namespace vistrola
