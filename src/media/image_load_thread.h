#pragma once
// The worker that fetches the next slide's files before the presentation
// composes it: missing files come out of the show archive, and the picture
// file's own bytes (scrambled files unscrambled) are read into memory. It
// decodes and draws nothing.
//
// Threads: constructed, waited for and destroyed on one thread (the
// presentation's); Execute runs on the worker. Everything the worker touches is
// its own copy except the fetch callback, which must stay usable until Wait()
// returns (the destructor waits too). At most one worker should run at a time
// over the same archive extractor.
#include <QByteArray>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace vistrola {

// The files of a slide copy with the style sheet applied, as the worker needs
// them. Names are Windows-1252 as in the show model.
struct SlideFiles {
  std::string picture;          // full picture file name, "" for none
  std::string pictureNamePart;  // its file-name part
  bool useTexture = false;
  std::string texture;  // background texture path
  struct Sound {
    bool play = false;
    std::string fileName;  // full name
    std::string namePart;  // file-name part
  };
  Sound fore, back;
};

// Extraction from the show archive: names to extract into baseDirectory.
// Throws on failure. The extractor behind it is serialised internally, so it
// may be called from the worker.
struct ArchiveFetch {
  std::function<void(const std::vector<std::string> &names)> extract;
  std::string baseDirectory;  // trailing separator optional
};

class TImageLoadThread {
 public:
  // Starts the worker at once. fetch: none when the show was not unpacked from
  // an archive; then the stored picture name is read directly.
  TImageLoadThread(SlideFiles files, const ArchiveFetch *fetch);
  ~TImageLoadThread();  // waits for the worker
  TImageLoadThread(const TImageLoadThread &) = delete;
  TImageLoadThread &operator=(const TImageLoadThread &) = delete;

  // Waits for the worker; 0 done (possibly with nothing read), 1 reading the
  // picture failed. May be called more than once.
  int Wait();
  // After Wait(): the picture's plain bytes (empty when nothing was read, a
  // partial copy when reading failed). Moves the bytes out.
  QByteArray TakeOutput();
  // After Wait(): the names the worker asked the archive for (for inspection).
  const std::vector<std::string> &Requested() const { return requested_; }

 private:
  void Execute();

  SlideFiles files_;
  const ArchiveFetch *fetch_;
  QByteArray output_;
  std::vector<std::string> requested_;
  int result_ = 0;
  std::thread thread_;
};

}  // namespace vistrola
