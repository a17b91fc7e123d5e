// The key source on a fake terminal: a lone Esc after its timeout, sequences
// split across reads, signal events while waiting, discarding typed keys, and
// a terminal that goes away.
#include "terminal/terminal_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "terminal/fake_terminal_testutil.h"

namespace terminal {

void PrintTo(const platform::KeyPress& key, std::ostream* os) {
  *os << "(" << int(key.character) << "," << int(key.scan) << ")";
}

namespace {

constexpr platform::KeyPress kEsc{27, 1};
constexpr platform::KeyPress kUp{0, 72};

// Every key wait() gives until the terminal has nothing more to send.
std::vector<platform::KeyPress> keys_until_gone(TerminalKeys& keys) {
  std::vector<platform::KeyPress> got;
  try {
    for (;;) got.push_back(keys.wait(nullptr));
  } catch (const FakeTerminal::Gone&) {
  }
  return got;
}

TEST(TerminalKeysTest, ALoneEscIsTheEscKeyOnlyOnceItsTimeoutHasPassed) {
  FakeTerminal terminal;
  TerminalKeys keys(terminal, {});
  terminal.arrive(0, "\x1b");
  platform::KeyPress key;
  EXPECT_FALSE(keys.poll(key));
  EXPECT_EQ(terminal.now_ms(), 0);
  terminal.advance(kEscapeTimeoutMs - 1);
  // A second poll in a row sleeps, here out to the end of the timeout.
  ASSERT_TRUE(keys.poll(key));
  EXPECT_EQ(key, kEsc);
  EXPECT_EQ(terminal.now_ms(), kEscapeTimeoutMs);
  EXPECT_FALSE(keys.poll(key));

  // Waiting for it, the wait lasts the timeout and no longer.
  terminal.arrive(terminal.now_ms(), "\x1b");
  const int64_t start = terminal.now_ms();
  EXPECT_EQ(keys.wait(nullptr), kEsc);
  EXPECT_EQ(terminal.now_ms() - start, kEscapeTimeoutMs);
}

TEST(TerminalKeysTest, BytesArrivingInSeveralReadsAreDecodedTogether) {
  struct Arrival {
    int64_t at_ms;
    const char* bytes;
  };
  struct Case {
    const char* what;
    std::vector<Arrival> arrivals;
    std::vector<platform::KeyPress> keys;
  };
  const Case cases[] = {
      {"Esc, then [A within the timeout", {{0, "\x1b"}, {kEscapeTimeoutMs - 1, "[A"}}, {kUp}},
      {"Esc, then [A after it",
       {{0, "\x1b"}, {kEscapeTimeoutMs + 1, "[A"}},
       {kEsc, {'[', 26}, {'A', 30}}},
      // The timeout counts from the last byte, not from the Esc.
      {"one byte at a time",
       {{0, "\x1b"}, {kEscapeTimeoutMs - 10, "["}, {2 * kEscapeTimeoutMs - 20, "A"}},
       {kUp}},
      {"Ctrl+Up split after its parameters", {{0, "\x1b[1;5"}, {5, "A"}}, {{0, 141}}},
      // A UTF-8 character split between its bytes is one key: e-acute, 82h.
      {"UTF-8 split", {{0, "\xc3"}, {5, "\xa9"}}, {{0x82, 0}}},
  };
  for (const Case& c : cases) {
    FakeTerminal terminal;
    TerminalKeys keys(terminal, {});
    for (const Arrival& a : c.arrivals) terminal.arrive(a.at_ms, a.bytes);
    EXPECT_EQ(keys_until_gone(keys), c.keys) << c.what;
  }
}

TEST(TerminalKeysTest, SignalEventsWhileWaiting) {
  FakeTerminal terminal;
  int redraws = 0;
  TerminalKeys keys(terminal, {.redraw = [&] { ++redraws; }, .beep = nullptr});
  // Ctrl+Break from outside comes before what is typed, once per signal.
  terminal.breaks = 2;
  terminal.redraw = true;
  terminal.arrive(0, "a");
  EXPECT_EQ(keys_until_gone(keys), (std::vector<platform::KeyPress>{platform::kCtrlBreak, platform::kCtrlBreak, {'a', 30}}));
  EXPECT_EQ(redraws, 1);
}

TEST(TerminalKeysTest, DiscardDropsEveryKeyNotYetTaken) {
  FakeTerminal terminal;
  TerminalKeys keys(terminal, {});
  terminal.arrive(0, "ab\x1b");  // read at once: a taken, b queued, Esc held
  terminal.arrive(0, "d");        // typed, not yet read
  terminal.arrive(100, "c");
  platform::KeyPress key;
  ASSERT_TRUE(keys.poll(key));
  EXPECT_EQ(key, (platform::KeyPress{'a', 30}));
  keys.discard();
  terminal.advance(kEscapeTimeoutMs);
  EXPECT_FALSE(keys.poll(key));
  EXPECT_EQ(keys_until_gone(keys), (std::vector<platform::KeyPress>{{'c', 46}}));
}

TEST(TerminalKeysTest, AGoneTerminalHangsUp) {
  FakeTerminal terminal;
  TerminalKeys keys(terminal, {});
  terminal.gone = true;
  platform::KeyPress key;
  EXPECT_THROW(keys.poll(key), FakeTerminal::Gone);
  EXPECT_THROW(keys.wait(nullptr), FakeTerminal::Gone);
}

}  // namespace
}  // namespace terminal

namespace terminal {
namespace {

// A caller that polls in a loop: the first poll looks without waiting, and
// the next sleeps until the key comes instead of looking again and again.
TEST(TerminalKeysTest, PollingInALoopSleepsUntilAKey) {
  FakeTerminal terminal;
  TerminalKeys keys(terminal, {});
  terminal.arrive(60'000, "y");
  platform::KeyPress key;
  int polls = 0;
  while (!keys.poll(key)) {
    ++polls;
    ASSERT_EQ(terminal.now_ms(), 0) << "an empty poll waited, at poll " << polls;
    ASSERT_LT(polls, 100'000) << "the polls never slept";
  }
  EXPECT_EQ(key, (platform::KeyPress{'y', 0x15}));
  EXPECT_EQ(polls, 1);
  EXPECT_EQ(terminal.now_ms(), 60'000);  // the second poll slept to the key
  // A lone Esc in the sleeping poll still becomes Esc at its timeout.
  terminal.arrive(70'000, "\x1b");
  while (!keys.poll(key)) ASSERT_LE(terminal.now_ms(), 70'000 + kEscapeTimeoutMs);
  EXPECT_EQ(key, kEsc);
}

TEST(TerminalKeysTest, WaitingForADescriptorKeepsTheKeysAndStopsAtABreak) {
  struct Case {
    const char* name;
    const char* typed;  // arrives before the descriptor is ready
    int breaks;         // SIGINTs from outside
    bool ready;         // wait_readable()'s answer
    size_t keys_kept;
  };
  const Case cases[] = {
      {"keys typed meanwhile stay queued", "ab", 0, true, 2},
      {"Ctrl+C", "a\x03", 0, false, 2},
      {"SIGINT from outside", "", 1, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeTerminal terminal;
    TerminalKeys keys(terminal, {});
    if (*c.typed) terminal.arrive(5, c.typed);
    terminal.breaks = c.breaks;
    EXPECT_EQ(keys.wait_readable(7), c.ready);
    size_t kept = 0;
    platform::KeyPress key;
    while (keys.poll(key)) ++kept;
    EXPECT_EQ(kept, c.keys_kept);
  }
}

}  // namespace
}  // namespace terminal
