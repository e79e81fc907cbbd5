// A temporary folder for tests that is removed with everything in it.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace tobrek::app::store {

class TempDir {
public:
  TempDir() {
    // mkdtemp replaces the six trailing X's in place and creates the folder. On failure path_
    // stays empty, so path() is empty and the destructor removes nothing.
    std::string pattern = (std::filesystem::temp_directory_path() / "tobrek-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr)
      path_ = pattern;
  }
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;
  ~TempDir() {
    // With the error_code overload, a failed removal sets ec and does not throw out of the
    // destructor.
    std::error_code ec;
    if (!path_.empty())
      std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path &path() const { return path_; }
  std::filesystem::path operator/(const std::string &name) const { return path_ / name; }

private:
  std::filesystem::path path_;
};

} // namespace tobrek::app::store
