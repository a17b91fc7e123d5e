/*
 * Connects a child process on a pseudo-terminal to a libvterm screen and lets the caller drive
 * both from one thread. Bytes travel from the master through exchange() into feed(), which keeps
 * them raw and hands them to the emulator; its callbacks record cursor state, bells and replies in
 * the session. Replies and typed bytes share the queue to_child_, which exchange() writes out when
 * the master has room. The waiting methods are loops around exchange() with a deadline, and the
 * accessors only look at what those rounds have read. Once hung_up_ is set no more I/O takes
 * place, and once status_ holds an end the child is no longer signalled.
 */
#include "tests/support/terminal_session.h"

#include "tests/support/process_state.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <stdexcept>
#include <vector>

namespace testing_support {
namespace {

// Shared by send(), resize() and stop() as the limit on their waiting.
constexpr int kSendTimeoutMs = 5000;
constexpr int kDrainQuietMs = 50;  // output still arriving after the child ended

// Reads errno, so call it before anything else can overwrite the value.
[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error(what + ": " + strerror(errno));
}

// Passes on boolean and number properties only; strings and colours are dropped. Returning 1 tells
// libvterm that the property was handled.
int settermprop(VTermProp prop, VTermValue* val, void* user) {
  auto* session = static_cast<TerminalSession*>(user);
  switch (vterm_get_prop_type(prop)) {
    case VTERM_VALUETYPE_BOOL:
      session->on_property(prop, val->boolean);
      break;
    case VTERM_VALUETYPE_INT:
      session->on_property(prop, val->number);
      break;
    default:
      break;
  }
  return 1;
}

int bell(void* user) {
  static_cast<TerminalSession*>(user)->on_bell();
  return 1;
}

void reply(const char* bytes, size_t len, void* user) {
  static_cast<TerminalSession*>(user)->on_reply(bytes, len);
}

// The null entries need no handler, because cells are fetched from the screen on demand rather
// than tracked as they change.
const VTermScreenCallbacks kScreenCallbacks = {
    .damage = nullptr,
    .moverect = nullptr,
    .movecursor = nullptr,
    .settermprop = settermprop,
    .bell = bell,
    .resize = nullptr,
    .sb_pushline = nullptr,
    .sb_popline = nullptr,
};

// Encodes one code point in one to four bytes, the leading byte carrying the top bits and each
// later byte six more. For example 0x2500 takes the three-byte branch: 0xE0 | 2, 0x80 | 0x14, 0x80
// | 0, giving E2 94 80.
void append_utf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The default and indexed marks must be read before the conversion, which rewrites the colour as
// plain RGB and loses them. The colour is a by-value copy, so the caller's cell keeps its own.
CellColor resolve(const VTermScreen* screen, VTermColor color) {
  CellColor result;
  result.is_default = VTERM_COLOR_IS_DEFAULT_FG(&color) || VTERM_COLOR_IS_DEFAULT_BG(&color);
  if (VTERM_COLOR_IS_INDEXED(&color)) {
    result.indexed = true;
    result.index = color.indexed.idx;
  }
  vterm_screen_convert_color_to_rgb(screen, &color);
  result.rgb = {color.rgb.red, color.rgb.green, color.rgb.blue};
  return result;
}

// Opens a redirection target in the parent so that a bad path fails the test
// here rather than as an exit code of the child.
int open_redirect(const std::string& path, int fd, int flags) {
  // With no path the result is -1, and the constructor then falls back to the caller's descriptor
  // or the pty.
  if (path.empty()) return -1;
  if (fd >= 0) throw std::invalid_argument("both a path and a descriptor given for " + path);
  int opened = open(path.c_str(), flags | O_CLOEXEC, 0644);
  if (opened < 0) fail("open " + path);
  return opened;
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const Rgb& rgb) {
  return out << "(" << int(rgb.r) << "," << int(rgb.g) << "," << int(rgb.b) << ")";
}

std::ostream& operator<<(std::ostream& out, CursorShape shape) {
  switch (shape) {
    case CursorShape::kBlock:
      return out << "block";
    case CursorShape::kUnderline:
      return out << "underline";
    case CursorShape::kBar:
      return out << "bar";
  }
  return out << "?";
}

TerminalSession::TerminalSession(const SessionOptions& options)
    : rows_(options.rows), cols_(options.cols) {
  int opened_in = open_redirect(options.stdin_path, options.stdin_fd, O_RDONLY);
  int opened_out = open_redirect(options.stdout_path, options.stdout_fd, O_WRONLY | O_CREAT | O_TRUNC);

  struct winsize size = {};
  size.ws_row = static_cast<unsigned short>(rows_);
  size.ws_col = static_cast<unsigned short>(cols_);
  int slave = -1;
  if (openpty(&master_, &slave, nullptr, nullptr, &size) != 0) {
    // close() may change errno, so the reason openpty() failed is kept aside for the message.
    int e = errno;
    if (opened_in >= 0) close(opened_in);
    if (opened_out >= 0) close(opened_out);
    errno = e;
    fail("openpty");
  }
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  // Non-blocking, so that a write larger than the free room takes a part and returns instead of
  // stalling the test.
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  // Taken before the child exists, so it is the baseline for checking that the program restored
  // the settings.
  tcgetattr(slave, &initial_termios_);

  vt_ = vterm_new(rows_, cols_);
  vterm_set_utf8(vt_, 1);
  vterm_output_set_callback(vt_, reply, this);
  screen_ = vterm_obtain_screen(vt_);
  // Set before the reset, so that properties the reset announces already reach on_property().
  vterm_screen_set_callbacks(screen_, &kScreenCallbacks, this);
  // Without this libvterm has no second buffer and refuses a switch to the alternate screen.
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);

