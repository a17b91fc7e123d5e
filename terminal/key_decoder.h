// Terminal bytes to PC key presses.
//
// KeyDecoder is a pure state machine: the caller feeds it every byte read from
// the terminal, and tells it when no further byte came within
// kEscapeTimeoutMs while pending() was true. It hands back, in arrival order,
// the (character, scan code) pairs a PC keyboard would have given for the same
// keys, and beep events for input that no PC key can give. It does no I/O and
// keeps no clock.
//
// The decisions that are this program's own (the .cc file lists every
// sequence it knows):
// - Backspace as DEL (7Fh) or BS (08h) is (8,14); CR is Enter (13,28); NUL is
//   (0,3); a lone Esc is (27,1).
// - LF (0Ah) is Enter (13,28) too: some terminals and multiplexers send it
//   for the keypad's Enter, and none sends it for a key whose loss would
//   matter (Ctrl+J is a command that does nothing). An LF that directly
//   follows a CR is dropped, so pasted CR LF text gives one Enter per line.
// - UTF-8 characters become their code page 437 codes with scan code 0, as
//   platform::typed_cp437() says. A character the code page lacks, or the picture of a
//   code 1-31 that line entry reads as a command, gives one beep event and
//   nothing else.
// - Ill-formed UTF-8 gives one beep per maximal ill-formed piece, the pieces
//   that would each become one U+FFFD: a byte that cannot start a character,
//   or a start byte with the continuation bytes that fitted it before the
//   break (or before the timeout). The byte that broke the character is then
//   decoded afresh.
// - A complete escape sequence that no key sends is one extended key
//   (0, kUnknownKeyScan), never its bytes as characters. Terminal reports that
//   are not keys are swallowed without an event: bracketed-paste markers
//   (CSI 200~, CSI 201~), focus reports (CSI I, CSI O), cursor-position
//   replies (CSI r;c R with r other than 1; CSI 1;c R is a modified F3), window
//   reports (CSI ... t) and anything with a private marker (CSI ? ... c,
//   CSI > ... c, SGR mouse CSI < ... M).
// - A key reported by its character, as xterm's modifyOtherKeys (CSI 27;m;c~)
//   and the CSI u form (CSI c;m u) report it, whatever the kind: Ctrl+letter
//   as its control code, Shift+letter as the capital, Alt+key as the Alt
//   pair, Tab, Enter, Backspace and Esc as those keys; a modifier that the PC
//   lacks (Meta, Super, Hyper) or a key with no pair for it is the unknown
//   key.
// - An escape sequence cut short (by the timeout, or by a byte that cannot
//   continue it) is Alt+[ (0,26) for ESC [ alone, Alt+O (0,24) for ESC O
//   alone, and otherwise Esc followed by the remaining bytes as ordinary keys.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "platform/key_press.h"
#include "terminal/terminal_io.h"

namespace terminal {

// How long a caller waits after a byte that left pending() true before it
// calls timeout(): long enough for a sequence split by a local terminal,
// short enough that a lone Esc feels immediate.
constexpr int kEscapeTimeoutMs = 50;

// The scan code of an escape sequence that no known key sends. No PC key has
// it, and it is not 0, so (0, kUnknownKeyScan) is an extended key and never
// Ctrl+Break.
constexpr uint8_t kUnknownKeyScan = 0xFF;

struct KeyEvent {
  enum Kind : uint8_t {
    kKey,   // `key` is the key press
    kBeep,  // input that no key gives; `key` is unused and zero
  };
  Kind kind = kKey;
  platform::KeyPress key;
  bool operator==(const KeyEvent&) const = default;
};

class KeyDecoder {
 public:
  // Decodes the keys of a terminal of `kind`, where terminals give one
  // sequence different meanings: the Linux console numbers CSI 25~ ...
  // CSI 34~ ("F13-F20") as Shift+F1 ... Shift+F8, others as Shift+F3 ...
  // Shift+F10 (rxvt's numbering); st sends CSI P for Delete, others for F1.
  explicit KeyDecoder(TerminalKind kind = TerminalKind::kOther) : kind_(kind) {}

  // Takes one byte from the terminal. Events that it completes become
  // available to next() at once.
  void feed(uint8_t byte);
  // feed() for each byte of `bytes`, in order.
  void feed(std::string_view bytes);

  // Tells the decoder that no byte followed within kEscapeTimeoutMs: the
  // partial sequence or character held is delivered as it stands (see the
  // decisions above). Does nothing when !pending().
  void timeout();

  // True while bytes are held that may still be the start of a longer
  // sequence or character; the caller should then call timeout() if nothing
  // more arrives in time.
  bool pending() const { return !partial_.empty(); }

  // True when next() has an event to give.
  bool has_event() const { return !ready_.empty(); }

  // Takes the oldest decoded event into `out`. Returns false, leaving `out`
  // alone, when there is none.
  bool next(KeyEvent& out);

  // Drops every decoded event and any partial sequence (the "discard every
  // waiting key" of line entry).
  void clear();

 private:
  // Decodes as much of partial_ as can be decided; with `flush`, all of it.
  void resolve(bool flush);
  // Decodes one key, beep or swallowed report at the front of partial_.
  // Returns the number of bytes it used, or 0 when more bytes are needed.
  size_t step(bool flush);
  size_t step_utf8(bool flush);
  size_t step_escape(bool flush);

  // An escape sequence being decoded: its introducer ('[' or 'O') is at
  // partial_[intro]; `alt` when an extra ESC came before it.
  struct Sequence {
    size_t intro;
    bool alt;
    bool flush;
  };
  size_t step_sequence(const Sequence& s);
  size_t step_ss3(const Sequence& s);
  size_t step_console_function_key(const Sequence& s);
  size_t step_csi(const Sequence& s);
  // Waits for more bytes, or cuts the sequence short when none can come.
  size_t wait_or_cut(const Sequence& s);
  // The bytes before `end` cannot become a sequence.
  size_t cut(const Sequence& s, size_t end);
  size_t cut_short(size_t length);
  // Emits `key` (none: a report, swallowed) and uses `used` bytes.
  size_t deliver(std::optional<platform::KeyPress> key, size_t used);

  void emit_key(platform::KeyPress key) { ready_.push_back({KeyEvent::kKey, key}); }
  void emit_beep() { ready_.push_back({KeyEvent::kBeep, {}}); }

  TerminalKind kind_;
  bool after_cr_ = false;  // the last key decoded was a plain CR
  std::string partial_;
  std::deque<KeyEvent> ready_;
};

}  // namespace terminal
