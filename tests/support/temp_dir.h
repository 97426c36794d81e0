#pragma once
// A fresh folder under the temp folder, removed with everything in it.
#include <string>

namespace vistrola::test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;
  // With a trailing "/".
  const std::string &path() const { return path_; }

 private:
  std::string path_;
};

// Whole file as bytes ("" when it cannot be read) / write bytes to a file.
std::string ReadFileBytes(const std::string &path);
void WriteFileBytes(const std::string &path, const std::string &bytes);

}  // namespace vistrola::test
