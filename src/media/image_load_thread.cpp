/*
 * Prepares one slide's files on a worker thread started by the constructor. When an archive fetch
 * is given, it asks the archive for each needed file that is not already on disk, then reads the
 * picture's bytes into output_. Wait joins the thread; output_, requested_ and result_ are only
 * read after that.
 */
#include "media/image_load_thread.h"

#include <QFileInfo>
#include <exception>

#include "media/picture_loading.h"
#include "platform/paths.h"

namespace vistrola {
namespace {

// Strips leading and trailing bytes at or below space, control characters included.
std::string Trim(const std::string &s) {
  size_t a = 0, b = s.size();
  while (a < b && static_cast<unsigned char>(s[a]) <= ' ') ++a;
  while (b > a && static_cast<unsigned char>(s[b - 1]) <= ' ') --b;
  return s.substr(a, b - a);
}

bool ExistsOnDisk(const std::string &name) {
  if (name.empty()) return false;
  QFileInfo info(QString::fromStdString(ResolveOnDisk(name)));
  return info.exists() && info.isFile();
}

}  // namespace

TImageLoadThread::TImageLoadThread(SlideFiles files, const ArchiveFetch *fetch)
    : files_(std::move(files)), fetch_(fetch) {
  thread_ = std::thread(&TImageLoadThread::Execute, this);
}

TImageLoadThread::~TImageLoadThread() { Wait(); }

int TImageLoadThread::Wait() {
  if (thread_.joinable()) thread_.join();
  return result_;
}

QByteArray TImageLoadThread::TakeOutput() {
  Wait();
  return std::move(output_);
}

void TImageLoadThread::Execute() {
  std::string picture = files_.picture;
  if (fetch_) {
    try {
      std::vector<std::string> names;
      // A picture, texture or played sound is requested only when it has a name part and its full
      // name is not a file on disk.
      if (!files_.pictureNamePart.empty() && !ExistsOnDisk(files_.picture)) names.push_back(files_.pictureNamePart);
      if (files_.useTexture) {
        const std::string texture = Trim(files_.texture);
        const std::string part = NamePart(texture);
        if (!part.empty() && !ExistsOnDisk(texture)) names.push_back(part);
      }
      for (const SlideFiles::Sound *s : {&files_.fore, &files_.back}) {
        if (!s->play) continue;
        const std::string part = Trim(s->namePart);
        if (!part.empty() && !ExistsOnDisk(s->fileName)) names.push_back(part);
      }
      requested_ = names;
      if (!names.empty() && fetch_->extract) fetch_->extract(names);
      // With an archive, the picture is read from the extraction directory by its name part, not
      // by its stored full name.
      if (files_.pictureNamePart.empty()) {
        picture.clear();
      } else {
        std::string base = fetch_->baseDirectory;
        if (!base.empty() && base.back() != '/' && base.back() != '\\') base += '/';
        picture = base + files_.pictureNamePart;
      }
    } catch (...) {
      // A failed extraction leaves nothing to read, and result_ stays 0.
      picture.clear();
    }
  }
  int index = -1;
  // A video's bytes are not read here.
  const bool video = RecognisePictureExtension(picture, &index) && index == kVideoExtensionIndex;
  if (picture.empty() || video) return;
  try {
    ReadPictureBytes(picture, output_);
  } catch (...) {
    // Only a failed picture read sets 1; output_ may then hold a partial copy.
    result_ = 1;
  }
}

}  // namespace vistrola
