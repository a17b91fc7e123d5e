/*
 * Reads a line from the terminal or redirected input, lets it be edited in place and cuts it into
 * typed fields. read_line() checks its item list, then repeats prompt, LineEntry::run() and field
 * scan until the line fits. run() turns keys into edit codes, gathers plain characters in
 * typed_group_ and applies them before a command acts. The editor changes the line first;
 * show_change() and show_move() then bring the screen into step, working from the old cursor
 * index, where the screen cursor must still stand.
 */
#include "keyboard/line_entry.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/errors.h"
#include "base/rounding.h"
#include "convert/field_scan.h"

namespace keyboard {

namespace {

// Edit codes.
constexpr uint8_t kWordLeft = 2;
constexpr uint8_t kBreak = 3;
constexpr uint8_t kDeleteToEnd = 5;
constexpr uint8_t kWordRight = 6;
constexpr uint8_t kBackspace = 8;
constexpr uint8_t kTab = 9;
constexpr uint8_t kLineFeed = 10;
constexpr uint8_t kHome = 11;
constexpr uint8_t kEnter = 13;
constexpr uint8_t kEndKey = 14;
// command() has no case for this code, so a zero byte beeps. Character 16 itself cannot produce
// it, as control_key_map() makes that one a literal.
constexpr uint8_t kNullByte = 16;
constexpr uint8_t kToggleInsert = 18;
constexpr uint8_t kToggleKeyLine = 20;
constexpr uint8_t kEraseLine = 21;
constexpr uint8_t kRight = 28;
constexpr uint8_t kLeft = 29;
constexpr uint8_t kFirstFunctionKey = 32;
constexpr uint8_t kLastFunctionKey = 43;
constexpr uint8_t kDelete = 127;
constexpr uint8_t kOtherExtendedKey = 128;

constexpr uint8_t kEscape = 27;
constexpr uint8_t kBlank = ' ';
constexpr int kTabStop = 8;

struct ExtendedKey {
  uint8_t scan;
  uint8_t edit_code;
};

// The codes marked as no action (12, 26, 30, 31) have no case in command() either; they lie below
// the function-key range, so they beep.
constexpr ExtendedKey kExtendedKeys[] = {
    {115, kWordLeft},     // Ctrl+Left
    {117, kDeleteToEnd},  // Ctrl+End
    {116, kWordRight},    // Ctrl+Right
    {71, kHome},          // Home
    {119, 12},            // Ctrl+Home: no action
    {79, kEndKey},        // End
    {82, kToggleInsert},  // Ins
    {118, 26},            // Ctrl+PgDn: no action
    {77, kRight},         // Right
    {75, kLeft},          // Left
    {72, 30},             // Up: no action
    {80, 31},             // Down: no action
    {83, kDelete},        // Del
    {133, 42},            // F11
    {134, 43},            // F12
};

// Switches insert mode off before the command acts.
bool switches_insert_off(uint8_t code) {
  // kToggleInsert must stay out of this list: command() would clear the mode and then flip it, so
  // Ins could never switch it off. Backspace, Tab and Del also leave the mode as it is.
  switch (code) {
    case kWordLeft:
    case kBreak:
    case kDeleteToEnd:
    case kWordRight:
    case kLineFeed:
    case kHome:
    case kEnter:
    case kEndKey:
    case kEraseLine:
    case kRight:
    case kLeft:
      return true;
    default:
      return false;
  }
}

// The variant index of the destination each item kind needs.
std::optional<size_t> destination_index(uint8_t kind) {
  // The numbers follow the order of the alternatives in Destination; changing one order means
  // changing the other.
  switch (static_cast<convert::ItemKind>(kind)) {
    case convert::ItemKind::kText: return 0;
    case convert::ItemKind::kInteger16: return 1;
    case convert::ItemKind::kSingle: return 2;
    case convert::ItemKind::kDouble: return 3;
    case convert::ItemKind::kInteger32: return 4;
    case convert::ItemKind::kCurrency: return 5;
  }
  // A kind byte outside the enumeration ends here. An empty optional equals no index, so
  // read_line() rejects the list.
  return std::nullopt;
}

// The eight-byte kind keeps its value in units of 1/10,000.
constexpr double kCurrencyScale = 10000.0;

void store(const Destination& destination, convert::ScannedField& field) {
  std::visit(
      [&](auto* target) {
        using Target = std::remove_pointer_t<decltype(target)>;
        // The text is moved out, so a field can be stored once. A currency value of 1.5 becomes
        // 15000. The plain casts check no range: field.number must already fit the target.
        if constexpr (std::is_same_v<Target, base::TextValue>)
          *target = std::move(field.text);
        else if constexpr (std::is_same_v<Target, int64_t>)
          *target = base::round_half_away(field.number * kCurrencyScale);
        else
          *target = static_cast<Target>(field.number);
      },
      destination);
}

}  // namespace

uint8_t extended_key_map(uint8_t scan) {
  // Scan code 59 gives 32 and 68 gives 41; F11 and F12 have scan codes outside this run and come
  // from the table.
  if (scan >= 59 && scan <= 68) return static_cast<uint8_t>(kFirstFunctionKey + (scan - 59));
  for (const ExtendedKey& key : kExtendedKeys)
    if (key.scan == scan) return key.edit_code;
  return kOtherExtendedKey;
}

uint8_t control_key_map(uint8_t character) {
  switch (character) {
    case 0:
      return kNullByte;
    case 1:
    case 4:
    case 15:
    case 16:
    case 17:
    case 19:
    case 22:
    case 23:
    case 24:
    case 25:
    case 26:
      // Zero means no command: the character goes into the line as typed.
      return 0;
    case kEscape:
      return kEraseLine;
    default:
      return character;
  }
}

bool ordinary_key(platform::KeyPress key) {
  // The enhanced keyboard marks its grey keys with E0h (or F0h) instead of 0.
  const bool prefix = key.character == 0xE0 || key.character == 0xF0;
  // E0h with scan code 75 is the grey Left key, while E0h with scan code 0 is typed as a
  // character.
  return key.character != 0 && !(prefix && key.scan != 0);
}

EditKey edit_key(platform::KeyPress key) {
  if (ordinary_key(key)) return edit_key(key.character);
  // This test must precede the map, which would turn scan code 0 into 128, a beep instead of a
  // break.
  if (key == platform::kCtrlBreak) return {0, kBreak};
  return {key.scan, extended_key_map(key.scan)};
}

EditKey edit_key(uint8_t byte) {
  // Byte 127 is not below 32, so it is typed as a character; the delete command comes from the Del
  // key's scan code.
  return {byte, byte < 32 ? control_key_map(byte) : uint8_t{0}};
}

std::optional<EditKey> read_key(Keyboard& keyboard, const std::function<void()>& before_wait) {
  if (!keyboard.input_redirected()) return edit_key(keyboard.take_key(before_wait));
  if (before_wait) before_wait();
  const int byte = keyboard.read_byte();
  if (byte < 0) return std::nullopt;
  return edit_key(static_cast<uint8_t>(byte));
}

// Echo is decided once, here, and is off only when both input and output are redirected.
LineEntry::LineEntry(screen::Screen& screen, Keyboard& keyboard)
    : screen_(screen),
      keyboard_(keyboard),
      echo_(!(keyboard.input_redirected() && screen.output_redirected())) {}

const std::string& LineEntry::run() {
  // read_line() runs the same object again after a line that did not fit, so nothing of the
  // previous attempt may remain.
  editor_.reset();
  typed_group_.clear();
  const auto before_wait = [this] { screen_.flush(); };
  // A prompt that ended at the right edge leaves the cursor past the row.
  if (echo_) right_edge();
  for (;;) {
    // Keys that came faster than the screen was updated are applied as one
    // group; redirected input is never asked whether more is waiting.
    if (!typed_group_.empty() && !keyboard_.input_redirected() && !keyboard_.key_waiting())
      apply_typed_group();
    if (echo_)
      screen_.show_cursor(editor_.insert_mode() ? screen::CursorShape::kInsert
                                                : screen::CursorShape::kNormal);
    const std::optional<EditKey> key = read_key(keyboard_, before_wait);
    if (echo_) screen_.hide_cursor();
    if (!key) {
      // Characters still held back belong to the line, so they are applied before the cursor moves
      // behind the text.
      apply_typed_group();
      move_to_end();
      base::raise_error(base::kInputPastEndOfFile);
    }
    if (key->edit_code == 0) {
      // A group is accepted or refused whole. With redirected input, 256 plain characters followed
      // by Enter make 16 groups of 16: the first 15 fill 240 places, the last would reach 256,
      // past the limit of 255, so it is dropped with one beep and 240 characters stay.
      if (typed_group_.size() == static_cast<size_t>(kMaxTypedGroup)) apply_typed_group();
      typed_group_.push_back(static_cast<char>(key->character));
      continue;
    }
    // The command must see the characters typed before it; otherwise Backspace would delete an
    // older one.
    apply_typed_group();
    // The reference is to the editor's own buffer, so the next run() overwrites the line it names.
    if (command(key->edit_code)) return editor_.text();
  }
}

void LineEntry::apply_typed_group() {
  if (typed_group_.empty()) return;
  type_group(typed_group_);
  typed_group_.clear();
}

void LineEntry::type_group(std::string_view group) {
  // Both values are taken before the edit because the screen still shows the old line, and
  // show_change() needs to know how far that reached.
  const int old_cursor = editor_.cursor();
  const int old_length = editor_.length();
  const std::optional<int> first = editor_.apply_group(group);
  if (!first) {
    beep();
    return;
  }
  show_change(old_cursor, *first, old_length);
}

bool LineEntry::command(uint8_t code) {
  if (switches_insert_off(code)) editor_.set_insert_mode(false);
  const int old_cursor = editor_.cursor();
  const int old_length = editor_.length();
  auto changed = [&](std::optional<int> first) {
    if (first) show_change(old_cursor, *first, old_length);
  };
  auto move = [&](int index) {
    editor_.move_to(index);
    show_move(old_cursor);
  };
  switch (code) {
    case kWordLeft:
      move(editor_.word_left());
      break;
    case kBreak:
      // base::break_program() must not return: no break follows it, and control would run on into
      // delete to end.
      move_to_end();
      base::break_program();
    case kDeleteToEnd:
      changed(editor_.delete_to_end());
      break;
    case kWordRight:
      move(editor_.word_right());
      break;
    // The line stays as it is, but insert mode has already been switched off above.
    case kLineFeed:
      break;
    case kHome:
      move(0);
      break;
    case kEnter:
      finish_line();
      return true;
    case kEndKey:
      move(editor_.length());
      break;
    case kEraseLine:
      changed(editor_.erase());
      break;
    case kRight:
      // At the end of the line Right types a blank and so lengthens it; on a full line
      // type_group() beeps instead.
      if (old_cursor < old_length)
        move(old_cursor + 1);
      else
        type_group(std::string(1, kBlank));
      break;
    case kLeft:
      // At index 0 this asks for -1, which move_to() clamps to 0, so nothing moves.
      move(old_cursor - 1);
      break;
    case kBackspace:
      changed(editor_.delete_before());
      break;
    case kTab:
      // Tab stops count from the start of the line, not from the screen's left edge: index 3 gets
      // 5 blanks, index 8 gets 8. In overwrite mode the blanks replace the characters there.
      type_group(std::string(kTabStop - old_cursor % kTabStop, kBlank));
      break;
    case kToggleInsert:
      editor_.set_insert_mode(!editor_.insert_mode());
      break;
    case kToggleKeyLine:
      screen_.set_key_line(!screen_.key_line_on());
      break;
    case kDelete:
      changed(editor_.delete_under());
      break;
    default:
      if (code < kFirstFunctionKey || code > kLastFunctionKey) beep();
  }
  return false;
}

void LineEntry::finish_line() {
  const std::string& text = editor_.text();
  if (screen_.output_redirected()) {
    // The screen echo never reached standard output; the line goes there whole.
    for (char c : text) screen_.write_char(static_cast<uint8_t>(c));
    return;
  }
  // The position is saved because rewriting the tail moves the cursor. echo_ needs no test: with
  // output not redirected it is true.
  const int row = screen_.cursor().row;
  const int column = screen_.cursor().column;
  rewrite(editor_.cursor(), editor_.length());
  right_edge();
  screen_.place_cursor(row, column);
}

void LineEntry::move_to_end() {
  const int old_cursor = editor_.cursor();
  editor_.move_to(editor_.length());
  show_move(old_cursor);
}

void LineEntry::show_change(int old_cursor, int first_changed, int old_length) {
  if (!echo_) return;
  // Going forward is done by writing, so the rewrite starts no later than the old cursor. Example:
  // Backspace at index 2 of ABCDE changes index 1 onwards. The cursor steps back 1, CDE is
  // written, one blank wipes the old last character, and 1 + 4 - 1 = 4 steps back lead to index 1.
  const int start = std::min(first_changed, old_cursor);
  step_back(old_cursor - start);
  rewrite(start, editor_.length());
  const int blanks = std::max(0, old_length - editor_.length());
  for (int i = 0; i < blanks; ++i) screen_.write_glyph(kBlank);
  step_back(blanks + editor_.length() - editor_.cursor());
  right_edge();
}

void LineEntry::show_move(int old_cursor) {
  if (!echo_) return;
  if (editor_.cursor() < old_cursor)
    step_back(old_cursor - editor_.cursor());
  else
    rewrite(old_cursor, editor_.cursor());
  right_edge();
}

void LineEntry::step_back(int steps) {
  for (int i = 0; i < steps; ++i) {
    const int row = screen_.cursor().row;
    const int column = screen_.cursor().column;
    // Steps follow screen cells, since the line may begin anywhere in a row and span several. At
    // width 80, three steps from row 5, column 2 end at row 4, column 79. At the top left corner
    // the cursor stays put.
    if (column > 1)
      screen_.place_cursor(row, column - 1);
    else if (row > 1)
      screen_.place_cursor(row - 1, screen_.width());
  }
}

void LineEntry::rewrite(int from, int to) {
  const std::string& text = editor_.text();
  for (int i = from; i < to; ++i) screen_.write_glyph(static_cast<uint8_t>(text[i]));
}

void LineEntry::right_edge() {
  // Column width + 1 means the last cell was just filled and the cursor has not yet wrapped.
  // Writing the character under the cursor forces the wrap without altering the text, and one step
  // back puts the cursor on that character, in column 1.
  if (screen_.cursor().column != screen_.width() + 1) return;
  screen_.write_glyph(editor_.char_under_cursor());
  step_back(1);
}

void read_line(screen::Screen& screen, Keyboard& keyboard, std::string_view prompt,
               std::span<const uint8_t> item_list, std::span<const Destination> destinations) {
  if (item_list.size() < 3) base::raise_error(base::kIllegalFunctionCall);
  // The count includes the flags byte: one item gives the bytes 2, 0, flags, kind. A count of 1
  // means no items, and any line then fits.
  const size_t count = item_list[0] | (size_t{item_list[1]} << 8);
  if (count < 1 || item_list.size() < 2 + count || destinations.size() != count - 1)
    base::raise_error(base::kIllegalFunctionCall);
  const uint8_t flags = item_list[2];
  const std::span<const uint8_t> kinds = item_list.subspan(3, count - 1);
  // All kinds are compared before the prompt appears, so a mismatch leaves screen and destinations
  // untouched.
  for (size_t i = 0; i < kinds.size(); ++i)
    if (destination_index(kinds[i]) != destinations[i].index())
      base::raise_error(base::kIllegalFunctionCall);

  LineEntry entry(screen, keyboard);
  std::vector<convert::ScannedField> fields;
  for (;;) {
    screen.write_text(prompt);
    if (!(flags & kNoQuestionMark)) {
      screen.write_char('?');
      screen.write_char(' ');
    }
    const std::string& line = entry.run();
    if (!(flags & kStayOnLine)) {
      screen.new_line();
      // Here the echo went to the screen while the line went to standard output, so the screen
      // gets a carriage return of its own.
      if (screen.output_redirected() && !keyboard.input_redirected())
        screen.write_char_to_screen(13);
    }

    fields.clear();
    bool fits = true;
    // run() is outside this block, so a break or the end of input reaches the caller instead of
    // causing another prompt.
    try {
      size_t position = 0;
      for (size_t i = 0; i < kinds.size() && fits; ++i) {
        convert::ScannedField field =
            convert::scan_field(line, position, static_cast<convert::ItemKind>(kinds[i]));
        const bool last = i + 1 == kinds.size();
        // With two items, 5 fails because the first field ends the line, and 5,6,7 fails because
        // the second ends at a comma.
        fits = field.terminator == (last ? convert::kEndOfLine : ',');
        position = field.next;
        fields.push_back(std::move(field));
      }
    } catch (const base::RaisedError& error) {
      // The one error that is not fatal: shown, then the line is asked again.
      screen.new_line();
      screen.write_text(base::message_text(error.number));
      fits = false;
    }
    if (fits) {
      // Storing waits until the whole line has been scanned, so a refused line changes no
      // destination.
      for (size_t i = 0; i < fields.size(); ++i) store(destinations[i], fields[i]);
      return;
    }
    screen.new_line();
    screen.write_text(base::message_text(base::kRedoFromStart));
    screen.new_line();
  }
}

base::TextValue read_text_line(screen::Screen& screen, Keyboard& keyboard) {
  // One item and the flags byte follow the count.
  static constexpr uint8_t kOneTextItem[] = {2, 0, kNoQuestionMark,
                                             static_cast<uint8_t>(convert::ItemKind::kText)};
  base::TextValue text;
  // A text pointer selects alternative 0, the index destination_index() gives for a text item, so
  // read_line()'s type check passes.
  const Destination destinations[] = {&text};
  read_line(screen, keyboard, "", kOneTextItem, destinations);
  return text;
}

}  // namespace keyboard