  ChildSetup child;
  child.argv = options.argv;
  child.env = options.env;
  child.cwd = options.cwd;
  // An opened path comes first, then the caller's descriptor, then the pty. Standard error has no
  // such choice and goes to the pty.
  child.stdin_fd = opened_in >= 0 ? opened_in : options.stdin_fd >= 0 ? options.stdin_fd : slave;
  child.stdout_fd = opened_out >= 0 ? opened_out : options.stdout_fd >= 0 ? options.stdout_fd : slave;
  child.stderr_fd = slave;
  child.controlling_tty = slave;
  try {
    pid_ = start_child(child);
  } catch (...) {
    // The destructor does not run for an object whose constructor throws, so everything acquired
    // so far is released by hand.
    close(slave);
    if (opened_in >= 0) close(opened_in);
    if (opened_out >= 0) close(opened_out);
    close(master_);
    vterm_free(vt_);
    throw;
  }
  // Only the child holds the slave now, so its exit hangs the terminal up.
  close(slave);
  if (opened_in >= 0) close(opened_in);
  if (opened_out >= 0) close(opened_out);
}

TerminalSession::~TerminalSession() {
  // After wait_exit() has recorded the end, pid_ is left alone: the kernel may give a reaped pid
  // to another process.
  if (status_.running()) kill_and_reap(pid_);
  close(master_);
  vterm_free(vt_);
}

void TerminalSession::on_property(int prop, int value) {
  switch (prop) {
    case VTERM_PROP_CURSORVISIBLE:
      cursor_visible_ = value != 0;
      break;
    case VTERM_PROP_CURSORBLINK:
      cursor_blink_ = value != 0;
      break;
    case VTERM_PROP_ALTSCREEN:
      alternate_screen_ = value != 0;
      break;
    case VTERM_PROP_CURSORSHAPE:
      // A shape that is neither underline nor left bar counts as a block.
      shape_ = value == VTERM_PROP_CURSORSHAPE_UNDERLINE ? CursorShape::kUnderline
               : value == VTERM_PROP_CURSORSHAPE_BAR_LEFT ? CursorShape::kBar
                                                          : CursorShape::kBlock;
      break;
    default:
      break;
  }
}

// The emulator fills replies_ while it parses, and the replies are queued only after it returns.
// They line up behind typed bytes still waiting, and a later exchange() sends them.
void TerminalSession::feed(const char* bytes, std::size_t len) {
  output_.append(bytes, len);
  vterm_input_write(vt_, bytes, len);
  to_child_ += replies_;
  replies_.clear();
}

// False means only that no output was read: the round may have timed out, been interrupted, hung
// up or merely written input. Callers therefore check hung_up_ and their own deadline as well.
bool TerminalSession::exchange(int timeout_ms) {
  if (hung_up_) return false;
  // POLLOUT is asked for only when input is queued. A terminal with room is writable at once, so
  // asking regardless would turn each wait into a busy loop.
  struct pollfd p = {master_, static_cast<short>(POLLIN | (to_child_.empty() ? 0 : POLLOUT)), 0};
  int ready = poll(&p, 1, timeout_ms < 0 ? 0 : timeout_ms);
  if (ready < 0) {
    if (errno == EINTR) return false;
    fail("poll pty");
  }
  if (ready == 0) return false;
  if ((p.revents & POLLOUT) && !to_child_.empty()) {
    ssize_t n = write(master_, to_child_.data(), to_child_.size());
    if (n > 0) {
      // The kernel may take only a part; the rest stays at the front of the queue for the next
      // round.
      to_child_.erase(0, static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EIO) {
      hung_up_ = true;
    } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
      fail("write pty");
    }
  }
  bool got = false;
  // poll() reports a hang-up or error even unasked. Reading then still collects output left in the
  // buffer, and the hang-up is recorded only when read() itself finds the end.
  if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
    char buffer[8192];
    ssize_t n = read(master_, buffer, sizeof buffer);
    if (n > 0) {
      feed(buffer, static_cast<std::size_t>(n));
      got = true;
    } else if (n == 0 || errno == EIO) {
      // Linux reports the last slave descriptor closing as EIO on the master.
      hung_up_ = true;
    } else if (errno != EAGAIN && errno != EINTR) {
      fail("read pty");
    }
  }
  if (hung_up_) to_child_.clear();
  return got;
}

