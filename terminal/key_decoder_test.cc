// The key decoder: a table of terminal byte sequences and the key presses they
// give, function keys with every modifier, the Linux console's own numbering,
// partial and runaway sequences, timeouts, and random bytes.
#include "terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace terminal {

// Checks KeyDecoder by feeding it byte strings and comparing the whole list of events that comes
// back. Most cases are rows of kCases: the parameterised test gives a row a fresh decoder,
// decode() feeds its chunks with a timeout after each, and the result must equal the row's list.
// The tests after it cover what the table cannot: terminal kinds, what is held before a timeout,
// clear(), and random input. The PrintTo overloads sit in the namespaces of their argument types,
// because GoogleTest finds them by argument-dependent lookup when it prints a failure.
void PrintTo(const KeyEvent& e, std::ostream* os) {
  // A beep's key is zero, so printed as a pair it would look like a key press (0,0). The int casts
  // in the other branch keep the uint8_t fields from being streamed as raw characters: Enter shows
  // as (13,28).
  if (e.kind == KeyEvent::kBeep) {
    *os << "beep";
  } else {
    *os << "(" << int(e.key.character) << "," << int(e.key.scan) << ")";
  }
}

namespace {

// Takes the character first, then the scan code. A zero character marks an extended key, so K(0,
// 72) is Up while K('a', 30) is the letter.
KeyEvent K(uint8_t character, uint8_t scan) { return {KeyEvent::kKey, {character, scan}}; }
// The key is spelled out as zero because KeyEvent's defaulted equality compares it even for a
// beep. It matches what emit_beep() queues.
const KeyEvent kBeep{KeyEvent::kBeep, {}};
// These constants are copied into kCases, so they must stay defined above it: objects in one
// source file are initialised in the order they are defined.
const KeyEvent kUnknown = K(0, kUnknownKeyScan);
// Expected for a lone Esc, and also as the first event of a sequence that was cut short, where the
// remaining bytes follow as ordinary keys.
const KeyEvent kEscKey = K(27, 1);

// Takes the waiting events, oldest first, without calling timeout(). It therefore shows what
// feed() alone completed, which decode() cannot tell apart.
std::vector<KeyEvent> drain(KeyDecoder& decoder) {
  std::vector<KeyEvent> events;
  KeyEvent e;
  while (decoder.next(e)) events.push_back(e);
  return events;
}

// Renders the chunks for failure messages, with a mark where decode() lets the timeout pass:
// {"\x1b", "a"} becomes " 1B | pause | 61".
std::string hex(const std::vector<std::string>& chunks) {
  std::string s;
  for (size_t i = 0; i < chunks.size(); ++i) {
    if (i) s += " | pause |";
    // The unsigned type matters: where plain char is signed, C3h would reach %X sign-extended, as
    // FFFFFFC3, and be cut off by the small buffer.
    for (unsigned char c : chunks[i]) {
      // Exactly a space, two hex digits and the terminating NUL.
      char buf[4];
      snprintf(buf, sizeof buf, " %02X", c);
      s += buf;
    }
  }
  return s;
}

// Feeds each chunk as bytes arriving together, and lets the Esc timeout pass
// after each one.
std::vector<KeyEvent> decode(KeyDecoder& decoder, const std::vector<std::string>& chunks) {
  // Events of all chunks go into one list, so a caller sees their order but not which side of a
  // timeout they came from.
  std::vector<KeyEvent> events;
  KeyEvent e;
  // The decoder belongs to the caller and is not reset between chunks, so what it remembers
  // outlives a pause: "\r" then "\n" in two chunks still gives one Enter.
  for (const std::string& chunk : chunks) {
    // The chunk is passed with its length, so a NUL inside it is fed like any other byte.
    decoder.feed(chunk);
    while (decoder.next(e)) events.push_back(e);
    // Called even when nothing is held, which timeout() must tolerate. It is what separates
    // {"\x1b", "a"}, giving Esc and then a, from the single chunk "\x1b" "a", giving Alt+a.
    decoder.timeout();
    while (decoder.next(e)) events.push_back(e);
  }
  return events;
}

// One row of the table. A comma between byte strings in `chunks` starts a new chunk and so puts a
// timeout between them; adjacent literals without a comma arrive together. Dropping or adding a
// comma changes what the row tests.
struct Case {
  const char* what;
  // A string made from a plain literal ends at its first NUL, so a row that needs that byte has to
  // build it with a length, as std::string(1, '\0') does.
  std::vector<std::string> chunks;  // a pause longer than the timeout between chunks
  // The events of all chunks in order. An empty list means that the bytes must be swallowed
  // without a key or a beep.
  std::vector<KeyEvent> expected;
};

// Macros rather than constants, so that the compiler joins them with the literals beside them: CSI
// "1;5D" is one string. A hex escape runs on through any hex digits that follow, so ESC before a
// letter such as a must be written "\x1b" "a", in two literals.
#define CSI "\x1b["
// An extra "\x1b" in front of this or of CSI is the form in which some terminals send Alt with the
// key.
#define SS3 "\x1bO"

// The modifier parameter in these rows is 1 plus a sum of bits: Shift 1, Alt 2, Ctrl 4, Meta 8. So
// 5 is Ctrl, 6 is Ctrl+Shift and 9 is Meta. In the CSI u form 64 is Caps Lock and 128 Num Lock, so
// 69 is 1+4+64 and must decode as plain Ctrl. CSI u gives 8 and 16 to Super and Hyper, hence 9 and
// 17 there are unknown keys, while 1;9D on a cursor key counts as Alt.
const Case kCases[] = {
    // Ordinary characters with their US scan codes.
    {"letter", {"a"}, {K('a', 30)}},
    {"capital", {"A"}, {K('A', 30)}},
    {"letters at row ends", {"qpzml"}, {K('q', 16), K('p', 25), K('z', 44), K('m', 50), K('l', 38)}},
    {"digits", {"190"}, {K('1', 2), K('9', 10), K('0', 11)}},
    {"shifted digits", {"!)"}, {K('!', 2), K(')', 11)}},
    {"punctuation", {"-=[];'`\\,./"},
     {K('-', 12), K('=', 13), K('[', 26), K(']', 27), K(';', 39), K('\'', 40), K('`', 41),
      K('\\', 43), K(',', 51), K('.', 52), K('/', 53)}},
    {"shifted punctuation", {"_+{}:\"~|<>?"},
     {K('_', 12), K('+', 13), K('{', 26), K('}', 27), K(':', 39), K('"', 40), K('~', 41),
      K('|', 43), K('<', 51), K('>', 52), K('?', 53)}},
    {"space", {" "}, {K(' ', 57)}},
    {"Enter as CR", {"\r"}, {K(13, 28)}},
    {"Backspace as DEL", {"\x7f"}, {K(8, 14)}},
    {"Backspace as BS", {"\x08"}, {K(8, 14)}},
    {"Tab", {"\t"}, {K(9, 15)}},
    {"LF is Enter", {"\n"}, {K(13, 28)}},
    {"CR LF is one Enter", {"\r\n"}, {K(13, 28)}},
    {"CR, pause, LF is still one Enter", {"\r", "\n"}, {K(13, 28)}},
    {"lines pasted with CR LF", {"1\r\n2\r\n"}, {K('1', 2), K(13, 28), K('2', 3), K(13, 28)}},
    {"LF CR is two", {"\n\r"}, {K(13, 28), K(13, 28)}},
    {"CR CR LF LF", {"\r\r\n\n"}, {K(13, 28), K(13, 28), K(13, 28)}},
    {"LF after Alt+Enter counts", {"\x1b\r\n"}, {K(0, 28), K(13, 28)}},
    {"NUL is Ctrl+2", {std::string(1, '\0')}, {K(0, 3)}},
    {"Ctrl+letters", {"\x01\x03\x13\x1a"}, {K(1, 30), K(3, 46), K(19, 31), K(26, 44)}},
    {"Ctrl+\\ ] ^ _", {"\x1c\x1d\x1e\x1f"}, {K(28, 43), K(29, 27), K(30, 7), K(31, 12)}},

    // Esc and the timeout.
    {"lone Esc after the timeout", {"\x1b"}, {kEscKey}},
    {"Esc, pause, a", {"\x1b", "a"}, {kEscKey, K('a', 30)}},
    {"Esc Esc", {"\x1b\x1b"}, {kEscKey, kEscKey}},
    {"Esc Esc then a letter", {"\x1b\x1bx"}, {kEscKey, K(0, 45)}},
    {"ESC [ alone is Alt+[", {CSI}, {K(0, 26)}},
    {"ESC [, pause, A", {CSI, "A"}, {K(0, 26), K('A', 30)}},
    {"ESC O alone is Alt+O", {SS3}, {K(0, 24)}},
    {"ESC ESC [ alone", {"\x1b" CSI}, {kEscKey, K(0, 26)}},
    {"unfinished CSI after the timeout", {CSI "1;"},
     {kEscKey, K('[', 26), K('1', 2), K(';', 39)}},
    {"unfinished SS3 after the timeout", {SS3 "2"}, {kEscKey, K('O', 24), K('2', 3)}},
    {"CSI broken by a control byte", {CSI "1;5\x01"},
     {kEscKey, K('[', 26), K('1', 2), K(';', 39), K('5', 6), K(1, 30)}},
    {"ESC [ broken by Enter", {CSI "\r"}, {K(0, 26), K(13, 28)}},
    {"Linux F-key prefix broken", {CSI "[", "x"}, {kEscKey, K('[', 26), K('[', 26), K('x', 45)}},
    {"sequence then a character at once", {CSI "Ax"}, {K(0, 72), K('x', 45)}},

    // Alt as an ESC prefix.
    {"Alt+a", {"\x1b" "a"}, {K(0, 30)}},
    {"Alt+A ignores Shift", {"\x1b" "A"}, {K(0, 30)}},
    {"Alt+q, Alt+p, Alt+z, Alt+m",
     {"\x1bq\x1bp\x1bz\x1bm"}, {K(0, 16), K(0, 25), K(0, 44), K(0, 50)}},
    {"Alt+1, Alt+9, Alt+0", {"\x1b" "1\x1b" "9\x1b" "0"}, {K(0, 120), K(0, 128), K(0, 129)}},
    {"Alt+! is Alt+1", {"\x1b!"}, {K(0, 120)}},
    {"Alt+- and Alt+=", {"\x1b-\x1b="}, {K(0, 130), K(0, 131)}},
    {"Alt+_ and Alt++", {"\x1b_\x1b+"}, {K(0, 130), K(0, 131)}},
    {"Alt+] ; ' ` \\ , . /", {"\x1b]\x1b;\x1b'\x1b`\x1b\\\x1b,\x1b.\x1b/"},
     {K(0, 27), K(0, 39), K(0, 40), K(0, 41), K(0, 43), K(0, 51), K(0, 52), K(0, 53)}},
    {"Alt+Space", {"\x1b "}, {K(32, 57)}},
    {"Alt+Backspace as ESC DEL", {"\x1b\x7f"}, {K(0, 14)}},
    {"Alt+Backspace as ESC BS", {"\x1b\x08"}, {K(0, 14)}},
    {"Alt+Enter", {"\x1b\r"}, {K(0, 28)}},
    {"Ctrl+Alt+a is Alt+a", {"\x1b\x01"}, {K(0, 30)}},
    {"ESC with a UTF-8 character", {"\x1b\xc3\xa9"}, {K(130, 0)}},

    // Cursor and editing keys in each terminal's forms.
    {"Up", {CSI "A", SS3 "A"}, {K(0, 72), K(0, 72)}},
    {"Down", {CSI "B", SS3 "B"}, {K(0, 80), K(0, 80)}},
    {"Right", {CSI "C", SS3 "C"}, {K(0, 77), K(0, 77)}},
    {"Left", {CSI "D", SS3 "D"}, {K(0, 75), K(0, 75)}},
    {"Home", {CSI "H", SS3 "H", CSI "1~", CSI "7~"}, {K(0, 71), K(0, 71), K(0, 71), K(0, 71)}},
    {"End", {CSI "F", SS3 "F", CSI "4~", CSI "8~"}, {K(0, 79), K(0, 79), K(0, 79), K(0, 79)}},
    {"Ins Del PgUp PgDn", {CSI "2~" CSI "3~" CSI "5~" CSI "6~"},
     {K(0, 82), K(0, 83), K(0, 73), K(0, 81)}},
    {"keypad 5", {CSI "E", SS3 "E", CSI "G"}, {K(0, 76), K(0, 76), K(0, 76)}},
    {"Shift+Tab", {CSI "Z", "\x1b\t"}, {K(0, 15), K(0, 15)}},

    // Function keys.
    {"F1-F4 as SS3", {SS3 "P" SS3 "Q" SS3 "R" SS3 "S"}, {K(0, 59), K(0, 60), K(0, 61), K(0, 62)}},
    {"F1-F4 as CSI n~", {CSI "11~" CSI "12~" CSI "13~" CSI "14~"},
     {K(0, 59), K(0, 60), K(0, 61), K(0, 62)}},
    {"F1 as CSI P", {CSI "P"}, {K(0, 59)}},
    {"F1-F5 of the Linux console", {CSI "[A" CSI "[B" CSI "[C" CSI "[D" CSI "[E"},
     {K(0, 59), K(0, 60), K(0, 61), K(0, 62), K(0, 63)}},
    {"F5-F10", {CSI "15~" CSI "17~" CSI "18~" CSI "19~" CSI "20~" CSI "21~"},
     {K(0, 63), K(0, 64), K(0, 65), K(0, 66), K(0, 67), K(0, 68)}},
    {"F11 F12", {CSI "23~" CSI "24~"}, {K(0, 133), K(0, 134)}},

    // Modified keys, xterm scheme and the others.
    {"Ctrl+Left", {CSI "1;5D", SS3 "d", CSI "5D", SS3 "5D"},
     {K(0, 115), K(0, 115), K(0, 115), K(0, 115)}},
    {"Ctrl+Right", {CSI "1;5C", SS3 "c"}, {K(0, 116), K(0, 116)}},
    {"Ctrl+Up", {CSI "1;5A", SS3 "a"}, {K(0, 141), K(0, 141)}},
    {"Ctrl+Down", {CSI "1;5B", SS3 "b"}, {K(0, 145), K(0, 145)}},
    {"Ctrl+Home", {CSI "1;5H", CSI "7^", CSI "1^"}, {K(0, 119), K(0, 119), K(0, 119)}},
    {"Ctrl+End", {CSI "1;5F", CSI "8^"}, {K(0, 117), K(0, 117)}},
    {"Ctrl+PgUp", {CSI "5;5~", CSI "5^"}, {K(0, 132), K(0, 132)}},
    {"Ctrl+PgDn", {CSI "6;5~", CSI "6^"}, {K(0, 118), K(0, 118)}},
    {"Ctrl+Ins Ctrl+Del", {CSI "2;5~" CSI "3^"}, {K(0, 146), K(0, 147)}},
    {"Alt+Up", {CSI "1;3A", "\x1b" CSI "A"}, {K(0, 152), K(0, 152)}},
    {"Alt+Left", {CSI "1;3D", "\x1b" CSI "D"}, {K(0, 155), K(0, 155)}},
    {"Alt+Home Alt+End", {CSI "1;3H" CSI "1;3F" "\x1b" CSI "7~" "\x1b" CSI "8~"},
     {K(0, 151), K(0, 159), K(0, 151), K(0, 159)}},
    {"Alt+PgUp PgDn Ins Del", {CSI "5;3~" CSI "6;3~" CSI "2;3~" "\x1b" CSI "3~"},
     {K(0, 153), K(0, 161), K(0, 162), K(0, 163)}},
    {"Alt+Down as SS3 after ESC", {"\x1b" SS3 "B"}, {K(0, 160)}},
    {"Shift+cursor keys give the plain pair",
     {CSI "1;2D" CSI "d" CSI "1;2H" CSI "7$" CSI "3;2~" CSI "3$" CSI "1;2A" CSI "a"},
     {K(0, 75), K(0, 75), K(0, 71), K(0, 71), K(0, 83), K(0, 83), K(0, 72), K(0, 72)}},
    {"Shift+F1", {CSI "1;2P", SS3 "2P", SS3 "1;2P"}, {K(0, 84), K(0, 84), K(0, 84)}},
    {"Shift+F3", {CSI "1;2R", SS3 "2R", CSI "25~"}, {K(0, 86), K(0, 86), K(0, 86)}},
    {"Ctrl+F3", {CSI "1;5R", SS3 "5R", CSI "13^"}, {K(0, 96), K(0, 96), K(0, 96)}},
    {"Ctrl+F1", {CSI "1;5P", CSI "11^"}, {K(0, 94), K(0, 94)}},
    {"Alt+F1", {CSI "1;3P", SS3 "3P", "\x1b" CSI "11~"}, {K(0, 104), K(0, 104), K(0, 104)}},
    {"Alt+F1 of the Linux console form", {"\x1b" CSI "[A"}, {K(0, 104)}},
    {"Shift+F5", {CSI "15;2~", CSI "28~"}, {K(0, 88), K(0, 88)}},
    {"Shift+F10", {CSI "21;2~", CSI "34~"}, {K(0, 93), K(0, 93)}},
    {"Ctrl+F5 Alt+F10", {CSI "15;5~" CSI "21;3~"}, {K(0, 98), K(0, 113)}},
    {"modified F11", {CSI "23;2~" CSI "23;5~" CSI "23;3~"}, {K(0, 135), K(0, 137), K(0, 139)}},
    {"modified F12", {CSI "24;2~" CSI "24$" CSI "24;5~" CSI "24^" CSI "24;3~" "\x1b" CSI "24~"},
     {K(0, 136), K(0, 136), K(0, 138), K(0, 138), K(0, 140), K(0, 140)}},
    {"Ctrl+Shift uses the Ctrl code", {CSI "1;6D" CSI "2@"}, {K(0, 115), K(0, 146)}},
    {"Shift+Alt uses the Alt code", {CSI "1;4D"}, {K(0, 155)}},
    {"Ctrl+Alt uses the Alt code", {CSI "1;7D" CSI "1;8D"}, {K(0, 155), K(0, 155)}},
    {"Meta is Alt", {CSI "1;9D" CSI "1;13D" CSI "1;10P"}, {K(0, 155), K(0, 155), K(0, 104)}},
    {"Ctrl+Tab and Alt+Tab through CSI Z", {CSI "1;5Z" CSI "1;3Z"}, {K(0, 148), K(0, 165)}},
    {"Ctrl+keypad 5", {CSI "1;5E"}, {K(0, 143)}},
    {"Alt+keypad 5 has no pair", {CSI "1;3E"}, {kUnknown}},
    {"Ctrl+Alt+Up via ESC and CSI", {"\x1b" CSI "1;5A"}, {K(0, 152)}},

    // Keys reported by their character: xterm's modifyOtherKeys (CSI 27;m;c~),
    // and the CSI u form (formatOtherKeys 1, kitty and other newer terminals).
    {"modifyOtherKeys Ctrl+C E T", {CSI "27;5;99~" CSI "27;5;101~" CSI "27;5;116~"},
     {K(3, 46), K(5, 18), K(20, 20)}},
    {"CSI u Ctrl+C E T", {CSI "99;5u" CSI "101;5u" CSI "116;5u"}, {K(3, 46), K(5, 18), K(20, 20)}},
    {"modifyOtherKeys Shift+Y N", {CSI "27;2;89~" CSI "27;2;78~"}, {K('Y', 21), K('N', 49)}},
    {"CSI u Shift+Y N", {CSI "89;2u" CSI "78;2u"}, {K('Y', 21), K('N', 49)}},
    {"Shift with the lower-case letter gives the capital", {CSI "27;2;121~" CSI "110;2u"},
     {K('Y', 21), K('N', 49)}},
    {"Ctrl+Shift+letter is its control code", {CSI "27;6;67~" CSI "99;6u" CSI "27;6;99~"},
     {K(3, 46), K(3, 46), K(3, 46)}},
    {"Ctrl+H I J M as their bytes", {CSI "27;5;104~" CSI "105;5u" CSI "27;5;106~" CSI "109;5u"},
     {K(8, 14), K(9, 15), K(13, 28), K(13, 28)}},
    {"Ctrl+@ [ \\ ] ^ _ as their bytes",
     {CSI "27;5;64~" CSI "27;5;91~" CSI "92;5u" CSI "27;5;93~" CSI "94;5u" CSI "27;5;95~"},
     {K(0, 3), K(27, 1), K(28, 43), K(29, 27), K(30, 7), K(31, 12)}},
    {"Ctrl+Space 2 6 -", {CSI "27;5;32~" CSI "50;5u" CSI "27;5;54~" CSI "45;5u"},
     {K(0, 3), K(0, 3), K(30, 7), K(31, 12)}},
    {"Ctrl with a key of no control code", {CSI "27;5;49~" CSI "46;5u" CSI "27;5;233~"},
     {kUnknown, kUnknown, kUnknown}},
    {"Alt+letter and digit", {CSI "27;3;97~" CSI "97;3u" CSI "27;4;65~" CSI "49;3u"},
     {K(0, 30), K(0, 30), K(0, 30), K(0, 120)}},
    {"Ctrl+Alt+letter is Alt+letter", {CSI "27;7;97~" CSI "97;7u"}, {K(0, 30), K(0, 30)}},
    {"Meta has no pair", {CSI "27;9;97~" CSI "27;13;99~"}, {kUnknown, kUnknown}},
    {"Shift+punctuation and Shift+Space", {CSI "27;2;33~" CSI "63;2u" CSI "27;2;32~"},
     {K('!', 2), K('?', 53), K(' ', 57)}},
    {"Enter with modifiers", {CSI "27;2;13~" CSI "27;5;13~" CSI "13;3u" CSI "13u"},
     {K(13, 28), K(10, 28), K(0, 28), K(13, 28)}},
    {"Tab with modifiers", {CSI "27;2;9~" CSI "27;5;9~" CSI "9;3u" CSI "9u"},
     {K(0, 15), K(0, 148), K(0, 165), K(9, 15)}},
    {"Backspace with modifiers", {CSI "127u" CSI "27;5;127~" CSI "127;3u" CSI "27;2;8~"},
     {K(8, 14), K(127, 14), K(0, 14), K(8, 14)}},
    {"Esc in the CSI u form", {CSI "27u" CSI "27;3u" CSI "27;5u"}, {kEscKey, K(0, 1), kUnknown}},
    {"plain keys by character", {CSI "97u" CSI "27;1;65~" CSI "233u" CSI "9472u"},
     {K('a', 30), K('A', 30), K(130, 0), K(196, 0)}},
    {"a character code page 437 lacks", {CSI "8364u" CSI "233;5u" CSI "1114112u"},
     {kUnknown, kUnknown, kUnknown}},
    {"Caps Lock and Num Lock change nothing", {CSI "99;69u" CSI "99;133u" CSI "97;65u"},
     {K(3, 46), K(3, 46), K('a', 30)}},
    {"CSI u sub-parameters", {CSI "99;5:1u" CSI "121:89;2u"}, {K(3, 46), K('Y', 21)}},
    {"ESC before a reported key", {"\x1b" CSI "27;5;99~" "\x1b" CSI "99;5u"}, {K(3, 46), K(3, 46)}},
    {"reported keys without a code", {CSI "27;5~" CSI "27;5;~" CSI ";5u" CSI "27;0;99~"},
     {kUnknown, kUnknown, kUnknown, kUnknown}},

    // The application keypad.
    {"keypad Enter", {SS3 "M"}, {K(13, 28)}},
    {"Shift+ and Ctrl+keypad Enter", {SS3 "2M" SS3 "5M"}, {K(13, 28), K(10, 28)}},
    {"keypad operators", {SS3 "j" SS3 "k" SS3 "m" SS3 "o"},
     {K('*', 55), K('+', 78), K('-', 74), K('/', 53)}},
    {"keypad digits and point", {SS3 "p" SS3 "q" SS3 "u" SS3 "w" SS3 "y" SS3 "n"},
     {K('0', 82), K('1', 79), K('5', 76), K('7', 71), K('9', 73), K('.', 83)}},

    // Sequences no key sends: one unknown extended key each, never characters.
    {"unknown tilde number", {CSI "99~"}, {kUnknown}},
    {"unknown tilde then a character", {CSI "99~x"}, {kUnknown, K('x', 45)}},
    {"unknown CSI final", {CSI "1;5X"}, {kUnknown}},
    {"unknown SS3 final", {SS3 "z"}, {kUnknown}},
    {"CSI u with a Meta, Super or Hyper modifier", {CSI "99;9u" CSI "99;17u" CSI "99;33u"},
     {kUnknown, kUnknown, kUnknown}},
    {"too many parameters for a key", {CSI "3;5;1~"}, {kUnknown}},
    {"CSI with an intermediate byte", {CSI "1 A"}, {kUnknown}},
    {"Linux prefix with another letter", {CSI "[F"}, {kUnknown}},
    {"rxvt suffix with a modifier", {CSI "2;5^"}, {kUnknown}},
    {"modifier on an SS3 keypad key", {SS3 "5j"}, {kUnknown}},
    {"cursor key with a first parameter other than 1", {CSI "2;5A"}, {kUnknown}},

    // Reports that are not keys: nothing at all.
    {"bracketed paste keeps only its text", {CSI "200~hi" CSI "201~"}, {K('h', 35), K('i', 23)}},
    {"focus reports", {CSI "I" CSI "O"}, {}},
    {"cursor position report", {CSI "12;40R"}, {}},
    {"device attributes", {CSI "?62;22c" CSI ">1;10;0c"}, {}},
    {"SGR mouse report", {CSI "<0;10;5M"}, {}},
    {"private report with an intermediate", {CSI "?1036;1$y"}, {}},
    {"window size report", {CSI "8;25;80t"}, {}},

    // UTF-8 to code page 437.
    {"e acute", {"\xc3\xa9"}, {K(130, 0)}},
    {"y diaeresis", {"\xc3\xbf"}, {K(152, 0)}},
    {"box drawing", {"\xe2\x94\x80"}, {K(196, 0)}},
    {"u diaeresis, sharp s, beta", {"\xc3\xbc\xc3\x9f\xce\xb2"}, {K(129, 0), K(225, 0), K(225, 0)}},
    {"no-break space", {"\xc2\xa0"}, {K(255, 0)}},
    {"house", {"\xe2\x8c\x82"}, {K(127, 0)}},
    {"euro sign beeps", {"\xe2\x82\xac"}, {kBeep}},
    {"o slash beeps", {"\xc3\xb8"}, {kBeep}},
    {"emoji beeps once", {"\xf0\x9f\x98\x80"}, {kBeep}},
    {"smiley picture (code 1) is typed", {"\xe2\x98\xba"}, {K(1, 0)}},
    {"arrows (codes 24-26) are typed", {"\xe2\x86\x91\xe2\x86\x93\xe2\x86\x92"},
     {K(24, 0), K(25, 0), K(26, 0)}},
    {"section sign (code 21) beeps", {"\xc2\xa7"}, {kBeep}},
    {"note picture (code 13) beeps", {"\xe2\x99\xaa"}, {kBeep}},
    {"left arrow (code 27, Esc) beeps", {"\xe2\x86\x90"}, {kBeep}},
    {"text around a beep", {"a\xe2\x82\xac" "b"}, {K('a', 30), kBeep, K('b', 48)}},

    // Ill-formed UTF-8: a beep per ill-formed piece.
    {"stray continuation byte", {"\x80"}, {kBeep}},
    {"byte FF", {"\xff"}, {kBeep}},
    {"byte F5", {"\xf5\x80"}, {kBeep, kBeep}},
    {"overlong two-byte form", {"\xc0\xaf"}, {kBeep, kBeep}},
    {"overlong three-byte form", {"\xe0\x80\x80"}, {kBeep, kBeep, kBeep}},
    {"surrogate", {"\xed\xa0\x80"}, {kBeep, kBeep, kBeep}},
    {"past U+10FFFF", {"\xf4\x90\x80\x80"}, {kBeep, kBeep, kBeep, kBeep}},
    {"truncated by an ASCII byte", {"\xe2\x94" "a"}, {kBeep, K('a', 30)}},
    {"truncated by another start byte", {"\xc3\xc3\xa9"}, {kBeep, K(130, 0)}},
    {"truncated by ESC", {"\xc3\x1b" "a"}, {kBeep, K(0, 30)}},
    {"truncated by the timeout", {"\xe2\x94", "a"}, {kBeep, K('a', 30)}},
    {"start byte alone", {"\xc3"}, {kBeep}},
};

// A row prints as its description alone, which CTest takes for the test's
// name; the bytes go into the failure message.
void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

// Holds no state and only carries the row. The decoder is made inside the test body, so nothing
// one row leaves behind can reach another.
class KeyDecoderTable : public testing::TestWithParam<Case> {};

// Compares the complete event list, so a missing, extra or reordered event fails as well as a
// wrong pair.
TEST_P(KeyDecoderTable, Decodes) {
  const Case& c = GetParam();
  // Adds the raw bytes to any failure below, since the row itself prints only its description.
  SCOPED_TRACE(testing::Message() << c.what << ":" << hex(c.chunks));
  // Uses the default kind, kOther, which settles the ambiguous rows: CSI P is F1 here, and CSI 25~
  // is Shift+F3.
  KeyDecoder decoder;
  std::vector<KeyEvent> got = decode(decoder, c.chunks);
  EXPECT_EQ(got, c.expected);
  // decode() ends with a timeout, after which no byte may still be held. This catches a row whose
  // events are right but which leaves bytes behind to spoil the next key.
  EXPECT_FALSE(decoder.pending());
}

// Makes one test per row, so a new row in kCases needs no other change.
INSTANTIATE_TEST_SUITE_P(Keys, KeyDecoderTable, testing::ValuesIn(kCases));

// The keys reported by their character mean the same whatever the kind of
// terminal, st and the Linux console included.
TEST(KeyDecoder, ReportedKeysDecodeForEveryKind) {
  // The kinds are listed by hand, so a new TerminalKind has to be added here to be covered.
  for (TerminalKind kind : {TerminalKind::kOther, TerminalKind::kXterm, TerminalKind::kLinuxConsole,
                            TerminalKind::kSt, TerminalKind::kMlterm}) {
    KeyDecoder decoder(kind);
    // Seven reports arrive in one chunk and must give seven events. Ctrl with character 99 (c) is
    // control code 3, hence (3,46); Shift with 110 (n) gives the capital N; modifier 9 is Meta,
    // which has no pair.
    EXPECT_EQ(decode(decoder, {CSI "27;5;99~" CSI "99;5u" CSI "27;2;89~" CSI "110;2u" CSI "27;3;97~"
                               CSI "97;3u" CSI "27;9;97~"}),
              (std::vector<KeyEvent>{K(3, 46), K(3, 46), K('Y', 21), K('N', 49), K(0, 30), K(0, 30),
                                     kUnknown}))
        << int(kind);
  }
}

// Every function key with every modifier, in the xterm forms, against the PC's
// numbering: F1-F10 plain 59, Shift 84, Ctrl 94, Alt 104 onwards; F11/F12
// 133/134, 135/136, 137/138, 139/140.
TEST(KeyDecoder, FunctionKeysWithEveryModifier) {
  // The number before "~" for F5 to F12, indexed from F1 = 0. It has to be a table because the
  // numbers skip 16 and 22. The first four entries are blank since those keys are sent with a
  // final letter instead.
  const char* const kTilde[] = {"", "", "", "", "15", "17", "18", "19", "20", "21", "23", "24"};
  const struct {
    // The modifier as the terminal sends it; 1 means none.
    int m;
    // Scan codes of F1 and F11 under this modifier. Two bases are needed because F11 does not
    // follow F10 in the PC's numbering: plain F10 is 68 and F11 is 133.
    int f1, f11;
  } kMods[] = {{1, 59, 133}, {2, 84, 135}, {5, 94, 137}, {3, 104, 139}};
  for (const auto& mod : kMods) {
    for (int f = 0; f < 12; ++f) {
      std::string bytes;
      // F1 to F4 end in P, Q, R and S. Without a modifier they use the SS3 form; with one they use
      // CSI 1;m and the letter, so Shift+F3 is CSI 1;2R.
      if (f < 4) {
        bytes = mod.m == 1 ? std::string(SS3) + char('P' + f)
                           : CSI "1;" + std::to_string(mod.m) + char('P' + f);
      } else {
        bytes = std::string(CSI) + kTilde[f];
        // An unmodified key leaves the parameter out: F5 is CSI 15~ and Ctrl+F5 is CSI 15;5~.
        if (mod.m != 1) bytes.append(1, ';').append(std::to_string(mod.m));
        bytes += "~";
      }
      // Since f counts from 0, Ctrl+F5 is 94 + 4 = 98, and Alt+F12 is 139 + (11 - 10) = 140.
      const int scan = f < 10 ? mod.f1 + f : mod.f11 + (f - 10);
      KeyDecoder decoder;
      EXPECT_EQ(decode(decoder, {bytes}), std::vector<KeyEvent>{K(0, scan)})
          << "F" << f + 1 << " m=" << mod.m;
    }
  }
}

// The same four sequences are decoded under both numberings, and the scan codes differ by two. The
// numbers skip 27 and 30, so 28 comes directly after 26 and 34 is the eighth: Shift+F8 (91) on the
// Linux console, Shift+F10 (93) otherwise.
TEST(KeyDecoder, LinuxConsoleNumbersF13AsShiftF1) {
  KeyDecoder linux_console(TerminalKind::kLinuxConsole);
  EXPECT_EQ(decode(linux_console, {CSI "25~" CSI "26~" CSI "28~" CSI "34~"}),
            (std::vector<KeyEvent>{K(0, 84), K(0, 85), K(0, 86), K(0, 91)}));
  // The default kind, kOther, is the one that follows rxvt's numbering.
  KeyDecoder rxvt;
  EXPECT_EQ(decode(rxvt, {CSI "25~" CSI "26~" CSI "28~" CSI "34~"}),
            (std::vector<KeyEvent>{K(0, 86), K(0, 87), K(0, 88), K(0, 93)}));
}

// st 0.9's keys as it sends them with its keypad and cursor keys in normal
// mode (pressed in a real st), each with the PC pair it must give. Keys that
// st sends alike (Ctrl+Home and Home, Alt+Insert and Insert) give one pair.
TEST(KeyDecoder, StKeys) {
  const struct {
    const char* key;
    // A view with a length, not a C string, because Ctrl+space is a single NUL byte that a C
    // string would lose.
    std::string_view bytes;
    KeyEvent pair;
  } kStKeys[] = {
      {"Insert, KP_Insert", CSI "4h", K(0, 82)},
      {"Shift+KP_Insert", CSI "4l", K(0, 82)},
      {"Ctrl+Insert", CSI "L", K(0, 146)},
      {"Delete, KP_Delete", CSI "P", K(0, 83)},
      {"Shift+Delete", CSI "2K", K(0, 83)},
      {"Ctrl+Delete", CSI "M", K(0, 147)},
      {"Home, KP_Home, Ctrl+Home", CSI "H", K(0, 71)},
      {"Shift+Home", CSI "2J", K(0, 71)},
      {"End", CSI "4~", K(0, 79)},
      {"Shift+End", CSI "K", K(0, 79)},
      {"Ctrl+End", CSI "J", K(0, 117)},
      {"Prior", CSI "5~", K(0, 73)},
      {"Shift+Prior", CSI "5;2~", K(0, 73)},
      {"Ctrl+Prior", CSI "5;5~", K(0, 132)},
      {"Next", CSI "6~", K(0, 81)},
      {"Ctrl+Next", CSI "6;5~", K(0, 118)},
      {"Up", CSI "A", K(0, 72)},
      {"Shift+Up", CSI "1;2A", K(0, 72)},
      {"Ctrl+Up", CSI "1;5A", K(0, 141)},
      {"Alt+Up", CSI "1;3A", K(0, 152)},
      {"Ctrl+Shift+Up", CSI "1;6A", K(0, 141)},
      {"Left", CSI "D", K(0, 75)},
      {"Ctrl+Left", CSI "1;5D", K(0, 115)},
      {"Right", CSI "C", K(0, 77)},
      {"Ctrl+Right", CSI "1;5C", K(0, 116)},
      {"Down", CSI "B", K(0, 80)},
      {"KP_Begin", CSI "E", K(0, 76)},
      {"F1", SS3 "P", K(0, 59)},
      {"Shift+F1", CSI "1;2P", K(0, 84)},
      {"Ctrl+F1", CSI "1;5P", K(0, 94)},
      {"Alt+F1", CSI "1;3P", K(0, 104)},
      {"F4", SS3 "S", K(0, 62)},
      {"F5", CSI "15~", K(0, 63)},
      {"Shift+F5", CSI "15;2~", K(0, 88)},
      {"F12", CSI "24~", K(0, 134)},
      {"Ctrl+F12", CSI "24;5~", K(0, 138)},
      {"BackSpace", "\x7f", K(8, 14)},
      {"Shift+BackSpace, Ctrl+BackSpace", "\x08", K(8, 14)},
      {"Alt+BackSpace", "\x1b\x7f", K(0, 14)},
      {"Shift+Tab", CSI "Z", K(0, 15)},
      {"Return, KP_Enter", "\r", K(13, 28)},
      {"Alt+Return", "\x1b\r", K(0, 28)},
      {"Alt+a", "\x1b" "a", K(0, 30)},
      {"Ctrl+space", std::string_view("\0", 1), K(0, 3)},
  };
  for (const auto& k : kStKeys) {
    // A new decoder for each key keeps one key's leftovers from changing the next result.
    KeyDecoder st(TerminalKind::kSt);
    // The expected list has exactly one pair, so a key that is swallowed, split into characters or
    // delivered twice fails.
    EXPECT_EQ(decode(st, {std::string(k.bytes)}), std::vector<KeyEvent>{k.pair}) << k.key;
  }
}

// CSI P is F1 where the terminal is not st; st's other forms mean their keys
// everywhere, as no other terminal sends them.
TEST(KeyDecoder, OnlyStSendsCsiPForDelete) {
  // Lists the kinds other than st by hand; a new kind belongs here too if its CSI P means F1.
  for (TerminalKind kind : {TerminalKind::kOther, TerminalKind::kXterm, TerminalKind::kMlterm,
                            TerminalKind::kLinuxConsole}) {
    KeyDecoder decoder(kind);
    EXPECT_EQ(decode(decoder, {CSI "P" CSI "4h" CSI "2K" CSI "J"}),
              (std::vector<KeyEvent>{K(0, 59), K(0, 82), K(0, 83), K(0, 117)}))
        << int(kind);
  }
  // ESC before CSI P must give 163, Alt+Del, where Alt+F1 would be 104. A known final letter with
  // parameters that do not fit it gives one unknown key, not the plain key.
  KeyDecoder st(TerminalKind::kSt);
  // Alt as an ESC before the sequence; parameters that st's forms never
  // carry; F1 with a modifier is still F1.
  EXPECT_EQ(decode(st, {"\x1b" CSI "P" CSI "4;2h" CSI "2L" CSI "1;2P"}),
            (std::vector<KeyEvent>{K(0, 163), kUnknown, kUnknown, K(0, 84)}));
}

// Feeds without ever calling timeout(), since the one in decode() would hide a decoder that holds
// a finished key. Such a key would reach the user only after the wait of kEscapeTimeoutMs.
TEST(KeyDecoder, CompleteKeysNeedNoTimeout) {
  for (const char* bytes : {CSI "A", SS3 "P", CSI "1;5D", CSI "24~", "\x1b" "a", "a", "\xc3\xa9",
                            "\x1b" CSI "D", CSI "[A", CSI "7$"}) {
    KeyDecoder decoder;
    decoder.feed(bytes);
    // Skipping the first byte keeps the unprintable ESC out of the message. For the one-letter
    // input "a" this leaves an empty string, which is still valid to print.
    EXPECT_FALSE(decoder.pending()) << bytes + 1;
    KeyEvent e;
    // One successful next() and then a failed one: exactly one event per input.
    EXPECT_TRUE(decoder.next(e)) << bytes + 1;
    EXPECT_FALSE(decoder.next(e)) << bytes + 1;
  }
}

// Each input could still grow into a longer sequence or character, so it must be held in full.
// Even two ESC bytes wait, because a CSI sequence may follow and make an Alt key of them.
TEST(KeyDecoder, PartialSequencesWaitForMoreBytes) {
  for (const char* bytes : {"\x1b", CSI, SS3, CSI "1;", CSI "[", SS3 "1;", "\x1b\x1b",
                            "\x1b" CSI "2", "\xc3", "\xe2\x94", "\xf0\x9f\x98"}) {
    KeyDecoder decoder;
    decoder.feed(bytes);
    EXPECT_TRUE(decoder.pending()) << hex({bytes});
    // An event given too early could not be taken back: after reporting Esc, the decoder could no
    // longer turn the bytes into a cursor key.
    EXPECT_FALSE(decoder.has_event()) << hex({bytes});
  }
}

// Bytes that keep arriving without a pause never trigger the timeout, so the decoder itself must
// limit how long a sequence may grow. The test fixes no exact limit, only that 42 bytes without a
// final byte exceed it.
TEST(KeyDecoder, RunawaySequenceIsCutShort) {
  KeyDecoder decoder;
  decoder.feed(CSI + std::string(40, '1'));
  EXPECT_FALSE(decoder.pending());
  std::vector<KeyEvent> expected = {kEscKey, K('[', 26)};
  // No byte is lost in the cut: ESC, [ and 40 digits went in, and 42 keys come out.
  expected.insert(expected.end(), 40, K('1', 2));
  // Uses drain(), not decode(), so that no timeout can do the cutting.
  EXPECT_EQ(drain(decoder), expected);
}

TEST(KeyDecoder, TimeoutWithoutPendingBytesDoesNothing) {
  KeyDecoder decoder;
  // First case: a decoder that has never been fed.
  decoder.timeout();
  KeyEvent e;
  EXPECT_FALSE(decoder.next(e));
  decoder.feed("a");
  // Second case: the event for a is decoded but not yet taken. The timeout must neither drop it
  // nor add another.
  decoder.timeout();
  // An ASSERT, because the comparison below means nothing if `e` was not filled in.
  ASSERT_TRUE(decoder.next(e));
  EXPECT_EQ(e, K('a', 30));
  EXPECT_FALSE(decoder.next(e));
}

TEST(KeyDecoder, NextLeavesOutAloneWhenEmpty) {
  KeyDecoder decoder;
  // Any value other than a default KeyEvent will do; with a default one, a next() that wrongly
  // reset `out` would go unnoticed.
  KeyEvent e = K(1, 2);
  EXPECT_FALSE(decoder.next(e));
  EXPECT_EQ(e, K(1, 2));
}

TEST(KeyDecoder, ClearDropsEventsAndPartialSequence) {
  KeyDecoder decoder;
  // Leaves both kinds of state behind: two finished events, and a CSI that the later "5D" would
  // complete as Ctrl+Left, (0,115), if clear() missed it.
  decoder.feed("ab" CSI "1;");
  // The two ASSERTs prove that there is something to clear; without them the checks after clear()
  // could pass on an empty decoder.
  ASSERT_TRUE(decoder.has_event());
  ASSERT_TRUE(decoder.pending());
  decoder.clear();
  EXPECT_FALSE(decoder.has_event());
  EXPECT_FALSE(decoder.pending());
  // The cleared CSI leaves nothing behind: "5D" is plain text now.
  EXPECT_EQ(decode(decoder, {"5D"}), (std::vector<KeyEvent>{K('5', 6), K('D', 32)}));
}

// Whatever arrives, the decoder never makes up Ctrl+Break (0,0) and never
// keeps bytes once the timeout has passed.
TEST(KeyDecoder, RandomBytesNeverGiveCtrlBreak) {
  // The seed is fixed and mt19937's output is set by the C++ standard, so a failing round comes
  // back on the next run.
  std::mt19937 random(1234);
  // Introducers, parameters, finals and pieces of UTF-8 characters, chosen so that random picks
  // often form whole or broken sequences.
  const std::string alphabet = "\x1b[O;1235~ADPaz\x7f\xc3\xa9\xe2\x94\x80\xff";
  for (int round = 0; round < 2000; ++round) {
    std::string bytes;
    // From 1 to 12 bytes.
    const int n = 1 + random() % 12;
    for (int i = 0; i < n; ++i) {
      // About one byte in four can have any value, NUL included, which the alphabet lacks. The
      // rest come from the alphabet, as evenly spread bytes would seldom put a [ after an ESC.
      bytes += random() % 4 == 0 ? static_cast<char>(random() % 256)
                                 : alphabet[random() % alphabet.size()];
    }
    KeyDecoder decoder;
    for (const KeyEvent& e : decode(decoder, {bytes})) {
      // Beeps are left out because their unused key is (0,0), the very pair that the check
      // forbids.
      if (e.kind == KeyEvent::kKey) {
        EXPECT_FALSE(e.key == platform::kCtrlBreak) << hex({bytes});
      }
    }
    // Holds because decode() has just called timeout(), whatever the bytes were.
    EXPECT_FALSE(decoder.pending()) << hex({bytes});
  }
}

}  // namespace
}  // namespace terminal
