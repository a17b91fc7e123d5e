// Paths the whole-program tests need: the program under test and a fresh
// folder for each test's AC.DAT.
#pragma once

#include <stdlib.h>

#include <string>

#include "platform/scratch_folder_testutil.h"

namespace testing_support {

inline std::string dialzon_path() {
  const char* path = getenv("DIALZON");
  return path ? path : "dialzon";
}

inline std::string source_path() {
  const char* path = getenv("DIALZON_SOURCE");
  return path ? path : "..";
}

using platform::ScratchFolder;

}  // namespace testing_support