// Returns when the kernel has accepted the bytes, which does not mean that the program has read
// them. Replies already queued go out first and count against the same deadline.
void TerminalSession::send(std::string_view bytes) {
  if (hung_up_) return;
  to_child_.append(bytes);
  const long long deadline = monotonic_ms() + kSendTimeoutMs;
  while (!to_child_.empty() && !hung_up_) {
    long long left = deadline - monotonic_ms();
    if (left <= 0) {
      throw std::runtime_error("send: the program took no input for " +
                               std::to_string(kSendTimeoutMs) + " ms");
    }
    exchange(static_cast<int>(left));
  }
}

void TerminalSession::pump(int ms) {
  const long long deadline = monotonic_ms() + ms;
  // A round ends early when output arrives, so the time left is worked out afresh each time.
  for (long long left = ms; left > 0 && !hung_up_; left = deadline - monotonic_ms()) {
    exchange(static_cast<int>(left));
  }
}

// The condition is tested at least once, even with a timeout of 0, which judges the screen as last
// read. After a hang-up it gets one test against the final screen.
bool TerminalSession::wait_for(const std::function<bool(const TerminalSession&)>& done,
                               int timeout_ms) {
  const long long deadline = monotonic_ms() + timeout_ms;
  // What is already waiting is read before each check, so a half-drawn or
  // stale screen is not taken for the answer.
  for (;;) {
    // The deadline is checked here too, or a program that never stops writing would keep the
    // condition from being tested.
    while (monotonic_ms() < deadline && exchange(0)) {
    }
    if (done(*this)) return true;
    long long left = deadline - monotonic_ms();
    if (left <= 0 || hung_up_) return false;
    exchange(static_cast<int>(left));
  }
}

