// Where in the dialogue a service is called, for the fatal error report:
// every call that can fail names itself before it is made.
#pragma once

#include <cstdint>

namespace lookup {

constexpr uint16_t kDialogueSegment = 0x0001;

enum CallOffset : uint16_t {
  kCallReadLine = 0x0062,
  kCallAnswerValue = 0x0079,
  kCallOpenData = 0x00A4,
  kCallAtEnd = 0x00B2,
  kCallReadRecord = 0x00C9,
  kCallCloseData = 0x0131,
  kCallPollKey = 0x0166,
};

}  // namespace lookup
