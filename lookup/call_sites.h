// Where in the dialogue a service is called, for the fatal error report:
// every call that can fail is made inside a base::CallScope naming one of
// these sites.
#pragma once

#include <cstdint>

#include "base/services.h"

namespace lookup {

constexpr uint16_t kDialogueSegment = 0x0001;

constexpr base::CallSite kCallReadLine{kDialogueSegment, 0x0062};
constexpr base::CallSite kCallAnswerValue{kDialogueSegment, 0x0079};
constexpr base::CallSite kCallOpenData{kDialogueSegment, 0x00A4};
constexpr base::CallSite kCallAtEnd{kDialogueSegment, 0x00B2};
constexpr base::CallSite kCallReadRecord{kDialogueSegment, 0x00C9};
constexpr base::CallSite kCallCloseData{kDialogueSegment, 0x0131};
constexpr base::CallSite kCallPollKey{kDialogueSegment, 0x0166};

}  // namespace lookup
