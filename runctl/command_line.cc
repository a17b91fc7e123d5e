/*
 * Turns the program's arguments into one action and carries it out: the dialogue, lookups, a
 * search, a check of the data file, help or version. Lookups run in batches: operands become codes
 * or refusals, one pass over the data collects the places, and the answers go out in operand
 * order. Lookups and searches share an object that holds the output, the data file, the zones and
 * the exit status. Diagnostics first flush standard output, so that both streams keep their order.
 * A data error ends the run after what was found is printed; a failed write travels as an
 * exception to the entry point.
 */
#include "runctl/command_line.h"

#include <string.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>

#include "base/errors.h"
#include "files/file_channel.h"
#include "platform/cp437.h"
#include "platform/file_io.h"
#include "platform/program_place.h"
#include "platform/zone_time.h"
#include "terminal/console.h"
#include "terminal/terminal_text.h"

#ifndef DIALZON_VERSION
#define DIALZON_VERSION "unknown"
#endif
#ifndef DIALZON_DATA_SOURCE
// Joined to its neighbours in version_text() as adjacent literals, so a build that defines it must
// give a string literal.
#define DIALZON_DATA_SOURCE "unknown"
#endif

namespace runctl {

namespace {

constexpr char kProgram[] = "dialzon";
constexpr char kDataName[] = "AC.DAT";
constexpr char kZonesName[] = "zones.tsv";
// The most items answered by one pass over the data file: memory stays flat
// however long a list is.
constexpr size_t kBatch = 4096;
// These bounds also size the slot table and give the base of its index and of the zone table's:
// code 212 is at 112.
constexpr int kLowest = 100;
constexpr int kHighest = 999;
// A run of digits this long is a telephone number, not a code.
constexpr size_t kShortestLocalNumber = 7;

enum class OptionId { kHelp, kVersion, kTime, kFind, kCheck };

struct LongOption {
  std::string_view name;
  OptionId id;
  bool takes_argument;
};
// A long option may be cut to any beginning that fits one name. The first letters all differ, so
// at present one letter is enough; a new name that shares one makes the shorter form ambiguous.
constexpr LongOption kLongOptions[] = {
    {"help", OptionId::kHelp, false},   {"version", OptionId::kVersion, false},
    {"time", OptionId::kTime, false},   {"find", OptionId::kFind, true},
    {"check", OptionId::kCheck, false},
};

std::string with_program(std::string_view line) {
  std::string text(kProgram);
  text += ": ";
  text += line;
  return text;
}

CommandLine usage_error(std::string message) {
  CommandLine line;
  line.action = CommandLine::Action::kUsageError;
  line.error = std::move(message);
  return line;
}

// An argument as a diagnostic names it.
std::string shown(std::string_view argument) {
  return terminal::quoted_argument(argument, terminal::utf8_locale());
}

// The codes' table: the slot of each code from 100 to 999 in a batch.
int code_index(float code) {
  // Written as a negated range so that a NaN, which fails both comparisons, is refused too. The
  // cast below then has a value that fits an int; 415.5 becomes 415, differs from the original and
  // gives -1.
  if (!(code >= kLowest && code <= kHighest)) return -1;
  const int whole = static_cast<int>(code);
  return static_cast<float>(whole) == code ? whole - kLowest : -1;
}

// Codes read from the data file need not be whole or in range, so the others are printed as they
// are: 415 gives "415", 12.5 gives "12.5".
std::string code_text(float code) {
  char text[32];
  if (code_index(code) >= 0)
    std::snprintf(text, sizeof text, "%d", static_cast<int>(code));
  else
    std::snprintf(text, sizeof text, "%g", static_cast<double>(code));
  return text;
}

// Where zones.tsv is looked for: beside the AC.DAT a lookup reads, the
// current folder's, or the installed one when the current folder has none
// (the rule of files::FileChannels::open_input()).
std::string zones_path(const std::string& fallback) {
  if (platform::name_is_missing(kDataName) && !fallback.empty())
    return fallback + "/" + kZonesName;
  return kZonesName;
}

// The run of the command line's answers: standard output, the data file, the
// exit status so far, the zones when -t asks for them.
class Answers {
 public:
  // The wait hook keeps `this`, so an Answers has to stay where it was built. `lookups` is held by
  // reference and must outlive it.
  Answers(const CodeLookups& lookups, bool time, bool labelled)
      : lookups_(lookups), time_(time), labelled_(labelled),
        out_(terminal::standard_output_target()),
        fallback_(platform::installed_data_folder(platform::executable_path())) {
    files_.set_fallback_folder(fallback_);
    // A data file that is a FIFO may keep its open waiting: what is found so
    // far is out first.
    files_.set_wait_hook([this](int fd) {
      output_.flush();
      platform::wait_readable(fd);
    });
  }

  int status() const { return status_; }
  // Keeps the greater status, so that a later, milder result cannot hide an earlier one. A data
  // error does not come this way: it sets status_ outright.
  void raise_status(int status) { status_ = std::max(status_, status); }
  terminal::StandardOutput& output() { return output_; }
  files::FileChannels& files() { return files_; }
  base::ProcessState& state() { return state_; }

