/*
 * Joins a single's text and its blank in a local buffer, so one write covers both.
 */
#include "convert/print_number.h"

#include <cstring>

#include "convert/number_to_text.h"

namespace convert {

void print_number(screen::Screen& screen, float value) {
  const NumberText text = number_to_text(value);
  // The extra byte keeps room for the blank even after kCapacity characters.
  char item[NumberText::kCapacity + 1];
  std::memcpy(item, text.bytes, text.length);
  item[text.length] = ' ';
  const size_t length = text.length + 1u;
  screen.fit_item(static_cast<int>(length));
  screen.write_text(std::string_view(item, length));
}

}  // namespace convert