// The row is searched untrimmed, so trailing blanks in the text can match. A row outside the
// screen throws std::out_of_range from cell().
bool TerminalSession::wait_for_text(int row, std::string_view text, int timeout_ms) {
  return wait_for(
      [&](const TerminalSession& s) { return s.row_text(row).find(text) != std::string::npos; },
      timeout_ms);
}

bool TerminalSession::wait_for_screen_text(std::string_view text, int timeout_ms) {
  return wait_for(
      [&](const TerminalSession& s) {
        // Rows are searched one at a time, so text that wraps onto the next row is not found.
        for (int r = 1; r <= s.rows(); ++r) {
          if (s.row_text(r).find(text) != std::string::npos) return true;
        }
        return false;
      },
      timeout_ms);
}

TermCell TerminalSession::cell(int row, int col) const {
  if (row < 1 || row > rows_ || col < 1 || col > cols_) {
    throw std::out_of_range("cell(" + std::to_string(row) + "," + std::to_string(col) +
                            ") outside " + std::to_string(rows_) + "x" + std::to_string(cols_));
  }
  VTermScreenCell raw;
  // libvterm counts from 0: cell(1, 1) reads position {0, 0}.
  vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &raw);
  TermCell cell;
  // The right half of a double-width character reads as chars[0] == (uint32_t)-1.
  if (raw.chars[0] == static_cast<uint32_t>(-1)) {
    // The glyph stays empty, so row_text() yields a double-width character once rather than twice.
    cell.width = 0;
  } else if (raw.chars[0] == 0) {
    cell.glyph = ' ';
  } else {
    // A cell may hold a base character followed by combining ones; the list ends at a zero or when
    // the array is full.
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && raw.chars[i] != 0; ++i) append_utf8(cell.glyph, raw.chars[i]);
    cell.width = raw.width;
  }
  cell.fg = resolve(screen_, raw.fg);
  cell.bg = resolve(screen_, raw.bg);
  cell.bold = raw.attrs.bold;
  // libvterm stores an underline style number here, and any style counts as underlined.
  cell.underline = raw.attrs.underline != 0;
  cell.blink = raw.attrs.blink;
  cell.reverse = raw.attrs.reverse;
  return cell;
}

std::string TerminalSession::row_text(int row, bool trim_right) const {
  std::string text;
  for (int col = 1; col <= cols_; ++col) text += cell(row, col).glyph;
  // For "ab  " the last non-blank is at 1, so erasing starts at 2. In an all-blank row the search
  // gives npos, and adding 1 wraps to 0, which empties the string.
  if (trim_right) text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

std::string TerminalSession::screen_text() const {
  std::string text;
  for (int row = 1; row <= rows_; ++row) {
    if (row > 1) text += '\n';
    text += row_text(row, true);
  }
  return text;
}

// The position is asked of the emulator; visibility, shape and blinking are what on_property()
// last recorded.
CursorState TerminalSession::cursor() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return {pos.row + 1, pos.col + 1, cursor_visible_, shape_, cursor_blink_};
}

// The order matters. Pending output was drawn for the old size and is interpreted at that size
// first; then the emulator changes, and the pty last, so that a redraw prompted by SIGWINCH meets
// an emulator already at the new size.
void TerminalSession::resize(int rows, int cols) {
  const long long deadline = monotonic_ms() + kSendTimeoutMs;
  while (monotonic_ms() < deadline && exchange(0)) {
  }
  rows_ = rows;
  cols_ = cols;
  vterm_set_size(vt_, rows, cols);
  struct winsize size = {};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(cols);
  if (ioctl(master_, TIOCSWINSZ, &size) != 0) fail("TIOCSWINSZ");
}