  // Answers `labels`, their readings made; gives false after a data error
  // (reported, status 255).
  bool answer(const std::vector<std::string_view>& labels) {
    // Kept from batch to batch: a fresh one of this size would be fresh
    // pages each time.
    std::vector<OperandReading>& readings = readings_;
    readings.clear();
    readings.reserve(labels.size());
    for (const std::string_view label : labels)
      readings.push_back(read_operand(label, lookups_.accepted_area_code));

    // One pass for the batch: each code's places, in file order.
    std::vector<int> slot(kHighest - kLowest + 1, -1);
    // Each place as it goes out, converted once however often it is asked.
    std::vector<std::vector<std::string>> places;
    std::vector<float> wanted;
    // Gives each distinct code one slot. The operands 212, 415, 212 set slot[112] to 0 and
    // slot[315] to 1 and leave two entries in `wanted`; the third operand reuses slot 0, so its
    // places are collected once and printed twice.
    for (const OperandReading& reading : readings) {
      if (reading.kind != OperandReading::Kind::kCode) continue;
      const int index = code_index(reading.area_code);
      if (index < 0 || slot[index] >= 0) continue;
      slot[index] = static_cast<int>(places.size());
      places.emplace_back();
      wanted.push_back(reading.area_code);
    }
    std::optional<base::ErrorNumber> failure;
    std::vector<std::string> report;
    if (!wanted.empty()) {
      try {
        // Both branches fill the same table, so the printing below does not depend on which one
        // ran. A lone code has slot 0, as the first one given out.
        if (wanted.size() == 1) {
          lookups_.find_places(files_, state_, wanted[0], [&](const base::TextValue& place) {
            places[0].push_back(shown_place(place));
          });
        } else {
          lookups_.read_records(files_, state_, [&](float code, const base::TextValue& place) {
            const int index = code_index(code);
            // The pass hands over records of all codes; those nobody asked for, or with a code
            // outside the table, are dropped here.
            if (index >= 0 && slot[index] >= 0) places[slot[index]].push_back(shown_place(place));
          });
        }
      } catch (const base::RaisedError& error) {
        failure = error.number;
        // Made before the files are closed, since the report asks files_ which file was in use and
        // which paths were missing.
        report = fatal_error_lines(error.number, files_, true);
        files_.close_all();
      }
    }
    // Only a batch that looked up a code needs zones. Operands that were all refused therefore
    // bring no complaint about a missing zones.tsv.
    if (time_ && !wanted.empty() && !failure) load_zones();

    try {
      if (!answer_in_order(labels, slot, places, failure.has_value())) {
        // The places found before the failure are out, then the report,
        // even when a write fails on the way: no error hides another.
        end_with_report(report);
        return false;
      }
    } catch (const base::OutputFailure& error) {
      // With no data error pending, the failed write goes up to run_command(). With one, both are
      // reported here and the data error decides the status.
      if (!failure) throw;
      terminal::write_error_line(write_failure_line(error.system_error));
      for (const std::string& text : report) terminal::write_error_line(text);
      status_ = kDataError;
      return false;
    }
    // Each batch is flushed, so that its answers are out before the caller waits for more lines of
    // standard input.
    output_.flush();
    return true;
  }

  // The answers of `labels` in their order, from the places in each code's
  // slot; gives false at the first code looked up when the pass `failed`.
  bool answer_in_order(const std::vector<std::string_view>& labels, const std::vector<int>& slot,
                       const std::vector<std::vector<std::string>>& places, bool failed) {
    // readings_ was filled from these same labels by answer(), so index i means the same operand
    // in both.
    const std::vector<OperandReading>& readings = readings_;
    for (size_t i = 0; i < labels.size(); ++i) {
      const OperandReading& reading = readings[i];
      if (reading.kind == OperandReading::Kind::kRefused) {
        tell(shown(labels[i]) + ": " + reading.refusal);
        raise_status(kUsageError);
        continue;
      }
      // Relies on a kCode reading holding a whole code from 100 to 999: only those were given a
      // slot.
      const std::vector<std::string>& found = places[slot[code_index(reading.area_code)]];
      if (!found.empty()) {
        // Converted once for all the places of this operand. The places were converted while they
        // were collected, so both go out as they stand.
        const std::string label = labelled_ ? terminal::text_for(out_, labels[i]) + "\t" : "";
        for (const std::string& place : found) {
          output_.write(label);
          output_.write(place);
          output_.write("\n");
        }
      }
      // After a broken pass the list for this code may be incomplete. What was found is printed,
      // but "not located" would be a guess, and the operands after it are left unanswered.
      if (failed) return false;
      if (found.empty()) {
        tell(shown(labels[i]) + ": not located");
        raise_status(kSomeNotFound);
        continue;
      }
      if (time_) zone_lines(labels[i], reading.area_code);
    }
    return true;
  }

  // `place` as standard output is given it.
  std::string shown_place(const base::TextValue& place) const {
    // The place is turned into UTF-8 first where the output takes it, and only then fitted to the
    // target; the reverse order would treat code page 437 bytes as text of the locale.
    return terminal::text_for(out_, place_for_locale(place, out_.utf8));
  }

