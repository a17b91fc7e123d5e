// For tests: bytes made readable in a failure message.
#pragma once

#include <string>
#include <string_view>

namespace convert {

// `bytes` with every byte outside 20h to 7Eh (and the backslash) written as
// \xHH; the first `shown` bytes only, then "...".
inline std::string escaped(std::string_view bytes, size_t shown = 2000) {
  static const char* const kHex = "0123456789ABCDEF";
  std::string out;
  for (const char c : bytes.substr(0, shown)) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u < 0x7F && u != '\\') {
      out.push_back(c);
    } else {
      out += "\\x";
      out.push_back(kHex[u >> 4]);
      out.push_back(kHex[u & 15]);
    }
  }
  if (bytes.size() > shown) out += "...";
  return out;
}

}  // namespace convert
