#pragma once

// Running a program with no terminal at all: standard input from given bytes,
// standard output and error captured, a deadline on the whole run. The child
// leads a new session without a controlling terminal, so it cannot reach the
// terminal the tests were started from (opening /dev/tty fails with ENXIO).

#include <string>
#include <string_view>
#include <vector>

#include "tests/support/child_process.h"

namespace testing_support {

enum class StdinKind {
  kFile,  // a regular file holding the bytes, as with `program < file`
  kPipe,  // a pipe the bytes are written into, as with `printf ... | program`
};

struct RunResult {
  std::string out;  // every byte written to standard output
  std::string err;  // every byte written to standard error
  ExitStatus status;
  bool timed_out = false;  // the child was killed at the deadline; status then says SIGKILL
};

// Runs argv with `stdin_bytes` as standard input. The environment is that of
// child_environment(env); cwd empty means the test's working directory.
// Throws std::runtime_error if the program cannot be started.
RunResult run_redirected(const std::vector<std::string>& argv, std::string_view stdin_bytes,
                         const EnvChanges& env = {}, const std::string& cwd = "",
                         int timeout_ms = 10000, StdinKind stdin_kind = StdinKind::kFile);

}  // namespace testing_support