  // One line of standard output: the label and a tab when answers are
  // labelled, then `text`, safe for a terminal.
  void line(std::string_view label, std::string_view text) {
    if (labelled_) {
      output_.write(terminal::text_for(out_, label));
      output_.write("\t");
    }
    output_.write(terminal::text_for(out_, text));
    output_.write("\n");
  }

  // A line on standard error, after everything before it on standard output.
  void tell(const std::string& text) {
    output_.flush();
    terminal::write_error_line(with_program(text));
  }

  // The zone lines of `code` under `label`.
  void zone_lines(std::string_view label, float code) {
    // No table was loaded, and load_zones() has already said why, so there is nothing to add for
    // each code.
    if (!zones_) return;
    const int index = code_index(code);
    // An entry has three states: no value when zones.tsv does not list the code, an empty list
    // when it lists the code without a zone, and otherwise the zones. The first two get different
    // messages.
    const std::optional<std::vector<std::string>>* zones =
        index >= 0 ? &zones_->zones[index] : nullptr;
    if (!zones || !*zones) {
      line(label, std::string("No time zone: ") + code_text(code) + " is not in " + kZonesName);
      return;
    }
    if ((*zones)->empty()) {
      line(label, "No time zone: not a geographic code");
      return;
    }
    for (const std::string& zone : **zones) line(label, zone_line(zone));
  }

  // "ZONE: its time now", read from the tz database once a run for each zone:
  // the time is the run's one moment.
  const std::string& zone_line(const std::string& zone) {
    // now_ must be set before the first call, because the text made here is kept for the rest of
    // the run. load_zones() sets it before it fills zones_, without which zone_lines() returns
    // early.
    auto [at, added] = zone_lines_.try_emplace(zone);
    if (added) {
      const std::optional<std::string> now = platform::zone_time(zone, now_);
      at->second = zone + ": " + (now ? *now : "not in the system's time-zone database");
    }
    return at->second;
  }

  // Reads zones.tsv once; when it is missing or malformed, one line says so
  // and the answers come without zones.
  void load_zones() {
    if (zones_tried_) return;
    // Set before anything can fail, so that a missing or faulty file is complained about once and
    // not again for each batch.
    zones_tried_ = true;
    now_ = platform::now_seconds();
    const std::string path = zones_path(fallback_);
    std::string text;
    try {
      // Channels of their own: an error with zones.tsv leaves the file in use and the missing
      // paths of files_ alone, which a later data error report reads.
      files::FileChannels zone_files;
      zone_files.open_input(path, 1);
      files::FileChannel& channel = zone_files.channel(1);
      for (int byte = channel.next_byte(); byte != files::FileChannel::kEnd;
           byte = channel.next_byte())
        text += static_cast<char>(byte);
    } catch (const base::RaisedError& error) {
      tell(path + ": " + std::string(base::message_text(error.number)) +
           "; the answers come without time zones");
      return;
    }
    // Parsed into a local table and moved to zones_ only when the whole text is good. A fault
    // halfway would otherwise leave the first codes with zones and the rest reported as not
    // listed.
    ZoneTable table;
    const std::string fault = parse_zone_table(text, table);
    if (!fault.empty()) {
      tell(path + ": " + fault + "; the answers come without time zones");
      return;
    }
    zones_ = std::move(table);
  }

  // The end after a data error: what is written goes out, then the report;
  // a write that fails is told first.
  void end_with_report(const std::vector<std::string>& report) {
    try {
      output_.flush();
    } catch (const base::OutputFailure& failure) {
      terminal::write_error_line(write_failure_line(failure.system_error));
    }
    for (const std::string& text : report) terminal::write_error_line(text);
    // Assigned, not raised: a data error decides the exit status whatever the answers before it
    // gave.
    status_ = kDataError;
  }

