// Layer files/, above screen/: the input file channel.
//
// The sequential input channel: a file opened for reading under a channel
// number from 1 to 255, delivered byte by byte through a 512-byte buffer.
//
// The data of a file ends at its physical end or at its first byte 1Ah
// (Ctrl-Z), whichever comes first; the 1Ah and everything after it are never
// delivered. Once the end has been met it is met for good (the channel's
// `ended` flag), even if the file grows afterwards. Each refill of the buffer
// is one read of at most 512 bytes, so a byte costs no system call and
// nothing is read ahead beyond the one buffer.
//
// A reader of records that looks at many bytes at once does so through a
// ReadWindow: the bytes the channel would deliver before its next refill, a
// way to consume them, and a refill that keeps the undelivered tail of the
// buffer in front of the new bytes, so that a record cut by the refill can be
// judged whole; that refill, its read and what it raises, is the one
// next_byte() would make.
//
// FileChannels is the set of channels of one run of the program. It is an
// object owned by run control and passed down to the search and the field
// scanner; it closes what is open when it is asked to (close_all, at every
// ending and at restart) and when it is destroyed. Before each operation that
// may wait for another program (every open: the name may be a FIFO without a
// writer; every refill from a FIFO or device) it runs the before-blocking
// hook, so that run control can first put out everything written so far.
//
// The set may have a fallback folder (set_fallback_folder()): a name of the
// current folder that does not exist there is opened from that folder, as
// the data installed with the program stands in for a missing AC.DAT. For reports,
// the set remembers which file it was busy with (file_in_use()) and, when a
// name and its fallback were both missing, the two paths it tried.
//
// Every failure raises a numbered error through base::raise_error() and
// does not return.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_io.h"

namespace files {

// What a refill's read is made by: platform::read_some() unless a test puts
// something in front of it (FileChannels::set_read_hook()).
using ReadHook = std::function<platform::FileResult(int fd, void* buffer, size_t size)>;
// Waits until a descriptor that reads may wait on is ready
// (FileChannels::set_wait_hook()).
using WaitHook = std::function<void(int fd)>;

class ReadWindow;

// The record of one open file.
class FileChannel {
 public:
  static constexpr size_t kBufferSize = 512;
  static constexpr int kEnd = -1;  // what next_byte() gives at the end of the data
  static constexpr unsigned char kCtrlZ = 0x1A;

  // Takes ownership of the open descriptor `fd` (-1 for none yet). Made by
  // FileChannels::open_input(), which keeps it under its channel number.
  explicit FileChannel(int fd, ReadHook hook = {}) : fd_(fd), read_hook_(std::move(hook)) {}
  ~FileChannel();
  FileChannel(const FileChannel&) = delete;
  FileChannel& operator=(const FileChannel&) = delete;

  // The next byte of the data (0 to 255), or kEnd.
  // Raises 57, 70 or 75 when the refill's read fails.
  int next_byte() {
    if (position_ < count_) return storage_[position_++];
    return refill_and_next();
  }

  // Makes the byte last delivered the next one again.
  // REQUIRES: the last next_byte() delivered a byte and nothing was given
  // back since.
  void give_back_byte() { --position_; }

  // True when no data is left. Consumes nothing; may refill the buffer.
  // Raises as next_byte() does.
  bool at_end() {
    if (position_ < count_) return false;
    if (ended_) return true;
    if (next_byte() == kEnd) return true;
    give_back_byte();
    return false;
  }

  // The window over this channel's buffer (see ReadWindow).
  ReadWindow window();

  bool ended() const { return ended_; }
  // Whether the data was cut at a 1Ah: true from the read that found it on,
  // also once the end was met.
  bool cut_by_ctrl_z() const { return ctrl_z_; }
  // The buffer's state: bytes the last read put in it and the read position
  // in it (below 0 while carried bytes are undelivered). For tests and
  // diagnostics.
  size_t buffered() const { return filled_; }
  ptrdiff_t position() const {
    return static_cast<ptrdiff_t>(position_) - static_cast<ptrdiff_t>(kTailSize);
  }

