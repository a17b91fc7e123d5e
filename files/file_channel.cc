#include "files/file_channel.h"

#include <cstring>
#include <new>
#include <string>

#include "base/errors.h"
#include "platform/file_io.h"
#include "platform/program_place.h"

namespace files {

FileChannel::~FileChannel() {
  if (fd_ >= 0) platform::close_file(fd_);
}

bool FileChannel::fill_after(uint32_t first) {
  if (wait_) (*wait_)(fd_);
  unsigned char* const buffer = storage_ + kTailSize;
  const platform::FileResult got = read_hook_ ? read_hook_(fd_, buffer, kBufferSize)
                                              : platform::read_some(fd_, buffer, kBufferSize);
  if (!got.ok()) base::raise_error(got.error);
  if (got.value == 0) {
    ended_ = true;
    return false;
  }
  filled_ = static_cast<uint32_t>(got.value);
  // Cutting the deliverable bytes at the first 1Ah here keeps the check for
  // it out of next_byte(); the position then rests on the 1Ah at the end.
  const void* z = std::memchr(buffer, kCtrlZ, filled_);
  ctrl_z_ = z != nullptr;
  count_ = kTailSize + (ctrl_z_ ? static_cast<uint32_t>(static_cast<const unsigned char*>(z) - buffer)
                               : filled_);
  position_ = first;
  return true;
}

int FileChannel::refill_and_next() {
  // The end is sticky: a file that grows after its end was met is not read
  // again through this channel.
  if (ended_) return kEnd;
  if (ctrl_z_) {
    ended_ = true;
    return kEnd;
  }
  if (!fill_after(kTailSize)) return kEnd;
  if (count_ == kTailSize) {
    ended_ = true;
    return kEnd;
  }
  return storage_[position_++];
}

void FileChannel::refill_keeping_tail() {
  const uint32_t kept = count_ - position_;
  const uint32_t first = static_cast<uint32_t>(kTailSize) - kept;
  // The tail area's worth of bytes up to the data's end moves, a copy of a
  // fixed size; those in front of `first` were delivered already.
  static_assert(kTailSize <= kBufferSize);
  std::memmove(storage_, storage_ + count_ - kTailSize, kTailSize);
  // Should the read fail, the channel still holds just the carried bytes.
  position_ = first;
  count_ = kTailSize;
  // With no data from the read the end is met once the carried bytes are
  // delivered, and a 1Ah at the start of the read ends the data there: both
  // as next_byte() would have found them.
  fill_after(first);
}

FileChannels::~FileChannels() { close_all(); }

void FileChannels::open_input(std::string_view name, int channel) {
  if (channel < kFirstChannel || channel > kLastChannel)
    base::raise_error(base::kBadFileNameOrNumber);
  if (open_[channel]) base::raise_error(base::kFileAlreadyOpen);
  if (name.empty() || name.find('\0') != std::string_view::npos)
    base::raise_error(base::kBadFileNameOrNumber);

  const std::string path(name);
  in_use_ = path;
  in_use_channel_ = channel;
  missing_.clear();
  // The record is made before the file is opened, so that running out of
  // memory leaves no descriptor behind.
  std::unique_ptr<FileChannel> record(new (std::nothrow) FileChannel(-1, read_hook_));
  if (!record) base::raise_error(base::kOutOfMemory);
  platform::FileResult opened = platform::open_read_only(path.c_str());
  // Error 53 also stands for failures that are no missing file (a dangling
  // symbolic link, a loop of links, a name too long): only a name that is
  // not there at all falls back.
  if (!opened.ok() && opened.error == base::kFileNotFound && !fallback_folder_.empty() &&
      path.find('/') == std::string::npos && platform::name_is_missing(path.c_str())) {
    const std::string fallback = fallback_folder_ + "/" + path;
    in_use_ = fallback;
    opened = platform::open_read_only(fallback.c_str());
    if (!opened.ok() && platform::name_is_missing(fallback.c_str())) {
      // Missing in both places: the name's own failure, whatever is missing
      // on the fallback's way (a folder gives 76 there).
      in_use_ = path;
      missing_ = {path, fallback};
      opened.error = base::kFileNotFound;
    }
  }
  if (!opened.ok()) base::raise_error(opened.error);
  // The record owns the descriptor from here, so a wait that is broken off
  // leaves none behind. A FIFO is waited on until its writer has written or
  // gone: a read before would find its end at once.
  record->fd_ = static_cast<int>(opened.value);
  if (platform::reads_can_wait(record->fd_)) {
    record->wait_ = &wait_;
    wait_(record->fd_);
  }
  platform::make_blocking(record->fd_);
  open_[channel] = std::move(record);
}

void FileChannels::close_channel(int channel) {
  if (channel < kFirstChannel || channel > kLastChannel) return;
  open_[channel].reset();
  if (channel == in_use_channel_) in_use_.clear();
}

void FileChannels::close_all() {
  for (auto& channel : open_) channel.reset();
  in_use_.clear();
}

void FileChannels::not_open() { base::raise_error(base::kBadFileNameOrNumber); }

}  // namespace files