 private:
  const CodeLookups& lookups_;
  bool time_;
  bool labelled_;
  terminal::TextTarget out_;
  std::string fallback_;
  terminal::StandardOutput output_;
  files::FileChannels files_;
  base::ProcessState state_;
  int status_ = kAllFound;
  bool zones_tried_ = false;
  std::optional<ZoneTable> zones_;
  std::time_t now_ = 0;
  std::map<std::string, std::string> zone_lines_;  // zone_line()'s, by zone
  std::vector<OperandReading> readings_;
};

// The lookups of the operands, "-" standing for the lines of standard input;
// gives the exit status.
int run_lookups(const CommandLine& line, const CodeLookups& lookups) {
  // Operands are answered in the order given, standard input in the place of its "-". For `212 -
  // 415`, 212 is answered before the first line is read, and 415 after the last.
  const std::vector<std::string>& operands = line.codes;
  // A lone "-" is labelled too, as it may stand for many codes.
  const bool labelled = operands.size() > 1 ||
                        std::find(operands.begin(), operands.end(), "-") != operands.end();
  Answers answers(lookups, line.time, labelled);
  std::vector<std::string_view> batch;  // views of the operands or of `lines`
  // A single plain operand reserves room for one view. With "-" or several operands the sum
  // exceeds kBatch, so the full batch of 4096 is reserved.
  batch.reserve(std::min(kBatch, operands.size() + (labelled ? kBatch : 0)));
  std::vector<std::string> lines;
  const auto answer_batch = [&] {
    // An empty batch counts as success, so callers need not test for one, for example when "-" is
    // the first operand.
    const bool going_on = batch.empty() || answers.answer(batch);
    batch.clear();
    return going_on;
  };
  terminal::InputLines input;
  for (const std::string& operand : operands) {
    if (operand != "-") {
      batch.push_back(operand);
      if (batch.size() == kBatch && !answer_batch()) return answers.status();
      continue;
    }
    // What was gathered so far must be answered before `batch` is reused for the lines, or those
    // operands would be lost.
    if (!answer_batch()) return answers.status();
    while (input.next_batch(lines, kBatch)) {
      batch.assign(lines.begin(), lines.end());
      const bool going_on = answer_batch();
      // Cleared only after answer_batch() has emptied `batch`, whose views point into these
      // strings.
      lines.clear();
      if (!going_on) return answers.status();
    }
    // A read error does not end the run: the lines that arrived are answered, and the operands
    // after "-" still follow.
    if (input.read_error() != 0) {
      answers.tell(std::string("standard input: read error: ") + strerror(input.read_error()));
      answers.raise_status(kUsageError);
    }
  }
  // The result is not needed, since nothing follows; a data error has already set the status
  // returned below.
  answer_batch();
  return answers.status();
}

// --find: every record whose place holds each word of the text, labelled
// with its code.
int run_find(const CommandLine& line, const CodeLookups& lookups) {
  Answers answers(lookups, line.time, true);
  struct Match {
    float code;
    base::TextValue place;
  };
  // Matches are gathered in full before any is printed, because the zones are loaded after the
  // pass, and only if something matched.
  std::vector<Match> matches;
  std::vector<std::string> report;
  try {
    lookups.read_records(answers.files(), answers.state(),
                         [&](float code, const base::TextValue& place) {
                           if (place_matches(place, line.find)) matches.push_back({code, place});
                         });
  } catch (const base::RaisedError& error) {
    report = fatal_error_lines(error.number, answers.files(), true);
    answers.files().close_all();
  }
  // A data error leaves out the zones, but the matches found before it are still printed, ahead of
  // the report.
  if (line.time && report.empty() && !matches.empty()) answers.load_zones();
  for (const Match& match : matches) {
    const std::string code = code_text(match.code);
    answers.line(code, place_for_locale(match.place, terminal::utf8_locale()));
    if (line.time && report.empty()) answers.zone_lines(code, match.code);
  }
  if (!report.empty()) {
    answers.end_with_report(report);
    return answers.status();
  }
  if (matches.empty()) {
    answers.tell(shown(line.find) + ": no place holds it");
    return kSomeNotFound;
  }
  answers.output().flush();
  return kAllFound;
}

// --check [FILE].
int run_check(const CommandLine& line, const CodeLookups& lookups) {
  terminal::StandardOutput output;
  files::FileChannels files;
  // An empty name stands for the default file. Only then is the installed folder a fallback: a
  // FILE named by the user and missing must give an error, not a check of another file.
  const std::string file = line.codes.empty() ? std::string() : line.codes[0];
  if (file.empty())
    files.set_fallback_folder(platform::installed_data_folder(platform::executable_path()));
  int status = 0;
  std::vector<std::string> lines;
  try {
    lines = lookups.check_data_file(files, file, status);
  } catch (const base::RaisedError& error) {
    // Nothing has been written to standard output yet, so the report stands alone.
    for (const std::string& text : fatal_error_lines(error.number, files, true))
      terminal::write_error_line(text);
    return kDataError;
  }
  const terminal::TextTarget out = terminal::standard_output_target();
  for (const std::string& text : lines) {
    output.write(terminal::text_for(out, text));
    output.write("\n");
  }
  output.flush();
  return status;
}

}  // namespace

// Reads an operand as a whole telephone number. "1-800-FLOWERS" becomes 18003569377, loses its
// leading 1 and gives "800". Otherwise nothing is returned, and `digits` tells whether the operand
// looked like a number of the wrong length: it is then the count of digits, else 0.
std::optional<std::string> number_area_code(std::string_view operand, size_t& digits) {
  digits = 0;
  std::string number;
  bool number_shaped = true;
  for (size_t i = 0; i < operand.size(); ++i) {
    const char c = operand[i];
    if (c >= '0' && c <= '9') {
      number += c;
    } else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
      // The keypad: ABC DEF GHI JKL MNO PQRS TUV WXYZ on 2 to 9.
      static constexpr char kKeypad[] = "22233344455566677778889999";
      // Setting bit 0x20 makes the letter lower case, so one table of 26 serves both: 'F' and 'f'
      // have index 5 and give '3'.
      number += kKeypad[(c | 0x20) - 'a'];
    } else if (c == ' ' || c == '-' || c == '.' || c == '(' || c == ')' || (c == '+' && i == 0)) {
    } else {
      number_shaped = false;
    }
  }
  // A number holds a digit: --help and FLOWERS are no numbers.
  if (!number_shaped || operand.find_first_of("0123456789") == std::string_view::npos)
    return std::nullopt;
  // Only a leading 1 is dropped. Eleven digits that begin otherwise stay eleven, and are counted
  // as a wrong length below.
  if (number.size() == 11 && number[0] == '1') number.erase(0, 1);
  if (number.size() == 10) return number.substr(0, 3);
  // A plain decimal number (digits, one point, an exponent) is a code that
  // the prompt's rule refused, and keeps its message.
  size_t i = 0;
  // Moves `i` past a run of digits and gives its length. The steps below use it to walk sign,
  // mantissa and exponent in turn; the operand is a plain decimal if `i` arrives at its end.
  const auto digits_at = [&] {
    const size_t from = i;
    while (i < operand.size() && operand[i] >= '0' && operand[i] <= '9') ++i;
    return i - from;
  };
  if (i < operand.size() && (operand[i] == '+' || operand[i] == '-')) ++i;
  size_t mantissa = digits_at();
  if (i < operand.size() && operand[i] == '.') {
    ++i;
    mantissa += digits_at();
  }
  if (mantissa > 0 && i < operand.size() &&
      (operand[i] == 'E' || operand[i] == 'e' || operand[i] == 'D' || operand[i] == 'd')) {
    ++i;
    if (i < operand.size() && (operand[i] == '+' || operand[i] == '-')) ++i;
    // An exponent mark without digits, as in "12e", makes it no decimal. Going back to 0 keeps `i`
    // from equalling the operand's size in the test below.
    if (digits_at() == 0) i = 0;
  }
  const bool plain_decimal = mantissa > 0 && i == operand.size();
  // "1234" is a plain decimal below seven digits, so `digits` stays 0. "5550100" counts as 7 in
  // spite of being one, and "41-555" as 5 because of its hyphen.
  if (number.size() >= 4 && (!plain_decimal || number.size() >= kShortestLocalNumber))
    digits = number.size();
  return std::nullopt;
}

