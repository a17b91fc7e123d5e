// The data of a fuzz input as a file on an input channel, read from memory
// through the channel's read hook: no descriptor is opened, and each read
// gives what a read of a regular file holding the data would (the size asked
// for, or what is left).
#pragma once

#include <cstring>
#include <memory>
#include <string_view>

#include "files/file_channel.h"
#include "platform/file_io.h"

namespace fuzz {

// A channel that reads `data` from its start, which must outlive it.
inline std::unique_ptr<files::FileChannel> memory_channel(std::string_view data) {
  size_t offset = 0;
  files::ReadHook read = [data, offset](int, void* buffer, size_t size) mutable {
    const size_t n = size < data.size() - offset ? size : data.size() - offset;
    if (n > 0) std::memcpy(buffer, data.data() + offset, n);
    offset += n;
    return platform::FileResult{static_cast<long>(n), {}};
  };
  return std::make_unique<files::FileChannel>(-1, std::move(read));
}

}  // namespace fuzz
