// For tests: the number of the fatal error an action raises.
#pragma once

#include "runctl/errors.h"

namespace runctl {

constexpr int kNoErrorRaised = -1;

// The error number that `action` raises through raise_error(), or
// kNoErrorRaised when it returns normally.
template <typename Action>
int raised_error(Action action) {
  try {
    action();
  } catch (const FatalError& e) {
    return e.number;
  }
  return kNoErrorRaised;
}

}  // namespace runctl
