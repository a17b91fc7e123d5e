/*
 * Finds message texts by key in one constant table and turns each way out of the program into a
 * throw of its own exception type. The lookup is a linear scan, so the order of the entries does
 * not matter, and a miss ends at the text of kUnprintableError. The throwing functions catch
 * nothing themselves: control passes to the nearest matching handler up the stack.
 */
#include "base/errors.h"

namespace base {

namespace {

struct Message {
  uint16_t key;
  // Points at a string literal, so the view that message_text() returns stays valid for the whole
  // run.
  std::string_view text;
};

constexpr Message kMessages[] = {
    {kIllegalFunctionCall, "Illegal function call"},
    {kOverflow, "Overflow"},
    {kOutOfMemory, "Out of memory"},
    {kDivisionByZero, "Division by zero"},
    {kTypeMismatch, "Type mismatch"},
    {kOutOfStringSpace, "Out of string space"},
    {kStringFormulaTooComplex, "String formula too complex"},
    {kDeviceTimeout, "Device timeout"},
    {kDeviceFault, "Device fault"},
    {kOutOfPaper, "Out of paper"},
    {kBadFileNameOrNumber, "Bad file name or number"},
    {kFileNotFound, "File not found"},
    {kFileAlreadyOpen, "File already open"},
    {kDeviceIoError, "Device I/O error"},
    {kInputPastEndOfFile, "Input past end of file"},
    {kTooManyFiles, "Too many files"},
    {kDeviceUnavailable, "Device unavailable"},
    {kPermissionDenied, "Permission denied"},
    {kDiskNotReady, "Disk not ready"},
    {kDiskMediaError, "Disk-media error"},
    {kPathFileAccessError, "Path/File access error"},
    {kPathNotFound, "Path not found"},
    {kUnprintableError, "Unprintable error"},
    {kRedoFromStart, "Redo from start"},
    {kBreakMessage, "*Break*"},
    {kPressAnyKey, "Press any key to return to system"},
    {kReportIn, " in "},
    {kReportModule, "module "},
    {kReportAtAddress, " at address "},
};

}  // namespace

std::string_view message_text(uint16_t key) {
  for (const Message& m : kMessages)
    if (m.key == key) return m.text;
  // Goes just one level deep, because the table has an entry for kUnprintableError; without it the
  // recursion would not end. Key 200 misses, is asked again as 255 and gives "Unprintable error".
  return message_text(kUnprintableError);
}

void raise_error(ErrorNumber number) { throw RaisedError{number}; }
void restart_program() { throw RestartRequest{}; }
void end_program() { throw EndRequest{}; }
void break_program() { throw BreakRequest{}; }
void output_failed(int system_error) { throw OutputFailure{system_error}; }

}  // namespace base
