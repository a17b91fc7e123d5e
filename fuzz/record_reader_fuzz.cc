// Fuzz target: the record reader of the search over arbitrary AC.DAT bytes.
//
// Each input is the whole data file. The real channel, with its 512-byte
// reads and 1Ah end, reads it from memory through its read hook, each read
// as large as a regular file's would be. The search's loop runs on it: while
// the channel is not at its end, a numeric field into a single and a text
// field into a text value.
//
// Properties:
// - the loop ends with whole records, or with one of the errors 6, 13, 14
//   and 62 (and the records read before it);
// - every record consumes at least one byte (so the loop cannot spin);
// - no place is longer than a text value may be;
// - the outcome is the one a byte-at-a-time reading of the same data gives
//   (ReferenceReader below, a plain statement of the rules in field_scan.h),
//   whatever the buffer edges and the optimised scanner's runs.
// The bulk pass over records is compared with this loop by
// record_skip_fuzz. Run it with -rss_limit_mb and -timeout, which bound
// memory and time.
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors.h"
#include "base/text_value.h"
#include "convert/field_scan.h"
#include "convert/text_to_number.h"
#include "files/file_channel.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/memory_file.h"

namespace {

constexpr int kNoError = -1;

struct Record {
  float code;
  std::string place;
  bool operator==(const Record& other) const {
    return std::memcmp(&code, &other.code, sizeof code) == 0 && place == other.place;
  }
};

struct Outcome {
  std::vector<Record> records;
  int error = kNoError;
};

Outcome read_through_channel(std::string_view data) {
  const size_t size = data.size();
  Outcome out;
  const std::unique_ptr<files::FileChannel> channel = fuzz::memory_channel(data);
  try {
    while (!channel->at_end()) {
      FUZZ_CHECK(out.records.size() < size, "%zu records from %zu bytes", out.records.size() + 1,
                 size);
      Record r{};
      base::TextValue place;
      convert::read_field(*channel, convert::ItemKind::kSingle, r.code);
      convert::read_field(*channel, convert::ItemKind::kText, place);
      FUZZ_CHECK(place.size() <= base::kMaxTextLength, "place of %zu characters", place.size());
      r.place = std::move(place);
      out.records.push_back(std::move(r));
    }
  } catch (const base::RaisedError& e) {
    out.error = e.number;
  }
  return out;
}

// The gathering of file fields one byte at a time, over the data in memory.
class ReferenceReader {
 public:
  static constexpr int kEnd = -1;

  // `data` is the file; what a 1Ah ends is never read.
  explicit ReferenceReader(std::string_view data) : data_(data.substr(0, data.find('\x1a'))) {}

  Outcome read_records() {
    Outcome out;
    while (position_ < data_.size()) {
      Record r{};
      std::optional<std::string> field = collect(false);
      if (!field) return fail(out, base::kInputPastEndOfFile);
      if (field->size() > base::kMaxTextLength) return fail(out, base::kOutOfStringSpace);
      try {
        r.code = convert::to_single(
            convert::text_to_number(*field, 0, convert::NumericKind::kSingle).value);
      } catch (const base::RaisedError& e) {
        return fail(out, e.number);
      }
      field = collect(true);
      if (!field) return fail(out, base::kInputPastEndOfFile);
      if (field->size() > base::kMaxTextLength) return fail(out, base::kOutOfStringSpace);
      const convert::TextCut cut = convert::cut_text(*field, 0);
      r.place = field->substr(cut.start, cut.length);
      out.records.push_back(std::move(r));
    }
    return out;
  }

 private:
  static Outcome& fail(Outcome& out, int error) {
    out.error = error;
    return out;
  }

  int next() {
    return position_ < data_.size() ? static_cast<unsigned char>(data_[position_++]) : kEnd;
  }
  void give_back() { --position_; }

  // A CR ended the field: a line feed straight after it is part of the end.
  void after_cr() {
    const int b = next();
    if (b != '\n' && b != kEnd) give_back();
  }
  // After a space that ended a number, or a closing quote: spaces, then a
  // comma or a line end, belong to the field.
  void after_space_or_quote() {
    int b;
    do b = next();
    while (b == ' ');
    if (b == ',' || b == kEnd) return;
    if (b == '\r') return after_cr();
    give_back();
  }

  // The gathered text of the next field, or nothing when only spaces are left.
  std::optional<std::string> collect(bool text) {
    int b;
    do b = next();
    while (b == ' ');
    if (b == kEnd) return std::nullopt;
    std::string out;
    if (text && b == '"') {
      out.push_back('"');
      for (;;) {
        b = next();
        if (b == kEnd) return out;
        if (b == '"') break;
        if (b != 0) out.push_back(static_cast<char>(b));
      }
      after_space_or_quote();
      return out;
    }
    for (;;) {
      switch (b) {
        case kEnd:
          return out;
        case 0:
          b = next();
          continue;
        case '\r':
          after_cr();
          return out;
        case ',':
          return out;
        case '\n':
          // A run of line feeds and one CR straight after it are one break
          // that does not end the field: a number keeps the line feeds, a
          // text drops them.
          do {
            if (!text) out.push_back('\n');
            b = next();
          } while (b == '\n');
          if (b == '\r') b = next();
          continue;
        case ' ':
          if (!text) {
            after_space_or_quote();
            return out;
          }
          break;
        default:
          break;
      }
      out.push_back(static_cast<char>(b));
      b = next();
    }
  }

  std::string_view data_;
  size_t position_ = 0;
};

std::string describe(const Outcome& o) {
  std::string s = std::to_string(o.records.size()) + " records, error " + std::to_string(o.error);
  for (const Record& r : o.records) s += "\n  " + std::to_string(r.code) + " \"" + r.place + "\"";
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const Outcome got = read_through_channel(bytes);
  FUZZ_CHECK(got.error == kNoError || got.error == base::kOverflow ||
                 got.error == base::kTypeMismatch || got.error == base::kOutOfStringSpace ||
                 got.error == base::kInputPastEndOfFile,
             "error %d", got.error);

  const Outcome want = ReferenceReader(bytes).read_records();
  FUZZ_CHECK(got.records == want.records && got.error == want.error,
             "the channel read\n%s\nbyte by byte\n%s", describe(got).c_str(),
             describe(want).c_str());
  return 0;
}
