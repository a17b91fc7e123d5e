// Somewhere bytes can be written: standard output, a terminal, or a string in
// tests (StringSink, string_sink_testutil.h). Write failures are the sink's
// own business and are not reported.
#pragma once

#include <string_view>

namespace platform {

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual void write(std::string_view bytes) = 0;
  virtual void flush() {}
};

}  // namespace platform
