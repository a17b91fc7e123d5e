// The dialogue's texts as they arrive on redirected standard output, and the
// data file most tests use, for the whole-program tests.
#pragma once

#include <string>

namespace testing_support {

const std::string kOpening = std::string(50, '\xc4') + "> Dialzon v1.0 by Quevix!\r\n";
const std::string kPrompt = "Please Enter a 3 digit AC: ";
const std::string kQuestion = std::string(79, '\xc4') + "\r\nFind another? (y/n): ";
const std::string kTwoStates = "205,Alabama\r\n206,Washington\r\n";

// A lookup of `code` that finds one record, up to the question.
inline std::string found(const std::string& code, const std::string& place) {
  return kOpening + kPrompt + code + "\r\nAC Found:\r\n" + place + "\r\n" + kQuestion;
}

// The fatal error report of `text` at `address` (SSSS:OOOO).
inline std::string report(const std::string& text, const std::string& address) {
  return "\r\n" + text + " in module AC       at address " + address + "\r\n";
}

}  // namespace testing_support