// Tries the prompt's rule first and the whole-number reading second, so whatever the prompt would
// take means the same here. The refusal kept is the most telling one: a bad area code within a
// number, then a wrong count of digits, then the general message.
OperandReading read_operand(std::string_view operand,
                            std::optional<float> (*accepted_area_code)(std::string_view)) {
  OperandReading reading;
  // Three digits from 100 to 999 are what the rule takes as they stand,
  // and what lists are mostly made of.
  if (operand.size() == 3 && operand[0] >= '1' && operand[0] <= '9' && operand[1] >= '0' &&
      operand[1] <= '9' && operand[2] >= '0' && operand[2] <= '9') {
    reading.kind = OperandReading::Kind::kCode;
    reading.area_code = static_cast<float>((operand[0] - '0') * 100 + (operand[1] - '0') * 10 +
                                           (operand[2] - '0'));
    return reading;
  }
  // Kept for the end: the message of a raised error is added to it, but it is used only if the
  // operand does not look like a telephone number either.
  std::string refusal = "not a three-digit area code";
  try {
    if (const std::optional<float> code = accepted_area_code(operand)) {
      reading.kind = OperandReading::Kind::kCode;
      reading.area_code = *code;
      return reading;
    }
  } catch (const base::RaisedError& error) {
    refusal += " (";
    refusal += base::message_text(error.number);
    refusal += ")";
  }
  size_t digits = 0;
  if (const std::optional<std::string> area = number_area_code(operand, digits)) {
    // Whether the rule gives nothing or raises an error, the refusal that follows names the area
    // code, which the user may not have typed as a separate part.
    try {
      if (const std::optional<float> code = accepted_area_code(*area)) {
        reading.kind = OperandReading::Kind::kCode;
        reading.area_code = *code;
        return reading;
      }
    } catch (const base::RaisedError&) {
    }
    reading.refusal = "area code " + *area + " is not from 100 to 999";
    return reading;
  }
  if (digits > 0) {
    reading.refusal = "not a whole number: " + std::to_string(digits) +
                      " digits, where a North American number has 10 (or 11 beginning with 1)";
    return reading;
  }
  reading.refusal = refusal;
  return reading;
}

// True when each word of `text` begins some word of `place`, in any order: "york new" matches "New
// York City", "ork" does not. Two words of `text` may match at the same spot.
bool place_matches(std::string_view place, std::string_view text) {
  const auto word_byte = [](char c) {
    // Bytes from 0x80 up count as letters, so an accented letter does not split a word. lower()
    // folds only A to Z, so such bytes must be equal to match.
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
           static_cast<unsigned char>(c) >= 0x80;
  };
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c | 0x20) : c; };
  bool any = false;
  for (size_t i = 0; i < text.size();) {
    if (!word_byte(text[i])) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < text.size() && word_byte(text[end])) ++end;
    const std::string_view word = text.substr(i, end - i);
    i = end;
    any = true;
    bool found = false;
    // The bound keeps place[at + k] inside the place, and a word longer than the place is not
    // compared at all.
    for (size_t at = 0; at + word.size() <= place.size() && !found; ++at) {
      // A match may start only at the beginning or after a byte that belongs to no word.
      if (at > 0 && word_byte(place[at - 1])) continue;
      size_t k = 0;
      while (k < word.size() && lower(place[at + k]) == lower(word[k])) ++k;
      found = k == word.size();
    }
    if (!found) return false;
  }
  // A text without any word matches nothing. parse_command_line() relies on this to refuse such a
  // search.
  return any;
}

