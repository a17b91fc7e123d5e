// For tests: the number of the fatal error an action raises.
#pragma once

#include "base/errors.h"

namespace base {

constexpr int kNoErrorRaised = -1;

// The error number that `action` raises through raise_error(), or
// kNoErrorRaised when it returns normally.
template <typename Action>
int raised_error(Action action) {
  try {
    action();
  } catch (const RaisedError& e) {
    return e.number;
  }
  return kNoErrorRaised;
}

}  // namespace base
