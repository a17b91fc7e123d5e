// Fuzz target: the terminal key decoder over arbitrary bytes, with the
// "no byte came in time" tick in between.
//
// Input: one mode byte (bit 0: the Linux console's numbering of the shifted
// function keys, otherwise rxvt's), then chunks. Each chunk is a header byte
// and up to 31 bytes: bits 0-4 of the header are the chunk's length, bit 5
// says the escape timeout passes after it, bit 6 that the events are taken
// only after the timeout (otherwise also between the chunk and it), bit 7
// that clear() is called after it.
//
// Properties:
// - no event is Ctrl+Break (0,0); a beep event carries the zero key;
// - after a timeout nothing is pending; a timeout without pending bytes gives
//   no event;
// - no byte gives more than one event: the events never outnumber the bytes
//   fed since the last clear();
// - after clear() no event is waiting and nothing is pending;
// - a final timeout leaves nothing pending.
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "platform/key_press.h"
#include "terminal/key_decoder.h"

namespace {

using terminal::KeyDecoder;
using terminal::KeyEvent;

struct Counts {
  size_t bytes = 0;
  size_t events = 0;
};

void take_events(KeyDecoder& decoder, Counts& counts) {
  KeyEvent e;
  while (decoder.next(e)) {
    ++counts.events;
    if (e.kind == KeyEvent::kKey) {
      FUZZ_CHECK(!(e.key == platform::kCtrlBreak), "Ctrl+Break decoded");
    } else {
      FUZZ_CHECK(e.kind == KeyEvent::kBeep, "event of kind %d", e.kind);
      FUZZ_CHECK(e.key == platform::KeyPress{}, "beep with key (%d,%d)", e.key.character,
                 e.key.scan);
    }
  }
  FUZZ_CHECK(counts.events <= counts.bytes, "%zu events from %zu bytes", counts.events,
             counts.bytes);
}

void pass_timeout(KeyDecoder& decoder, Counts& counts) {
  const bool was_pending = decoder.pending();
  const size_t events_before = counts.events;
  const bool had_event = decoder.has_event();
  decoder.timeout();
  FUZZ_CHECK(!decoder.pending(), "bytes still pending after the timeout");
  if (!was_pending) FUZZ_CHECK(decoder.has_event() == had_event, "a timeout made up an event");
  take_events(decoder, counts);
  if (!was_pending && !had_event)
    FUZZ_CHECK(counts.events == events_before, "a timeout with nothing pending gave events");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::InputReader input(data, size);
  const uint8_t mode = input.byte();
  constexpr terminal::TerminalKind kKinds[] = {terminal::TerminalKind::kOther,
                                                terminal::TerminalKind::kLinuxConsole,
                                                terminal::TerminalKind::kSt};
  KeyDecoder decoder(kKinds[mode % 3]);
  Counts counts;
  while (!input.empty()) {
    const uint8_t header = input.byte();
    const std::string_view chunk = input.bytes(header & 31);
    decoder.feed(chunk);
    counts.bytes += chunk.size();
    if (!(header & 0x40)) take_events(decoder, counts);
    if (header & 0x20) pass_timeout(decoder, counts);
    take_events(decoder, counts);
    if (header & 0x80) {
      decoder.clear();
      FUZZ_CHECK(!decoder.has_event() && !decoder.pending(), "clear() left something behind");
      counts = Counts{};
    }
  }
  pass_timeout(decoder, counts);
  FUZZ_CHECK(!decoder.pending(), "bytes pending at the end");
  return 0;
}
