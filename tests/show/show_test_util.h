#pragma once
// Shared by the show tests: write a described show to a temporary folder and
// read it back with the player's reader.
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/messages.h"
#include "show/slide_show.h"
#include "support/show_writer.h"

namespace vistrola::test {

class ShowFileTest : public ::testing::Test {
 protected:
  std::string PathOf(const std::string &name) const { return dir_.path().toStdString() + "/" + name; }

  std::string Write(const ShowDesc &desc, const std::string &name = "show.bld") {
    std::string p = PathOf(name);
    EXPECT_TRUE(WriteShowFile(p, desc));
    return p;
  }
  std::string WriteBytes(const std::vector<uint8_t> &bytes, const std::string &name = "show.bld") {
    std::string p = PathOf(name);
    FILE *f = std::fopen(p.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return p;
  }

  // A fresh show over the thumbnail list; Open's result in `opened`.
  std::unique_ptr<TSlideShow> Open(const std::string &path, ScreenInfo screen = {}) {
    auto show = std::make_unique<TSlideShow>(screen, messages, &thumbnails);
    opened = show->Open(path);
    return show;
  }
  std::unique_ptr<TSlideShow> OpenDesc(const ShowDesc &desc, ScreenInfo screen = {}) {
    return Open(Write(desc), screen);
  }

  QTemporaryDir dir_;
  RecordingMessageSink messages;
  ThumbnailList thumbnails;
  bool opened = false;
};

}  // namespace vistrola::test
