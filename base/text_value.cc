/*
 * Builds and extends texts, checking the length first so that a refused call changes nothing.
 */
#include "base/text_value.h"

#include "base/errors.h"

namespace base {

TextValue make_text(std::string_view bytes) {
  if (bytes.size() > kMaxTextLength) raise_error(kOutOfStringSpace);
  return TextValue(bytes);
}

void append_text(TextValue& text, std::string_view bytes) {
  // Needs `text` to be within the limit already, or the unsigned subtraction would wrap.
  if (bytes.size() > kMaxTextLength - text.size()) raise_error(kOutOfStringSpace);
  text.append(bytes);
}

}  // namespace base