// Gives an empty string when the whole text is good, otherwise the first fault with its line
// number. Lines before the fault have already been stored, so the caller must discard `table`
// after one.
std::string parse_zone_table(std::string_view text, ZoneTable& table) {
  size_t number = 0;
  int previous = -1;
  for (size_t position = 0; position < text.size();) {
    size_t end = text.find('\n', position);
    // The last line may lack its newline; `position` then goes one past the end, which stops the
    // loop.
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(position, end - position);
    position = end + 1;
    ++number;
    const std::string at = "line " + std::to_string(number) + ": ";
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Comment lines are skipped but counted, so that the numbers in messages agree with an
    // editor's.
    if (!line.empty() && line.front() == '#') continue;
    const size_t tab = line.find('\t');
    // Both tabs are required, so a blank line is a fault. What follows the second tab is not
    // looked at.
    const size_t second = tab == std::string_view::npos ? tab : line.find('\t', tab + 1);
    if (second == std::string_view::npos) return at + "not CODE, ZONES and NOTE between tabs";
    const std::string_view code = line.substr(0, tab);
    if (code.size() != 3 || code.find_first_not_of("0123456789") != std::string_view::npos ||
        code[0] == '0')
      return at + "no code from 100 to 999";
    const int value = (code[0] - '0') * 100 + (code[1] - '0') * 10 + (code[2] - '0');
    // Strict order also refuses a code listed twice, whose second line would otherwise replace the
    // first.
    if (value <= previous) return at + "the codes are not in ascending order";
    previous = value;
    std::vector<std::string> zones;
    const std::string_view names = line.substr(tab + 1, second - tab - 1);
    // An empty field skips the loop and leaves an empty list, which is how a code that has no zone
    // is written.
    for (size_t from = 0; from < names.size();) {
      size_t space = names.find(' ', from);
      if (space == std::string_view::npos) space = names.size();
      if (space == from) return at + "zones not separated by single spaces";
      zones.emplace_back(names.substr(from, space - from));
      from = space + 1;
      // A space at the very end would let the loop stop without a fault, so it is caught here; the
      // test above sees only leading and double spaces.
      if (space + 1 == names.size()) return at + "zones not separated by single spaces";
    }
    // Stored even when empty: the entry then has a value, which sets a listed code without zones
    // apart from one that is not listed.
    table.zones[value - kLowest] = std::move(zones);
  }
  return {};
}

