#include "runctl/process.h"

#include <stdio.h>
#include <stdlib.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/errors.h"
#include "files/file_channel.h"
#include "keyboard/keyboard.h"
#include "platform/file_io.h"
#include "platform/pause.h"
#include "platform/program_place.h"
#include "runctl/command_line.h"
#include "screen/screen.h"
#include "terminal/console.h"
#include "terminal/terminal.h"
#include "terminal/terminal_display.h"
#include "terminal/terminal_keys.h"
#include "terminal/terminal_text.h"

namespace runctl {

using base::BreakRequest;
using base::CallSite;
using base::EndRequest;
using base::message_text;
using base::ProcessState;
using base::RaisedError;
using base::RestartRequest;
using base::Services;

namespace {

constexpr char kModuleName[] = "AC      ";  // exactly 8 characters
constexpr int kMinimumColumns = 40;
constexpr int kMinimumRows = 24;
// One step of a rule's pause: 50 glyphs of 100 steps grow in about a third
// of a second.
constexpr int64_t kPauseStepNs = 66'667;
// The pause before the final key wait, in pause steps: about a quarter second.
constexpr int kKeyWaitPauseSteps = 3'750;

std::string hex4(uint16_t v) {
  char buf[8];
  snprintf(buf, sizeof buf, "%04X", v);
  return buf;
}

// The text window's height for a terminal of `rows`: the PC's 25, 43 and 50
// row modes are kept, anything else gets the standard 25 rows.
int screen_height(int rows) { return rows == 43 || rows == 50 ? rows : 25; }

class Machine {
 public:
  explicit Machine(bool input_terminal, bool output_terminal)
      : terminal_(terminal::Terminal::open(input_terminal, output_terminal)) {
    state_.input_redirected = !input_terminal;
    state_.output_redirected = !output_terminal;
  }

  // False (with the message written) when the terminal is too small.
  bool start() {
    screen::ScreenSetup setup;
    setup.output_redirected = state_.output_redirected;
    setup.standard_output = &output_;
    if (terminal_) {
      const terminal::TerminalSize size = terminal_->size();
      if (size.cols < kMinimumColumns || size.rows < kMinimumRows) {
        terminal::write_error_line("dialzon: the terminal has " + std::to_string(size.cols) +
                                   " columns and " + std::to_string(size.rows) +
                                   " rows; it needs at least " + std::to_string(kMinimumColumns) +
                                   " by " + std::to_string(kMinimumRows));
        return false;
      }
      setup.width = size.cols >= 80 ? 80 : 40;
      setup.height = screen_height(size.rows);
      display_ = std::make_unique<terminal::TerminalDisplay>(
          *terminal_, terminal::colour_mode_from_environment(), terminal::glyph_set_from_locale());
      setup.display = display_.get();
      terminal_->start();
      if (!state_.output_redirected) pause_ = platform::Pause(kPauseStepNs);
    }
    screen_ = std::make_unique<screen::Screen>(setup);
    // Whatever the program has written is out before anything that may wait.
    // A FIFO or a device is waited on together with the keys, so that a
    // break gets the program out of a wait for a writer that never comes.
    files_.set_wait_hook([this](int fd) {
      screen_->flush();
      if (!terminal_keys_)
        platform::wait_readable(fd);
      else if (!terminal_keys_->wait_readable(fd))
        base::break_program();
    });
    const auto redraw = [this] {
      display_->invalidate();
      screen_->flush();
    };
    if (terminal_ && terminal_->input_fd() >= 0) {
      terminal::TerminalKeys::Hooks hooks;
      hooks.redraw = redraw;
      hooks.beep = [this] { screen_->write_char_to_screen(7); };
      terminal_keys_ = std::make_unique<terminal::TerminalKeys>(*terminal_, hooks);
    } else if (terminal_) {
      // Keys from a pipe or file, the screen on a terminal: a resize or a
      // continue after a stop is seen while the program waits for a byte.
      input_.set_wake(terminal_->wake_fd(), [this, redraw] {
        if (terminal_->take_redraw()) redraw();
      });
    }
    keyboard_ = std::make_unique<keyboard::Keyboard>(terminal_keys_.get(), &input_);
    return true;
  }

  Services services() { return Services{*screen_, *keyboard_, files_, pause_, state_}; }
  ProcessState& state() { return state_; }
  screen::Screen& screen() { return *screen_; }
  files::FileChannels& files() { return files_; }
  keyboard::Keyboard& keyboard() { return *keyboard_; }
  platform::Pause& pause() { return pause_; }
  // Bytes for the terminal itself, ahead of the screen's next frame.
  // REQUIRES: the screen is on a terminal (standard output is one).
  void write_to_terminal(std::string_view bytes) { terminal_->write(bytes); }

  void finish() {
    if (screen_) screen_->restore_screen();
    if (terminal_) terminal_->restore();
    output_.flush();
  }

