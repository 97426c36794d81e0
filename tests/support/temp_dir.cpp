/*
 * Creates a fresh, uniquely named folder under the system temp folder and removes it with
 * everything in it on destruction; two helpers read or write a whole file in binary mode.
 */
#include "support/temp_dir.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace vistrola::test {

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "vistrola-test-XXXXXX").string();
  // mkdtemp replaces the trailing XXXXXX in place, so the string's own buffer is passed; failure
  // throws, so no object exists without its folder.
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl + "/";
}

TempDir::~TempDir() {
  // The error_code overloads keep the destructor from throwing.
  std::error_code ec;
  // Read-only entries must not keep the folder alive.
  for (auto &e : std::filesystem::recursive_directory_iterator(path_, ec))
    std::filesystem::permissions(e.path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

std::string ReadFileBytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteFileBytes(const std::string &path, const std::string &bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
}

}  // namespace vistrola::test
