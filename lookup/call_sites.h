// Where in the dialogue a service is called, for the fatal error report:
// every call that can fail is made inside a runctl::CallScope naming one of
// these sites.
#pragma once

#include <cstdint>

#include "runctl/services.h"

namespace lookup {

constexpr uint16_t kDialogueSegment = 0x0001;

constexpr runctl::CallSite kCallReadLine{kDialogueSegment, 0x0062};
constexpr runctl::CallSite kCallAnswerValue{kDialogueSegment, 0x0079};
constexpr runctl::CallSite kCallOpenData{kDialogueSegment, 0x00A4};
constexpr runctl::CallSite kCallAtEnd{kDialogueSegment, 0x00B2};
constexpr runctl::CallSite kCallReadRecord{kDialogueSegment, 0x00C9};
constexpr runctl::CallSite kCallCloseData{kDialogueSegment, 0x0131};
constexpr runctl::CallSite kCallPollKey{kDialogueSegment, 0x0166};

}  // namespace lookup