void TerminalSession::kill(int sig) {
  // Does nothing once wait_exit() has recorded the end. The leading :: picks the system call over
  // this method.
  if (status_.running() && ::kill(pid_, sig) != 0) fail("kill");
}

void TerminalSession::stop() {
  kill(SIGSTOP);
  const long long deadline = monotonic_ms() + kSendTimeoutMs;
  while (!is_stopped(pid_)) {
    if (monotonic_ms() >= deadline) throw std::runtime_error("stop: the child did not stop");
    // Reads output and also serves as the pause between looks at the process state.
    exchange(1);
  }
  // A stopped child writes nothing more: read until nothing is left.
  while (exchange(0)) {
  }
}

void TerminalSession::resume() { kill(SIGCONT); }

// True can come back without any output having been read, so wait for the expected text first if
// the screen matters. The sleep test precedes the deadline, so a timeout of 0 still looks once.
bool TerminalSession::wait_for_input_wait(int timeout_ms) {
  const long long deadline = monotonic_ms() + timeout_ms;
  while (!sleeps_in_poll_forever(pid_)) {
    // wait_exit(0) notices a child that has ended, and also records its status and drains its
    // output.
    if (monotonic_ms() >= deadline || !wait_exit(0).running()) return false;
    exchange(1);
  }
  return true;
}

ExitStatus TerminalSession::wait_exit(int timeout_ms) {
  if (!status_.running()) return status_;
  const long long deadline = monotonic_ms() + timeout_ms;
  for (;;) {
    // Asked before the deadline is looked at, so a timeout of 0 is a plain query that does not
    // wait.
    status_ = poll_child(pid_, 0);
    if (!status_.running()) break;
    long long left = deadline - monotonic_ms();
    if (left <= 0) return status_;
    // Keep reading, or a child with a full pty buffer could never finish.
    // After a hang-up poll() returns at once, so sleep in short steps instead.
    if (hung_up_) {
      poll(nullptr, 0, static_cast<int>(std::min<long long>(left, 5)));
    } else {
      exchange(static_cast<int>(std::min<long long>(left, 20)));
    }
  }
  drain_after_exit();
  return status_;
}

// Each successful read starts a new quiet period, so the limit runs from the latest output and not
// from the child's end.
void TerminalSession::drain_after_exit() {
  // The child's last writes may still be on their way through the line
  // discipline; read until the hang-up, or until nothing comes for a moment
  // (a grandchild may still hold the terminal open).
  while (!hung_up_ && exchange(kDrainQuietMs)) {
  }
}

struct termios TerminalSession::termios() const {
  struct termios t;
  if (tcgetattr(master_, &t) != 0) fail("tcgetattr on the pty master");
  return t;
}

std::string termios_difference(const struct termios& before, const struct termios& after) {
  std::string out;
  // Adds a line only when the values differ: control character 6 going from 1 to 0 gives "c_cc[6]
  // 0x1 -> 0x0". The longest line, with two 16-digit values, is about 50 characters and fits the
  // buffer.
  auto field = [&](const char* name, unsigned long a, unsigned long b) {
    if (a == b) return;
    char line[96];
    std::snprintf(line, sizeof line, "%s 0x%lx -> 0x%lx\n", name, a, b);
    out += line;
  };
  field("c_iflag", before.c_iflag, after.c_iflag);
  field("c_oflag", before.c_oflag, after.c_oflag);
  field("c_cflag", before.c_cflag, after.c_cflag);
  field("c_lflag", before.c_lflag, after.c_lflag);
  for (int i = 0; i < NCCS; ++i) {
    std::string name = "c_cc[" + std::to_string(i) + "]";
    field(name.c_str(), before.c_cc[i], after.c_cc[i]);
  }
  // Speeds are read through the accessors, as where termios keeps them depends on the platform.
  field("ispeed", cfgetispeed(&before), cfgetispeed(&after));
  field("ospeed", cfgetospeed(&before), cfgetospeed(&after));
  return out;
}

}  // namespace testing_support