// Options and operands may be mixed in any order until "--". Faults in a single option return from
// inside the loop; whether the options go together is judged after it, once all are known.
CommandLine parse_command_line(std::vector<std::string> arguments) {
  CommandLine line;
  // The operands are gathered at the front of `arguments` itself, which
  // then becomes line.codes: a long list is not copied.
  size_t operands = 0;
  std::optional<CommandLine::Action> asked;  // --help or --version, the first one
  bool find = false;
  bool check = false;
  bool options_ended = false;
  for (size_t a = 0; a < arguments.size(); ++a) {
    // The reference stays with this argument when an option takes the next one as its value and
    // advances `a`.
    const std::string& argument = arguments[a];
    // "-" and an empty argument are operands; this test also ensures that what gets past it has a
    // second character to look at.
    if (options_ended || argument == "-" || argument.empty() || argument[0] != '-') {
      // `operands` is at most `a`, so the move overwrites only arguments already dealt with. When
      // they are equal, moving a string onto itself is avoided.
      if (operands != a) arguments[operands] = std::move(arguments[a]);
      ++operands;
      continue;
    }
    if (argument == "--") {
      options_ended = true;
      continue;
    }
    const auto take = [&](OptionId id, std::optional<std::string> value) {
      switch (id) {
        case OptionId::kHelp:
          if (!asked) asked = CommandLine::Action::kHelp;
          break;
        case OptionId::kVersion:
          if (!asked) asked = CommandLine::Action::kVersion;
          break;
        case OptionId::kTime:
          line.time = true;
          break;
        case OptionId::kFind:
          find = true;
          line.find = value.value_or("");
          break;
        case OptionId::kCheck:
          check = true;
          break;
      }
    };
    if (argument[1] != '-') {
      // Short options, bundled: -t, -f TEXT (or -fTEXT).
      for (size_t i = 1; i < argument.size(); ++i) {
        const char letter = argument[i];
        if (letter == 't') {
          take(OptionId::kTime, std::nullopt);
        } else if (letter == 'f') {
          // The rest of the bundle is the text: "-tf toronto" sets the time and searches for
          // toronto, while "-ft" searches for "t" and sets no time.
          std::string value = argument.substr(i + 1);
          if (value.empty()) {
            if (a + 1 == arguments.size())
              return usage_error("option requires an argument -- 'f'");
            value = arguments[++a];
          }
          take(OptionId::kFind, value);
          break;
        } else {
          return usage_error(std::string("invalid option -- '") + shown(std::string(1, letter)) +
                             "'");
        }
      }
      continue;
    }
    const std::string_view text = std::string_view(argument).substr(2);
    const size_t equals = text.find('=');
    // Without '=', `equals` is npos and the name is the whole text.
    const std::string_view name = text.substr(0, equals);
    const LongOption* match = nullptr;
    int matches = 0;
    for (const LongOption& option : kLongOptions) {
      // An exact name ends the search at once, so it would win over a longer name that begins with
      // it.
      if (option.name == name) {
        match = &option;
        matches = 1;
        break;
      }
      if (option.name.starts_with(name)) {
        match = &option;
        ++matches;
      }
    }
    if (matches == 0) return usage_error("unrecognized option '" + shown(argument) + "'");
    if (matches > 1) return usage_error("option '" + shown(argument) + "' is ambiguous");
    const std::string long_name = "--" + std::string(match->name);
    std::optional<std::string> value;
    if (equals != std::string_view::npos) {
      if (!match->takes_argument)
        return usage_error("option '" + long_name + "' doesn't allow an argument");
      // "--find=" gives an empty value, which counts as given here and is refused later for
      // holding no word.
      value = std::string(text.substr(equals + 1));
    } else if (match->takes_argument) {
      if (a + 1 == arguments.size())
        return usage_error("option '" + long_name + "' requires an argument");
      // The next argument is taken whatever it looks like, even one that begins with '-'.
      value = arguments[++a];
    }
    take(match->id, value);
  }
  // Drops the options and the moved-from strings behind the gathered operands.
  arguments.resize(operands);
  line.codes = std::move(arguments);
  // Help and version come before the tests of what goes together, so `--help --find x --check`
  // still shows help. A malformed option has already returned its error from the loop.
  if (asked) {
    line.action = *asked;
    line.codes.clear();
    return line;
  }
  if (find && check) return usage_error("--find and --check go one at a time");
  if (find) {
    if (!line.codes.empty()) return usage_error("extra operand '" + shown(line.codes[0]) + "'");
    // A text that holds a word always matches itself, so this fails exactly when there is no word
    // in it.
    if (!place_matches(line.find, line.find))
      return usage_error("--find: " + shown(line.find) + " holds no word to look for");
    line.action = CommandLine::Action::kFind;
    return line;
  }
  if (check) {
    if (line.time) return usage_error("--check takes no --time");
    if (line.codes.size() > 1) return usage_error("extra operand '" + shown(line.codes[1]) + "'");
    line.action = CommandLine::Action::kCheck;
    return line;
  }
  // With neither operands nor --time, the action stays the one a new CommandLine has.
  if (!line.codes.empty()) {
    line.action = CommandLine::Action::kLookups;
  } else if (line.time) {
    return usage_error("--time needs a CODE");
  }
  return line;
}

std::string usage_text(std::string_view installed_data) {
  std::string text =
      "Usage: dialzon [-t] [CODE]...\n"
      "   or: dialzon [-t] -f TEXT\n"
      "   or: dialzon --check [FILE]\n"
      "   or: dialzon --help | --version\n"
      "Tell which place a three-digit North American telephone area code belongs to.\n"
      "\n"
      "With no CODE, draw the lookup screen on the terminal: it asks for a code,\n"
      "shows every place that has it, and asks whether to look up another. With\n"
      "standard input and output redirected, the answers are read from standard\n"
      "input and the dialogue's text is written to standard output.\n"
      "With CODEs, print the places of each CODE, one a line, without the screen.\n"
      "A CODE is taken as the prompt takes an answer (at most three characters,\n"
      "a value from 100 to 999), or is a whole number: 10 digits, or 11 beginning\n"
      "with 1, with spaces, '-', '.', '(', ')' and a leading '+' between them and\n"
      "letters read as the keypad's digits, as in 1-800-FLOWERS. With more than\n"
      "one CODE, or with -, each line starts with its CODE and a tab. The CODE -\n"
      "reads codes from standard input, one a line.\n"
      "\n"
      "  -t, --time       add each code's time zones and the time there now\n"
      "  -f, --find=TEXT  list the code and place of every record whose place holds\n"
      "                   each word of TEXT at the start of a word, ignoring case\n"
      "      --check      check FILE (default: the AC.DAT a lookup reads): one line\n"
      "                   per problem, then the count of records read\n"
      "      --help       show this help and exit\n"
      "      --version    show the version and the origin of the data and exit\n"
      "\n"
      "Examples:\n"
      "  dialzon '(415) 555-0100' 212    San Francisco, then New York City, labelled\n"
      "  dialzon -t 208                  Idaho, with both of its time zones\n"
      "  dialzon --find toronto          the codes whose place names Toronto\n"
      "  cut -d, -f1 calls.csv | dialzon -    a list of numbers, in one pass\n"
      "  dialzon --check my/AC.DAT       what a lookup would make of a file\n"
      "\n"
      "The area codes are read from AC.DAT in the current folder; when there is\n"
      "none, from the one installed with the program";
  // The sentence before this is left open: it ends with a full stop when no installed file is
  // known, else with a colon and the file's path.
  if (installed_data.empty()) {
    text += ".\n";
  } else {
    text += ":\n  ";
    text += installed_data;
    text += "\n";
  }
  text +=
      "The time zones are read from zones.tsv beside that AC.DAT, the times from\n"
      "the system's time-zone database (" + std::string(platform::kZoneFolder) + ").\n"
      "\n"
      "Keys at the prompt: Enter ends the code. Left, Right, Home, End, Ctrl+Left\n"
      "and Ctrl+Right move; Backspace and Del delete; Ins switches insert mode on\n"
      "and off; Esc erases the line and Ctrl+E the rest of it; Tab types blanks;\n"
      "Ctrl+T shows the function-key line; Ctrl+C stops the program.\n"
      "At \"Find another? (y/n):\" the key Y starts over and N ends.\n"
      "\n"
      "Exit status: 0 when every CODE was found (and after N), when --find found a\n"
      "place and when --check found no problem; 1 when a CODE was not found, --find\n"
      "found nothing or --check found problems; 2 for a CODE that is no three-digit\n"
      "area code or whole number, or a wrong option; 74 when writing the output\n"
      "failed (a full disk); 255 when AC.DAT is missing, unreadable or malformed.\n"
      "\n"
      "Full documentation: man dialzon\n";
  return text;
}

