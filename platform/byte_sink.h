// Somewhere bytes can be written: standard output, a terminal, or a string in
// tests. Write failures are the sink's own business and are not reported.
#pragma once

#include <string>
#include <string_view>

namespace platform {

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual void write(std::string_view bytes) = 0;
  virtual void flush() {}
};

// Collects everything written; for tests.
class StringSink : public ByteSink {
 public:
  void write(std::string_view bytes) override { data.append(bytes); }
  std::string data;
};

}  // namespace platform
