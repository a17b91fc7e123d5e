// CallScope: the call site it names while it lasts, and the one it gives back
// when it ends, renamed, or is left by a way out or while unwinding.
#include "base/services.h"

#include <gtest/gtest.h>

#include "base/errors.h"

namespace base {
namespace {

constexpr CallSite kOuter{0x0001, 0x0062};
constexpr CallSite kInner{0x0001, 0x00C9};
constexpr CallSite kRenamed{0x0001, 0x0104};

TEST(CallScope, NamesTheCallWhileItLastsAndGivesBackTheSiteItReplaced) {
  ProcessState state;
  {
    const CallScope outer(state, kOuter);
    EXPECT_EQ(state.call_site, kOuter);
    {
      const CallScope inner(state, kInner);
      EXPECT_EQ(state.call_site, kInner);
    }
    EXPECT_EQ(state.call_site, kOuter);
  }
  EXPECT_EQ(state.call_site, CallSite{});
}

TEST(CallScope, KeepsItsSiteWhenLeftByAWayOut) {
  // Run control reads the site after the unwinding, so every way out keeps it.
  struct Case {
    const char* name;
    void (*way_out)();
  };
  const Case cases[] = {
      {"fatal error", [] { raise_error(kFileNotFound); }},
      {"restart", restart_program},
      {"end", end_program},
      {"break", break_program},
  };
  for (const Case& c : cases) {
    ProcessState state;
    try {
      const CallScope outer(state, kOuter);
      const CallScope inner(state, kInner);
      c.way_out();
    } catch (...) {
    }
    EXPECT_EQ(state.call_site, kInner) << c.name;
  }
}

TEST(CallScope, AScopeMadeWhileUnwindingStillGivesBackItsSite) {
  // A destructor that runs during unwinding may make calls of its own; their
  // scopes end normally there and must not leave their site behind.
  struct MakesACallWhenDestroyed {
    ProcessState& state;
    ~MakesACallWhenDestroyed() { const CallScope call(state, kOuter); }
  };
  ProcessState state;
  try {
    const CallScope inner(state, kInner);
    const MakesACallWhenDestroyed cleanup{state};
    raise_error(kFileNotFound);
  } catch (const RaisedError&) {
  }
  EXPECT_EQ(state.call_site, kInner);
}

TEST(CallScope, ARenamedScopeReportsItsNewSiteAndGivesBackTheOneItReplaced) {
  ProcessState state;
  {
    const CallScope outer(state, kOuter);
    {
      CallScope inner(state, kInner);
      inner.name(kRenamed);
      EXPECT_EQ(state.call_site, kRenamed);
    }
    EXPECT_EQ(state.call_site, kOuter);
    try {
      CallScope inner(state, kInner);
      inner.name(kRenamed);
      raise_error(kFileNotFound);
    } catch (const RaisedError&) {
    }
    EXPECT_EQ(state.call_site, kRenamed);
  }
}

}  // namespace
}  // namespace base
