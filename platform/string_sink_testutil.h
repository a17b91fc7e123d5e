// A ByteSink that collects everything written, for tests.
#pragma once

#include <string>
#include <string_view>

#include "platform/byte_sink.h"

namespace platform {

class StringSink : public ByteSink {
 public:
  void write(std::string_view bytes) override { data.append(bytes); }
  std::string data;
};

}  // namespace platform
