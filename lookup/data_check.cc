/*
 * Judges the bytes of a data file in two separate passes and gathers both results in one
 * DataCheck. The first pass cuts the bytes into lines and appends a problem for each departure
 * from the expected form; the second runs the bytes through the field reader and counts records up
 * to the end or the first raised error. Neither pass uses the other's findings, so a file can have
 * problems and still be read to its end. The file functions at the bottom load the bytes
 * beforehand and turn the result into report lines and a status.
 */
#include "lookup/data_check.h"

#include <cmath>
#include <cstdio>

#include "base/errors.h"
#include "convert/field_scan.h"
#include "convert/text_to_number.h"
#include "lookup/area_code_rule.h"
#include "lookup/lookup_dialogue.h"

namespace lookup {

namespace {

// The limit itself is allowed: a field of 255 bytes passes and one of 256 is reported.
constexpr size_t kLongestField = 255;
constexpr char kOutOfStep[] = ", and reads the lines after it out of step";

// kNone can occur only on the last line, when the bytes stop without a line end.
enum class LineEnd { kCrLf, kLineFeed, kCarriageReturn, kNone };

struct Line {
  std::string_view text;  // without its end
  LineEnd end;
};

// The lines are views into `bytes`, which must outlive them. "A\r\n\nB" gives "A" with kCrLf, an
// empty line with kLineFeed and "B" with kNone. A line end at the very end starts no further line,
// and empty input gives no lines.
std::vector<Line> split_lines(std::string_view bytes) {
  std::vector<Line> lines;
  size_t position = 0;
  while (position < bytes.size()) {
    const size_t end = bytes.find_first_of("\r\n", position);
    if (end == std::string_view::npos) {
      lines.push_back({bytes.substr(position), LineEnd::kNone});
      break;
    }
    const std::string_view text = bytes.substr(position, end - position);
    // The pair is tested first, as CR LF would otherwise count as two line ends and throw off the
    // line numbers. The bounds test lets a carriage return in the last byte count as a lone one.
    if (bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n') {
      lines.push_back({text, LineEnd::kCrLf});
      position = end + 2;
    } else {
      lines.push_back({text, bytes[end] == '\r' ? LineEnd::kCarriageReturn : LineEnd::kLineFeed});
      position = end + 1;
    }
  }
  return lines;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Strips spaces and tabs only, so a line holding some other control byte is not blank.
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

bool all_blank(std::string_view text) { return trimmed(text).empty(); }

// Cuts the text to its first 20 bytes, with dots to show it, so that a long field cannot swell the
// report.
std::string quoted(std::string_view text) {
  constexpr size_t kShown = 20;
  std::string shown = "'";
  shown += text.substr(0, kShown);
  if (text.size() > kShown) shown += "...";
  return shown + "'";
}

std::string stops_with(base::ErrorNumber number) {
  return "a lookup stops with '" + std::string(base::message_text(number)) + "'";
}

// Appends to the vector it was given, which must outlive it. `number_` holds the line being
// checked, so check() sets it before any helper calls add().
class LineChecker {
 public:
  explicit LineChecker(std::vector<DataProblem>& problems) : problems_(problems) {}

  // A blank line gives one problem and nothing more, not even for its line end. Any other line can
  // give several, in the order bytes, code, place, line end.
  void check(size_t number, const Line& line, bool after_last_record, bool last_line) {
    number_ = number;
    if (all_blank(line.text)) {
      if (after_last_record)
        add("a blank line after the last record",
            "a lookup reads it as the start of a record, meets the end of the file and "
            "stops with '" + std::string(base::message_text(base::kInputPastEndOfFile)) + "'");
      else
        add("a blank line", std::string("a lookup reads it as a record's code") + kOutOfStep);
      return;
    }
    check_bytes(line.text);
    const size_t comma = line.text.find(',');
    // Without a comma, find() gives npos and the whole line is taken as the code, so that "99"
    // alone is reported both for its value and for the missing place.
    const std::string_view code = line.text.substr(0, comma);
    check_code(code);
    if (comma == std::string_view::npos) {
      // On the last line there is no next line to serve as the place, so the lookup runs out of
      // data instead of going out of step.
      if (last_line)
        add("text after the last record (a line with no comma and no place)",
            stops_with(base::kInputPastEndOfFile));
      else
        add("a line with no comma and no place",
            std::string("a lookup takes the next line as its place") + kOutOfStep);
    } else {
      check_place(line.text.substr(comma + 1));
    }
    switch (line.end) {
      case LineEnd::kLineFeed:
        add("a line feed without a carriage return",
            "a lookup does not end the line there: it reads the next line into this place");
        break;
      case LineEnd::kCarriageReturn:
        add("a carriage return without a line feed",
            "a lookup ends the record there, but other readers of the file may not");
        break;
      case LineEnd::kCrLf:
      case LineEnd::kNone:
        break;
    }
  }

 private:
  void add(std::string what, std::string then) {
    problems_.push_back({number_, std::move(what), std::move(then)});
  }

  void check_bytes(std::string_view text) {
    for (const char c : text) {
      // The cast keeps bytes from 80h up out of the control range; as a signed char they would be
      // negative and fail the test below.
      const auto byte = static_cast<unsigned char>(c);
      if (byte >= 0x20 && byte != 0x7F) continue;
      if (byte == '\t') continue;
      char what[64];
      std::snprintf(what, sizeof what, "a byte that is not plain text (%02Xh)", byte);
      add(what, byte == 0 ? "a lookup drops it"
                          : "a lookup keeps it, and a terminal shows it as '?'");
      return;  // one such line is enough to find the rest
    }
  }

  void check_code(std::string_view field) {
    const std::string_view code = trimmed(field);
    // The length is measured after trimming, and a code that is too long is never converted.
    if (code.size() > kLongestField) {
      add("a field longer than 255 bytes (" + std::to_string(code.size()) + ")",
          "no lookup finds this record");
      return;
    }
    try {
      const float value = convert::to_single(convert::text_to_number(code));
      // The floor test catches fractions: 205.5 is within the range, but its floor is 205.
      if (value < kLowestCode || value > kHighestCode || std::floor(value) != value)
        add("a code that is no whole number from 100 to 999 (" + quoted(code) + ")",
            "no lookup finds this record");
    } catch (const base::RaisedError& error) {
      // The fault is worded as above but the consequence differs: 1E39 raises Overflow during
      // conversion, which ends the whole lookup, while 99 merely never matches.
      add("a code that is no whole number from 100 to 999 (" + quoted(code) + ")",
          stops_with(error.number));
    }
  }

  // Blanks before the place are skipped first, so a quote after them still opens a quoted place.
  // Commas matter only outside quotes.
  void check_place(std::string_view field) {
    std::string_view place = field;
    while (!place.empty() && is_blank(place.front())) place.remove_prefix(1);
    if (!place.empty() && place.front() == '"') {
      const size_t closing = place.find('"', 1);
      if (closing == std::string_view::npos) {
        add("a quoted place not closed on its line",
            std::string("a lookup reads on into the next line for the closing quote") +
                kOutOfStep);
        return;
      }
      check_length(place.substr(1, closing - 1));
      if (!all_blank(place.substr(closing + 1)))
        add("text after the closing quote",
            std::string("a lookup reads it as the next record's code") + kOutOfStep);
      return;
    }
    const size_t comma = place.find(',');
    if (comma != std::string_view::npos) {
      add("a comma splitting an unquoted place",
          "a lookup cuts the place at the comma and reads the rest as the next record's code" +
              std::string(kOutOfStep));
    }
    // Only the part up to the comma is measured, or the whole place if there is none.
    check_length(place.substr(0, comma));
  }

  void check_length(std::string_view place) {
    if (place.size() > kLongestField)
      add("a field longer than 255 bytes (" + std::to_string(place.size()) + ")",
          "a lookup reads it whole, but the file's own form allows no more than 255");
  }

  std::vector<DataProblem>& problems_;
  size_t number_ = 0;
};

// Reads `bytes` as a lookup reads AC.DAT, field by field by the general
// rules, and counts its records.
void read_as_a_lookup(std::string_view bytes, DataCheck& check) {
  size_t offset = 0;
  // The channel reads from memory: the callback ignores the descriptor, so -1 will do, and copies
  // the next bytes from `offset` on. Once all are handed out, `n` is 0.
  files::FileChannel channel(-1, [&](int, void* buffer, size_t size) {
    const size_t n = std::min(size, bytes.size() - offset);
    std::copy_n(bytes.data() + offset, n, static_cast<char*>(buffer));
    offset += n;
    return platform::FileResult{static_cast<long>(n), base::ErrorNumber{}};
  });
  float code = 0;
  base::TextValue place;
  try {
    while (!channel.at_end()) {
      convert::read_field_general(channel, convert::ItemKind::kSingle, code);
      convert::read_field_general(channel, convert::ItemKind::kText, place);
      // Counted only when both fields are in. For "205,A\r\n206" the second place raises, leaving
      // one record and the error in `stop`.
      ++check.records;
    }
  } catch (const base::RaisedError& error) {
    check.stop = error.number;
  }
}

}  // namespace

DataCheck check_data(std::string_view bytes, bool cut_by_ctrl_z) {
  DataCheck check;
  const std::vector<Line> lines = split_lines(bytes);
  // The line count serves as the mark for "no line with text"; it stays when the loop below finds
  // none.
  size_t last_record = lines.size();
  for (size_t i = lines.size(); i-- > 0;) {
    if (!all_blank(lines[i].text)) {
      last_record = i;
      break;
    }
  }
  LineChecker checker(check.problems);
  for (size_t i = 0; i < lines.size(); ++i) {
    // In a file of blank lines alone, each one counts as being after the last record.
    const bool after = last_record == lines.size() || i > last_record;
    checker.check(i + 1, lines[i], after, i + 1 == lines.size());
  }
  if (cut_by_ctrl_z) {
    check.problems.push_back({lines.size() + (bytes.empty() || bytes.back() == '\n' ? 1 : 0),
                              "a byte 1Ah (Ctrl+Z)",
                              "a lookup ends the data there and reads nothing after it"});
  }
  read_as_a_lookup(bytes, check);
  return check;
}

std::string read_data_file(files::FileChannels& files, std::string_view name, int channel,
                           bool& cut_by_ctrl_z, std::string& path) {
  files.open_input(name, channel);
  path = files.file_in_use();
  std::string bytes;
  files::FileChannel& data = files.channel(channel);
  for (int byte = data.next_byte(); byte != files::FileChannel::kEnd; byte = data.next_byte())
    bytes += static_cast<char>(byte);
  // Asked after the loop, since the 1Ah is met only by reading up to it, and before the channel is
  // closed.
  cut_by_ctrl_z = data.cut_by_ctrl_z();
  files.close_channel(channel);
  return bytes;
}

std::vector<std::string> check_data_file(files::FileChannels& files, std::string_view file,
                                         int& status) {
  bool cut = false;
  std::string path;
  const std::string bytes =
      read_data_file(files, file.empty() ? std::string_view("AC.DAT") : file, 1, cut, path);
  const DataCheck check = check_data(bytes, cut);
  std::vector<std::string> lines;
  for (const DataProblem& problem : check.problems)
    lines.push_back(path + ":" + std::to_string(problem.line) + ": " + problem.what + ": " +
                    problem.then);
  if (check.stop)
    lines.push_back(path + ": " + stops_with(*check.stop) + " after " +
                    std::to_string(check.records) + (check.records == 1 ? " record" : " records"));
  lines.push_back(path + ": " + std::to_string(check.records) +
                  (check.records == 1 ? " record read" : " records read"));
  // An error alone is enough for status 1, even with no problem listed.
  status = check.problems.empty() && !check.stop ? 0 : 1;
  return lines;
}

}  // namespace lookup