 private:
  friend class FileChannels;
  friend class ReadWindow;
  // The room in front of the buffer for the tail a refill keeps.
  static constexpr size_t kTailSize = 64;
  static constexpr size_t kLoadSlack = 16;

  int refill_and_next();
  // One read into the buffer proper; sets count_ past what it gives, up to
  // a 1Ah. Answers false, having set ended_, when it gives no data.
  bool fill_after(uint32_t first);
  void refill_keeping_tail();

  int fd_;
  // Waits for the descriptor before a refill that may wait; null for a
  // regular file.
  const WaitHook* wait_ = nullptr;
  bool ended_ = false;
  // A 1Ah was found in the buffer at index count_: the data ends there.
  bool ctrl_z_ = false;
  // Indexes in storage_: the buffer proper starts at kTailSize. Bytes before
  // count_ may be delivered (those before a 1Ah), from position_ on.
  uint32_t count_ = kTailSize;
  uint32_t position_ = kTailSize;
  // Bytes the last read put into the buffer.
  uint32_t filled_ = 0;
  ReadHook read_hook_;
  alignas(64) unsigned char storage_[kTailSize + kBufferSize + kLoadSlack] = {};
};

// The bytes a channel would deliver before its next refill, from begin() up
// to end(), for a reader that judges many of them at once, the way a slice
// hands out a run of a buffer. It is a view of the channel: it follows the
// channel's read position and refills, and is valid while the channel is.
//
// The bytes lie in blocks of kBlockSize: blocks() is the first byte of the
// first block, aligned to kBlockSize, and every byte from there up to the end
// of the block holding end(), and kLoadSlack bytes past end(), may be loaded
// (what lies outside begin()..end() means nothing).
class ReadWindow {
 public:
  static constexpr size_t kBlockSize = 64;
  static constexpr size_t kLoadSlack = FileChannel::kLoadSlack;
  // The most bytes refill_keeping_tail() keeps, and the room for them: one
  // block in front of the buffer.
  static constexpr size_t kMaxTail = FileChannel::kTailSize;
  static_assert(kMaxTail % kBlockSize == 0 && FileChannel::kBufferSize % kBlockSize == 0);

  explicit ReadWindow(FileChannel& channel) : channel_(channel) {}

  const unsigned char* begin() const { return channel_.storage_ + channel_.position_; }
  const unsigned char* end() const { return channel_.storage_ + channel_.count_; }
  const unsigned char* blocks() const { return channel_.storage_; }

  // Consumes the bytes before `p`, as next_byte() calls would, or gives
  // back bytes of this fill, as give_back_byte() calls would.
  // REQUIRES: p lies between the first byte of this fill (a kept byte, or
  // the buffer's first) and end().
  void advance_to(const unsigned char* p) {
    channel_.position_ = static_cast<uint32_t>(p - channel_.storage_);
  }

  // True when a refill would read: the data has not ended and does not end
  // at a 1Ah in the buffer.
  bool can_refill() const { return !channel_.ended_ && !channel_.ctrl_z_; }

  // The refill that next_byte() makes when the buffer runs dry, made while
  // the bytes from begin() to end() are still undelivered: the kMaxTail
  // bytes that end at end() (those included) first move to the block in
  // front of the buffer, so that they end at the buffer's first byte and keep
  // their places in their block, and the undelivered ones stay the next bytes
  // delivered, before those of the read. The read, its size and its errors
  // (57, 70, 75), and the end or 1Ah it may meet, are next_byte()'s.
  // REQUIRES: can_refill(); end() - begin() <= kMaxTail.
  void refill_keeping_tail() { channel_.refill_keeping_tail(); }