  // The ending after a write to standard output or to the terminal failed:
  // the terminal is given back as far as it still takes bytes, and the
  // failure is reported on standard error. A fatal report's exit code stays.
  int end_after_write_failure(int system_error) {
    try {
      if (screen_) screen_->restore_screen();
    } catch (const base::OutputFailure&) {
    }
    if (terminal_) terminal_->restore();
    terminal::write_error_line(write_failure_line(system_error));
    tell_error_lines();
    return state_.exit_code == 255 ? 255 : base::kWriteErrorExitCode;
  }

  // What standard error is told at the end, once the terminal is given back.
  std::vector<std::string>& error_lines() { return error_lines_; }
  void tell_error_lines() {
    for (const std::string& line : error_lines_) terminal::write_error_line(line);
    error_lines_.clear();
  }

 private:
  ProcessState state_;
  terminal::StandardOutput output_;
  terminal::StandardInput input_;
  std::unique_ptr<terminal::Terminal> terminal_;
  std::unique_ptr<terminal::TerminalDisplay> display_;
  std::unique_ptr<screen::Screen> screen_;
  std::unique_ptr<terminal::TerminalKeys> terminal_keys_;
  std::unique_ptr<keyboard::Keyboard> keyboard_;
  files::FileChannels files_;
  platform::Pause pause_;
  std::vector<std::string> error_lines_;
};

// The last steps of every ending; gives back the exit code.
int finish_program(Machine& machine) {
  ProcessState& state = machine.state();
  screen::Screen& screen = machine.screen();
  if (state.last_error != 0 && !state.input_redirected && !state.output_redirected) {
    screen.console_write("\r\n");
    screen.console_write(message_text(base::kPressAnyKey));
    screen.flush();
    platform::Pause& pause = machine.pause();
    for (int i = 0; i < kKeyWaitPauseSteps; ++i) pause.step();
    pause.wait();
    keyboard::Keyboard& keyboard = machine.keyboard();
    keyboard.discard_keys();
    keyboard.take_key([&] { screen.flush(); });
    keyboard.discard_keys();
    screen.console_write("\r\n");
  }
  machine.finish();
  return state.exit_code;
}

}  // namespace

std::string error_report(base::ErrorNumber number, base::CallSite site) {
  std::string report = "\r\n";
  report += message_text(number);
  report += message_text(base::kReportIn);
  report += message_text(base::kReportModule);
  report += kModuleName;
  report += message_text(base::kReportAtAddress);
  report += hex4(site.segment) + ":" + hex4(site.offset);
  report += "\r\n";
  return report;
}

namespace {

int run_dialogue(Machine& machine, DialogueEntry dialogue) {
  if (!machine.start()) {
    machine.finish();
    return 255;
  }
  ProcessState& state = machine.state();
  screen::Screen& screen = machine.screen();
  // An AC.DAT missing from the current folder is read where it is installed.
  machine.files().set_fallback_folder(
      platform::installed_data_folder(platform::executable_path()));

  // The NO87 setting: its text, leading blanks skipped, is shown first. On a
  // terminal it goes out ahead of the first frame, which the opening clears.
  if (const char* no87 = getenv("NO87")) {
    std::string_view text(no87);
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    if (!text.empty() && state.output_redirected) {
      screen.console_write(text);
      screen.console_write("\r\n");
    } else if (!text.empty()) {
      machine.write_to_terminal(std::string(text) + "\r\n");
    }
  }

  for (;;) {
    Services services = machine.services();
    try {
      dialogue(services);
      base::end_program();  // the dialogue never returns; should it, the end is normal
    } catch (const RestartRequest&) {
      machine.files().close_all();
      state.last_error = 0;
      state.call_site = {};
      continue;
    } catch (const EndRequest&) {
      state.last_error = 0;
      machine.files().close_all();
    } catch (const RaisedError& error) {
      state.last_error = error.number;
      state.exit_code = 255;
      screen.console_write(error_report(error.number, state.call_site));
      // Where the report is not seen on a terminal, a script hears of it.
      machine.error_lines() = fatal_error_lines(error.number, machine.files(), state.output_redirected);
      machine.files().close_all();
    } catch (const BreakRequest&) {
      machine.keyboard().discard_keys();
      state.last_error = base::kBreakMessage;
      screen.console_write(message_text(base::kBreakMessage));
      machine.files().close_all();
    }
    const int exit_code = finish_program(machine);
    machine.tell_error_lines();
    return exit_code;
  }
}

}  // namespace

int run_program(DialogueEntry dialogue) {
  terminal::hold_standard_descriptors();
  const bool input_terminal = terminal::is_terminal(0);
  const bool output_terminal = terminal::is_terminal(1);
  Machine machine(input_terminal, output_terminal);
  try {
    return run_dialogue(machine, dialogue);
  } catch (const base::OutputFailure& failure) {
    return machine.end_after_write_failure(failure.system_error);
  }
}

}  // namespace runctl
