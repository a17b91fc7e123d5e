#include "keyboard/poll_key.h"

#include "base/errors.h"
#include "keyboard/line_entry.h"

namespace keyboard {

base::TextValue poll_key(screen::Screen& screen, Keyboard& keyboard) {
  screen.flush();
  if (keyboard.input_redirected()) {
    const int byte = keyboard.read_byte();
    if (byte < 0) base::end_program();
    return base::TextValue(1, static_cast<char>(byte));
  }
  if (!keyboard.key_waiting()) return {};
  // The key is waiting in the look-ahead, so taking it does not wait.
  const platform::KeyPress key = keyboard.take_key(nullptr);
  if (ordinary_key(key)) return base::TextValue(1, static_cast<char>(key.character));
  // Ctrl+Break has scan code 0, so it gives 0 and 0.
  return base::TextValue{'\0', static_cast<char>(key.scan)};
}

}  // namespace keyboard