 private:
  FileChannel& channel_;
};

inline ReadWindow FileChannel::window() { return ReadWindow(*this); }

// The channels 1 to 255 of one run.
class FileChannels {
 public:
  static constexpr int kFirstChannel = 1;
  static constexpr int kLastChannel = 255;

  FileChannels() = default;
  ~FileChannels();  // closes every open channel
  FileChannels(const FileChannels&) = delete;
  FileChannels& operator=(const FileChannels&) = delete;

  // Opens the file `name` (relative to the current folder, as given) for
  // sequential input as `channel`; its buffer starts empty, not ended.
  // Raises 52 "Bad file name or number" when `channel` is outside 1..255 or
  // the name is empty or holds a NUL, 55 "File already open" when `channel`
  // is open, 7 "Out of memory" when no record can be made, and the open
  // failures of platform/file_io.h (53, 76, 67, 75, 70, 57).
  // When `name` holds no '/', the open fails with 53 because nothing of that
  // name exists (not even a symbolic link), and a fallback folder is set, the name is opened from that
  // folder instead; should nothing exist there either, 53 is raised (whatever
  // is missing on the way there) and missing_paths() names both. Any other
  // failure of either open is raised as it is.
  void open_input(std::string_view name, int channel);

  // Names of the current folder fall back on `folder` (see open_input()).
  // An empty `folder` sets no fallback.
  void set_fallback_folder(std::string folder) { fallback_folder_ = std::move(folder); }

  // The file the last open_input() opened or failed on (the name given, or
  // the path in the fallback folder when that was opened or failed otherwise
  // than by being missing), until its channel is closed; empty when no channel is
  // open and no open failed since. For the reports of run control.
  const std::string& file_in_use() const { return in_use_; }
  // When the last open_input() found the name neither in the current folder
  // nor in the fallback folder: the name as given and its path in the
  // fallback folder, in that order. Otherwise empty.
  const std::vector<std::string>& missing_paths() const { return missing_; }

  // The open channel `channel`.
  // Raises 52 "Bad file name or number" when it is not open.
  FileChannel& channel(int channel) {
    if (channel >= kFirstChannel && channel <= kLastChannel && open_[channel])
      return *open_[channel];
    not_open();
  }

  // The open channel `channel`, or null when it is not open.
  FileChannel* find(int channel) const {
    if (channel < kFirstChannel || channel > kLastChannel) return nullptr;
    return open_[channel].get();
  }

  // The channel operations by number; each raises 52 when `channel` is not
  // open and otherwise behaves as FileChannel's.
  int next_byte(int channel) { return this->channel(channel).next_byte(); }
  void give_back_byte(int channel) { this->channel(channel).give_back_byte(); }
  bool at_end(int channel) { return this->channel(channel).at_end(); }

  // Closes `channel` and frees its number. A channel that is not open (or a
  // number outside 1..255) is passed over.
  void close_channel(int channel);

  // Closes every open channel.
  void close_all();

  // `hook` runs before every operation on a FIFO or a device that may wait:
  // the first read after the open (a FIFO waits for its writer) and every
  // refill. It returns once the descriptor it is given is readable or hung
  // up, and may end the program instead (a break). Without a hook (or with
  // an empty one), platform::wait_readable() waits.
  void set_wait_hook(WaitHook hook) {
    wait_ = hook ? std::move(hook) : WaitHook(platform::wait_readable);
  }

  // Channels opened from now on make their reads through `hook` (an empty
  // one restores platform::read_some()). For tests that watch or fail reads.
  void set_read_hook(ReadHook hook) { read_hook_ = std::move(hook); }

 private:
  [[noreturn]] static void not_open();

  std::array<std::unique_ptr<FileChannel>, kLastChannel + 1> open_{};
  WaitHook wait_ = platform::wait_readable;
  ReadHook read_hook_;
  std::string fallback_folder_;
  std::string in_use_;
  int in_use_channel_ = 0;
  std::vector<std::string> missing_;
};

}  // namespace files
