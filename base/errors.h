// Layer base/, the ground floor: the vocabulary every layer shares, no system call.
//
// Error numbers, the message table, and the five ways out of the dialogue.
//
// A failing service never returns: it calls raise_error(), which throws a
// RaisedError that unwinds to the single exit path in run control. Restarting,
// ending and breaking work the same way, each with its own exception type, so
// that the code which starts up, restarts and finishes the program sits at the
// top and catches them, while every service can reach them from below.
#pragma once

#include <cstdint>
#include <string_view>

namespace base {

// The numbered errors this program can meet. The number is never shown; only
// the text of message_text() is.
enum ErrorNumber : uint8_t {
  kIllegalFunctionCall = 5,
  kOverflow = 6,
  kOutOfMemory = 7,
  kDivisionByZero = 11,
  kTypeMismatch = 13,
  kOutOfStringSpace = 14,
  kStringFormulaTooComplex = 16,
  kDeviceTimeout = 24,
  kDeviceFault = 25,
  kOutOfPaper = 27,
  kBadFileNameOrNumber = 52,
  kFileNotFound = 53,
  kFileAlreadyOpen = 55,
  kDeviceIoError = 57,
  kInputPastEndOfFile = 62,
  kTooManyFiles = 67,
  kDeviceUnavailable = 68,
  kPermissionDenied = 70,
  kDiskNotReady = 71,
  kDiskMediaError = 72,
  kPathFileAccessError = 75,
  kPathNotFound = 76,
  kUnprintableError = 255,
};

// Message keys: the kind in the high byte, the number in the low byte. A
// numbered error n has key n.
enum MessageKey : uint16_t {
  kRedoFromStart = 0x0101,
  kBreakMessage = 0x0102,
  kPressAnyKey = 0x0103,
  kReportIn = 0x0104,
  kReportModule = 0x0105,
  kReportAtAddress = 0x0106,
};

// The text of a message key; a key without a text of its own gives the text
// of error 255, "Unprintable error".
std::string_view message_text(uint16_t key);

// Thrown by raise_error(). Fatal once it reaches run control; the one place
// that recovers from it is line entry, which shows the message of an error
// met while it converts a typed line and asks for the line again.
struct RaisedError {
  ErrorNumber number;
};
struct RestartRequest {};
struct EndRequest {};
struct BreakRequest {};
// Thrown by output_failed(): standard output (or the terminal) took no more
// bytes. `system_error` is the errno value the write met.
struct OutputFailure {
  int system_error;
};

// Reports error `number` and ends the program with exit code 255.
[[noreturn]] void raise_error(ErrorNumber number);
// Starts the dialogue over from its first step.
[[noreturn]] void restart_program();
// Ends the program normally with exit code 0.
[[noreturn]] void end_program();
// The Ctrl-C stop of line entry: "*Break*" at the cursor, then the end.
[[noreturn]] void break_program();
// Standard output cannot be written (a full disk, a closed descriptor, an I/O
// error): run control restores the terminal, reports "dialzon: write error:
// ..." on standard error and ends with kWriteErrorExitCode.
[[noreturn]] void output_failed(int system_error);

// The exit code after a failed write to standard output.
constexpr int kWriteErrorExitCode = 74;

}  // namespace base
