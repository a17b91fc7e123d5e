// Test rig for line entry and the key poll: an in-memory screen (with a
// display that only counts beeps and records the cursor shape) and a key
// script. Scripts are plain characters with named keys in braces, "{Left}",
// optionally repeated, "{Left*3}"; "{wait}" splits the script into batches,
// each made waiting only once the program waits for a key with none left.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "keyboard/keyboard.h"
#include "platform/display.h"
#include "platform/scripted_input_testutil.h"
#include "platform/string_sink_testutil.h"
#include "screen/screen.h"

namespace keyboard::testutil {

// Thrown when the program waits for a key the script does not have.
struct OutOfKeys {};

class CountingDisplay : public platform::Display {
 public:
  void present(const platform::VideoMemory&) override { ++presents; }
  void beep() override { ++beeps; }
  int presents = 0;
  int beeps = 0;
};

inline const std::map<std::string, platform::KeyPress, std::less<>>& named_keys() {
  static const std::map<std::string, platform::KeyPress, std::less<>> keys = {
      {"Enter", {13, 28}},     {"Esc", {27, 1}},         {"BS", {8, 14}},
      {"Tab", {9, 15}},        {"CtrlBS", {127, 14}},    {"Right", {0, 77}},
      {"Left", {0, 75}},       {"Up", {0, 72}},          {"Down", {0, 80}},
      {"Home", {0, 71}},       {"End", {0, 79}},         {"Ins", {0, 82}},
      {"Del", {0, 83}},        {"PgUp", {0, 73}},        {"PgDn", {0, 81}},
      {"F1", {0, 59}},         {"F10", {0, 68}},         {"F11", {0, 133}},
      {"F12", {0, 134}},       {"CtrlLeft", {0, 115}},   {"CtrlRight", {0, 116}},
      {"CtrlEnd", {0, 117}},   {"CtrlHome", {0, 119}},   {"CtrlPgDn", {0, 118}},
      {"ShiftTab", {0, 15}},   {"AltX", {0, 45}},        {"Unknown", {0, 0xFF}},
      {"Break", {0, 0}},       {"CtrlA", {1, 30}},       {"CtrlB", {2, 48}},
      {"CtrlC", {3, 46}},      {"CtrlD", {4, 32}},       {"CtrlE", {5, 18}},
      {"CtrlF", {6, 33}},      {"CtrlG", {7, 34}},       {"CtrlJ", {10, 36}},
      {"CtrlK", {11, 37}},     {"CtrlL", {12, 38}},      {"CtrlN", {14, 49}},
      {"CtrlR", {18, 19}},     {"CtrlT", {20, 20}},      {"CtrlU", {21, 22}},
      {"CtrlZ", {26, 44}},     {"CtrlBackslash", {28, 43}}, {"CtrlBracket", {29, 27}},
      {"CtrlCaret", {30, 7}},  {"CtrlUnderscore", {31, 12}}, {"GreyUp", {0xE0, 72}},
  };
  return keys;
}

// The batches of a script; throws std::invalid_argument on an unknown name.
inline std::vector<std::vector<platform::KeyPress>> parse_script(std::string_view script) {
  std::vector<std::vector<platform::KeyPress>> batches(1);
  for (size_t i = 0; i < script.size(); ++i) {
    if (script[i] != '{') {
      batches.back().push_back({static_cast<uint8_t>(script[i]), 0});
      continue;
    }
    const size_t close = script.find('}', i);
    if (close == std::string_view::npos) throw std::invalid_argument("unclosed {");
    std::string_view name = script.substr(i + 1, close - i - 1);
    i = close;
    if (name == "wait") {
      batches.emplace_back();
      continue;
    }
    int repeat = 1;
    if (const size_t star = name.find('*'); star != std::string_view::npos) {
      repeat = std::stoi(std::string(name.substr(star + 1)));
      name = name.substr(0, star);
    }
    const auto found = named_keys().find(name);
    if (found == named_keys().end()) throw std::invalid_argument(std::string(name));
    for (int r = 0; r < repeat; ++r) batches.back().push_back(found->second);
  }
  return batches;
}

// A screen and a keyboard fed by a script from the terminal, or by bytes of
// redirected standard input.
struct Rig {
  struct Options {
    bool output_redirected = false;
    bool input_redirected = false;
    int width = 80;
  };

  Rig(std::string_view script, Options options)
      : input(std::string(script)),
        screen({options.width, 25, options.output_redirected, &display, &out}),
        keyboard(options.input_redirected ? nullptr : &keys, &input) {
    if (!options.input_redirected) {
      for (auto& batch : parse_script(script)) batches.push_back(std::move(batch));
      feed_next();
      keys.on_empty = [this] {
        shapes_at_wait.push_back(screen.video().cursor_shape);
        if (on_wait) on_wait();
        if (batches.empty()) throw OutOfKeys{};
        feed_next();
      };
    }
  }
  explicit Rig(std::string_view script) : Rig(script, Options{}) {}

  void feed_next() {
    for (platform::KeyPress key : batches.front()) keys.add(key);
    batches.pop_front();
  }

  // Row `row` as its character codes, trailing blanks removed.
  std::string row_text(int row) const {
    std::string text;
    for (int column = 1; column <= screen.width(); ++column)
      text.push_back(static_cast<char>(screen.cell(row, column).code));
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }

  CountingDisplay display;
  platform::StringSink out;
  platform::ScriptedKeys keys;
  platform::StringSource input;
  screen::Screen screen;
  Keyboard keyboard;
  std::deque<std::vector<platform::KeyPress>> batches;
  std::vector<screen::CursorShape> shapes_at_wait;
  std::function<void()> on_wait;
};

}  // namespace keyboard::testutil
