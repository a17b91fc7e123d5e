// Paths the whole-program tests need: the program under test and a fresh
// folder for each test's AC.DAT.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace testing_support {

inline std::string dialzon_path() {
  const char* path = getenv("DIALZON");
  return path ? path : "dialzon";
}

inline std::string source_path() {
  const char* path = getenv("DIALZON_SOURCE");
  return path ? path : "..";
}

// A temporary folder removed with its contents when the object goes.
class ScratchFolder {
 public:
  ScratchFolder() {
    char pattern[] = "/tmp/dialzon-test-XXXXXX";
    path_ = mkdtemp(pattern);
  }
  ~ScratchFolder() { std::filesystem::remove_all(path_); }
  const std::string& path() const { return path_; }
  // Writes `bytes` to `name` inside the folder.
  void write(const std::string& name, const std::string& bytes) const {
    std::ofstream(path_ + "/" + name, std::ios::binary) << bytes;
  }

 private:
  std::string path_;
};

}  // namespace testing_support
