// Layer platform/, above base/: the rest of the edge with Linux (descriptors,
// files, the program's place, pauses, the code page table).
//
// Writing to a descriptor until every byte is out: the one write loop of the
// program, shared by standard output, the terminal and the signal handlers.
#pragma once

#include <cstddef>

namespace platform {

// Writes the `length` bytes at `data` to `fd`. A write interrupted by a
// signal is retried; a descriptor that another program left non-blocking is
// waited on in poll() until it takes more. Returns 0 once everything is
// written, or the errno value of the write that failed (a short write counts
// as failed with the error of the write after it). Async-signal-safe.
int write_fully(int fd, const void* data, size_t length);

}  // namespace platform