std::string version_text() {
  return std::string("dialzon ") + DIALZON_VERSION +
         "\n"
         "Shipped AC.DAT: made from the data of " DIALZON_DATA_SOURCE
         "\n";
}

// The first line, wanted only with `copy_report`, gives the error and the file concerned. The
// second is added when two paths were tried, and names both the current folder's and the fallback.
std::vector<std::string> fatal_error_lines(base::ErrorNumber number,
                                           const files::FileChannels& files, bool copy_report) {
  std::vector<std::string> lines;
  if (copy_report) {
    std::string line = with_program(base::message_text(number));
    if (!files.file_in_use().empty())
      line += " (" + files.file_in_use() + ")";
    else if (number == base::kInputPastEndOfFile)
      line += " (standard input)";  // the one input that is not a file
    lines.push_back(std::move(line));
  }
  const std::vector<std::string>& missing = files.missing_paths();
  if (missing.size() == 2) {
    lines.push_back(with_program("no " + missing[0] + ": tried " +
                                 platform::current_folder_path(missing[0]) + " and " +
                                 missing[1]));
  }
  return lines;
}

std::string write_failure_line(int system_error) {
  return with_program(std::string("write error: ") + strerror(system_error));
}

std::string place_for_locale(std::string_view place, bool utf8) {
  // The glyphs of code page 437 hold no control character: in UTF-8, the
  // place is safe for a terminal as it is converted.
  if (!utf8) return std::string(place);
  std::string text;
  text.reserve(place.size() + place.size() / 4);
  // The cast keeps bytes from 0x80 up from turning into negative values where char is signed.
  for (char c : place) text.append(platform::cp437_utf8(static_cast<uint8_t>(c)));
  return text;
}

// Starts the program proper and gives its exit status. The dialogue is run outside the `try`; the
// other actions let a failed write arrive here, so that all of them report it in the same words
// and with the same status.
int run_command(int argc, const char* const* argv, DialogueEntry dialogue,
                const CodeLookups& lookups) {
  // Before the data file is opened: it must not take a closed standard
  // descriptor's number.
  terminal::hold_standard_descriptors();
  std::vector<std::string> arguments;
  arguments.reserve(static_cast<size_t>(argc));
  // Starts at 1 to leave out the program's own name.
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  const CommandLine line = parse_command_line(std::move(arguments));
  if (line.action == CommandLine::Action::kDialogue) return run_program(dialogue);
  try {
    switch (line.action) {
      case CommandLine::Action::kHelp: {
        terminal::StandardOutput output;
        const std::string folder = platform::installed_data_folder(platform::executable_path());
        output.write(terminal::text_for(terminal::standard_output_target(),
                                        usage_text(folder.empty() ? folder : folder + "/" + kDataName),
                                        true));
        output.flush();
        return 0;
      }
      case CommandLine::Action::kVersion: {
        terminal::StandardOutput output;
        output.write(terminal::text_for(terminal::standard_output_target(), version_text(), true));
        output.flush();
        return 0;
      }
      case CommandLine::Action::kLookups:
        return run_lookups(line, lookups);
      case CommandLine::Action::kFind:
        return run_find(line, lookups);
      case CommandLine::Action::kCheck:
        return run_check(line, lookups);
      // The dialogue has already returned above, so only a usage error gets here; it leaves the
      // switch for the two lines at the end.
      case CommandLine::Action::kDialogue:
      case CommandLine::Action::kUsageError:
        break;
    }
  } catch (const base::OutputFailure& failure) {
    // As in the dialogue: a write that fails ends the program, and says so.
    terminal::write_error_line(write_failure_line(failure.system_error));
    return base::kWriteErrorExitCode;
  }
  terminal::write_error_line(with_program(line.error));
  terminal::write_error_line("Try 'dialzon --help' for more information.");
  return kUsageError;
}

}  // namespace runctl
