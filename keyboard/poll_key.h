// The key poll: whether a key has been pressed, never waiting for one on a
// terminal. Keys come back as texts, one per call, oldest first, untranslated
// and not echoed; Ctrl+C and Ctrl+Break do not stop the program here.
#pragma once

#include "base/text_value.h"
#include "keyboard/keyboard.h"
#include "screen/screen.h"

namespace keyboard {

// Flushes the screen, then:
// - terminal: the empty text when no key is waiting; an ordinary key as its
//   one character; an extended key as 0 and its scan code; Ctrl+Break as 0
//   and 0. A key found waiting is taken; the poll never waits.
// - redirected standard input: waits for one byte and returns it as one
//   character; when the input is exhausted, base::end_program().
base::TextValue poll_key(screen::Screen& screen, Keyboard& keyboard);

}  // namespace keyboard
