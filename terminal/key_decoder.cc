#include "terminal/key_decoder.h"

#include <array>
#include <optional>

#include "platform/cp437.h"

// Every sequence the decoder knows. CSI is ESC [, SS3 is ESC O, m an xterm
// modifier parameter (1 + Shift 1 + Alt 2 + Ctrl 4 + Meta 8), n a number.
// Pairs are (character, scan); "key" rows take the pair for their modifier
// from kNamedKeys below.
//
//  Bytes                          Key                         Sent by
//  ----- single bytes -----
//  00                             (0,3)                       Ctrl+Space, Ctrl+2, Ctrl+@
//  01-1A other than 08 09 0A 0D   (n, scan of the letter)     Ctrl+A ... Ctrl+Z
//  08, 7F                         Backspace (8,14)            Ctrl+Backspace/Ctrl+H, Backspace
//  09                             Tab (9,15)
//  0A                             Enter (13,28); dropped directly after 0D   keypad Enter (tmux, alacritty)
//  0D                             Enter (13,28)
//  1B, then the timeout           Esc (27,1)
//  1C 1D 1E 1F                    (28,43) (29,27) (30,7) (31,12)
//  20-7E                          (c, US scan code)
//  UTF-8, 2-4 bytes               (code page 437 code, 0) or a beep
//  ----- Alt as an ESC prefix -----
//  ESC a-z, ESC A-Z               Alt+letter (0, scan of the letter)
//  ESC 1-9 0 (or !@#$%^&*())      Alt+1 ... Alt+0 (0,120...129)
//  ESC - _ = +                    Alt+- (0,130), Alt+= (0,131)
//  ESC [{ ]} ;: '" `~ \| ,< .> /? Alt+that key (0, its scan)
//  ESC SP                         Alt+Space (32,57)
//  ESC DEL, ESC BS                Alt+Backspace (0,14)
//  ESC CR                         Alt+Enter (0,28)
//  ESC TAB                        Shift+Tab (0,15)            Linux console with kbd keymaps
//  ESC 01-1A (others)             Ctrl+Alt+letter, as Alt+letter
//  ESC 00 1C 1D 1E 1F             as Alt+2 Alt+\ Alt+] Alt+6 Alt+-
//  ESC ESC                        Esc, then the second ESC afresh
//  ESC + UTF-8 character          that character, no Alt
//  ESC + any CSI/SS3 key below    that key with Alt           rxvt, urxvt
//  ESC [, then the timeout        Alt+[ (0,26)
//  ESC O, then the timeout        Alt+O (0,24)
//  ----- cursor and editing keys -----
//  CSI A B C D  / SS3 A B C D     key Up Down Right Left      normal / application cursor mode
//  CSI H F      / SS3 H F         key Home End
//  CSI E  SS3 E  CSI G            key keypad 5                xterm family / tmux, screen / Linux
//  CSI 1;m X  (X one of ABCDHFE)  key with modifier m         xterm scheme
//  CSI m X, SS3 m X, SS3 1;m X    key with modifier m         old xterm, old gnome-terminal
//  CSI a b c d                    key Shift+Up Down Right Left   rxvt
//  SS3 a b c d                    key Ctrl+Up Down Right Left    rxvt
//  CSI 1~ 7~ / CSI 4~ 8~          key Home / End              Linux, tmux, screen / rxvt
//  CSI 2~ 3~ 5~ 6~                key Ins Del PgUp PgDn
//  CSI 4h / CSI 4l / CSI L        Ins / Shift+Ins / Ctrl+Ins  st (keypad in normal mode)
//  CSI P / CSI 2K / CSI M         Del / Shift+Del / Ctrl+Del  st; CSI P only when the kind is st
//  CSI 2J / CSI K / CSI J         Shift+Home / Shift+End / Ctrl+End   st
//  CSI n;m~                       tilde key n with modifier m
//  CSI n$ / CSI n^ / CSI n@       tilde key n with Shift / Ctrl / Ctrl+Shift   rxvt
//  ----- function keys -----
//  SS3 P Q R S                    key F1-F4
//  CSI P Q R S                    key F1-F4                   kitty (CSI P: not st, where it is Del)
//  CSI 1;m P ... S                key F1-F4 with modifier m
//  SS3 m P ..., SS3 1;m P ...     key F1-F4 with modifier m   konsole, old VTE
//  CSI 11~ 12~ 13~ 14~            key F1-F4                   rxvt, VT220 keyboard
//  CSI [A [B [C [D [E             key F1-F5                   Linux console
//  CSI 15~ 17~ 18~ 19~ 20~ 21~    key F5-F10
//  CSI 23~ 24~                    key F11 F12
//  CSI 25~ 26~ 28~ 29~ 31~-34~    Shift+F3...F10 (rxvt), or Shift+F1...F8 on the Linux console
//  ----- other keys -----
//  CSI Z, CSI 1;m Z               key Shift+Tab (Shift implied)
//  CSI 27;m;c~                    the key of character code c   xterm modifyOtherKeys
//  CSI c u, CSI c;m u             with modifier m (see below)   xterm formatOtherKeys 1, CSI u mode
//    c a letter, Ctrl (+Shift)    its control code, as the byte 01-1A
//    c one of @[\]^_ 2 6 -, Ctrl  its control code 00, 1B-1F, as that byte
//    c a letter, Shift            the capital letter
//    c printable, Shift           c (the character Shift gave)
//    c printable, Alt (+any)      Alt+that key, as ESC c
//    c 9 13 / 8 127 / 27          key Tab, Enter / Backspace (8,14) (127,14) (0,14) / Esc (27,1) (0,1)
//    c beyond ASCII, no modifier  its code page 437 code
//    Meta, Super, Hyper, others   (0, kUnknownKeyScan)
//  SS3 M                          key Enter (keypad Enter)    application keypad mode
//  SS3 j k m o                    * (42,55) + (43,78) - (45,74) / (47,53)   keypad
//  SS3 p-y, SS3 n                 0-9, . with keypad scans 82 79 80 81 75 76 77 71 72 73, 83
//  ----- swallowed: reports, not keys -----
//  CSI 200~, CSI 201~             bracketed-paste start / end
//  CSI I, CSI O                   focus in / out
//  CSI r;c R (r not 1)            cursor-position report
//  CSI ... t                      window reports
//  CSI <=>? ...                   anything with a private marker (device attributes, mouse)
//  ----- everything else -----
//  any other complete CSI or SS3  (0, kUnknownKeyScan)
//
// Modifier m to the PC's single modifier: Ctrl+Shift uses the Ctrl code;
// Shift+Alt, Ctrl+Alt and Meta use the Alt code. Where the PC has no pair for
// a modified key, the unknown key is given.

namespace terminal {

namespace {

constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kNone = 0;  // in kNamedKeys: the PC has no pair for this cell

// Sequences longer than this are no key; they are cut short.
constexpr size_t kMaxSequence = 32;

enum Mod : uint8_t { kPlain, kShift, kCtrl, kAlt };

enum KeyId : uint8_t {
  kF1, kF2, kF3, kF4, kF5, kF6, kF7, kF8, kF9, kF10, kF11, kF12,
  kHome, kUp, kPgUp, kLeft, kRight, kEnd, kDown, kPgDn, kIns, kDel,
  kKeypad5, kTab, kEnter,
  kKeyCount
};

// Per key and modifier: (character, scan). A scan of kNone means no pair.
struct NamedKey {
  platform::KeyPress pair[4];
};

constexpr NamedKey kNamedKeys[kKeyCount] = {
    /* F1 */ {{{0, 59}, {0, 84}, {0, 94}, {0, 104}}},
    /* F2 */ {{{0, 60}, {0, 85}, {0, 95}, {0, 105}}},
    /* F3 */ {{{0, 61}, {0, 86}, {0, 96}, {0, 106}}},
    /* F4 */ {{{0, 62}, {0, 87}, {0, 97}, {0, 107}}},
    /* F5 */ {{{0, 63}, {0, 88}, {0, 98}, {0, 108}}},
    /* F6 */ {{{0, 64}, {0, 89}, {0, 99}, {0, 109}}},
    /* F7 */ {{{0, 65}, {0, 90}, {0, 100}, {0, 110}}},
    /* F8 */ {{{0, 66}, {0, 91}, {0, 101}, {0, 111}}},
    /* F9 */ {{{0, 67}, {0, 92}, {0, 102}, {0, 112}}},
    /* F10 */ {{{0, 68}, {0, 93}, {0, 103}, {0, 113}}},
    /* F11 */ {{{0, 133}, {0, 135}, {0, 137}, {0, 139}}},
    /* F12 */ {{{0, 134}, {0, 136}, {0, 138}, {0, 140}}},
    // Shifted grey keys give the unshifted pair, as on the PC.
    /* Home */ {{{0, 71}, {0, 71}, {0, 119}, {0, 151}}},
    /* Up */ {{{0, 72}, {0, 72}, {0, 141}, {0, 152}}},
    /* PgUp */ {{{0, 73}, {0, 73}, {0, 132}, {0, 153}}},
    /* Left */ {{{0, 75}, {0, 75}, {0, 115}, {0, 155}}},
    /* Right */ {{{0, 77}, {0, 77}, {0, 116}, {0, 157}}},
    /* End */ {{{0, 79}, {0, 79}, {0, 117}, {0, 159}}},
    /* Down */ {{{0, 80}, {0, 80}, {0, 145}, {0, 160}}},
    /* PgDn */ {{{0, 81}, {0, 81}, {0, 118}, {0, 161}}},
    /* Ins */ {{{0, 82}, {0, 82}, {0, 146}, {0, 162}}},
    /* Del */ {{{0, 83}, {0, 83}, {0, 147}, {0, 163}}},
    /* keypad 5 */ {{{0, 76}, {0, 76}, {0, 143}, {0, kNone}}},
    /* Tab */ {{{9, 15}, {0, 15}, {0, 148}, {0, 165}}},
    /* Enter */ {{{13, 28}, {13, 28}, {10, 28}, {0, 28}}},
};

platform::KeyPress named_pair(KeyId id, Mod mod) {
  platform::KeyPress p = kNamedKeys[id].pair[mod];
  if (p.character == 0 && p.scan == kNone) return {0, kUnknownKeyScan};
  return p;
}

// US-layout scan codes of the printable ASCII characters (0 = none).
constexpr auto kUsScan = [] {
  std::array<uint8_t, 128> t{};
  auto set = [&](std::string_view chars, uint8_t first) {
    for (char c : chars) t[static_cast<uint8_t>(c)] = first++;
  };
  set("1234567890-=", 2);
  set("!@#$%^&*()_+", 2);
  set("qwertyuiop[]", 16);
  set("QWERTYUIOP{}", 16);
  set("asdfghjkl;'`", 30);
  set("ASDFGHJKL:\"~", 30);
  set("\\zxcvbnm,./", 43);
  set("|ZXCVBNM<>?", 43);
  t[' '] = 57;
  return t;
}();

// The scan code of the letter whose Ctrl code is `control` (1-26).
uint8_t control_letter_scan(uint8_t control) { return kUsScan['a' + control - 1]; }

// A byte that arrives on its own.
platform::KeyPress plain_pair(uint8_t b) {
  switch (b) {
    case 0x00: return {0, 3};
    case 0x08: return {8, 14};
    case 0x09: return {9, 15};
    case 0x0A: return {13, 28};
    case 0x0D: return {13, 28};
    case kEsc: return {27, 1};
    case 0x1C: return {28, 43};
    case 0x1D: return {29, 27};
    case 0x1E: return {30, 7};
    case 0x1F: return {31, 12};
    case 0x7F: return {8, 14};
  }
  if (b < 0x1B) return {b, control_letter_scan(b)};
  return {b, kUsScan[b]};
}

// ESC followed by the byte `b` (0x00-0x7F, not ESC).
platform::KeyPress alt_pair(uint8_t b) {
  switch (b) {
    case 0x00: return {0, 121};
    case 0x08: return {0, 14};
    case 0x09: return {0, 15};
    case 0x0D: return {0, 28};
    case 0x1C: return {0, 43};
    case 0x1D: return {0, 27};
    case 0x1E: return {0, 125};
    case 0x1F: return {0, 130};
    case 0x7F: return {0, 14};
    case ' ': return {32, 57};
  }
  if (b < 0x1B) return {0, control_letter_scan(b)};
  uint8_t scan = kUsScan[b];
  // The top row's Alt codes are not its scan codes.
  if (scan >= 2 && scan <= 13) return {0, static_cast<uint8_t>(scan + 118)};
  return {0, scan};
}

// The PC's one modifier for an xterm modifier parameter.
Mod modifier(int m) {
  if (m < 2) return kPlain;
  int bits = (m - 1) & 0xF;
  if (bits & (2 | 8)) return kAlt;  // Alt, Meta; with anything else too
  if (bits & 4) return kCtrl;       // Ctrl, Ctrl+Shift
  return kShift;
}

// Shift joined with another modifier: Ctrl or Alt wins.
Mod with_shift(Mod mod) { return mod == kPlain ? kShift : mod; }

// What one complete sequence means.
struct Decoded {
  enum Kind : uint8_t { kNamed, kPair, kUnknown, kSwallow };
  Kind kind = kUnknown;
  KeyId id = kF1;
  Mod mod = kPlain;
  platform::KeyPress pair;
};

Decoded named(KeyId id, Mod mod = kPlain) { return {Decoded::kNamed, id, mod, {}}; }
Decoded pair(platform::KeyPress p) { return {Decoded::kPair, kF1, kPlain, p}; }
constexpr Decoded kUnknown{Decoded::kUnknown, kF1, kPlain, {}};
constexpr Decoded kSwallow{Decoded::kSwallow, kF1, kPlain, {}};

// Parameters of a sequence: numbers separated by ';'; of a number with ':'
// sub-parameters only the first counts. -1 stands for an empty parameter.
struct Params {
  static constexpr int kMax = 4;
  int count = 0;
  int value[kMax] = {};
  bool valid = true;
};

Params parse_params(std::string_view text) {
  Params p;
  if (text.empty()) return p;
  p.count = 1;
  p.value[0] = -1;
  bool in_sub = false;
  for (char c : text) {
    if (c == ';') {
      if (p.count == Params::kMax) {
        p.valid = false;
        return p;
      }
      p.value[p.count++] = -1;
      in_sub = false;
    } else if (c == ':') {
      in_sub = true;
    } else if (c >= '0' && c <= '9') {
      if (in_sub) continue;
      int& v = p.value[p.count - 1];
      if (v < 0) v = 0;
      if (v < 100000) v = v * 10 + (c - '0');
    } else {
      p.valid = false;  // a marker character in the middle
      return p;
    }
  }
  return p;
}

// The modifier of a letter-final key: none, "m" or "1;m".
std::optional<Mod> letter_modifier(const Params& p) {
  if (!p.valid) return std::nullopt;
  if (p.count == 0) return kPlain;
  if (p.count == 1) return modifier(p.value[0]);
  if (p.count == 2 && (p.value[0] == -1 || p.value[0] == 1)) return modifier(p.value[1]);
  return std::nullopt;
}

std::optional<KeyId> cursor_letter(char c) {
  switch (c) {
    case 'A': return kUp;
    case 'B': return kDown;
    case 'C': return kRight;
    case 'D': return kLeft;
    case 'H': return kHome;
    case 'F': return kEnd;
    case 'E': return kKeypad5;
    case 'P': return kF1;
    case 'Q': return kF2;
    case 'R': return kF3;
    case 'S': return kF4;
  }
  return std::nullopt;
}

// rxvt's lower-case arrows: a b c d are Up Down Right Left.
std::optional<KeyId> rxvt_arrow(char c) {
  switch (c) {
    case 'a': return kUp;
    case 'b': return kDown;
    case 'c': return kRight;
    case 'd': return kLeft;
  }
  return std::nullopt;
}

// The key of CSI n ~, with the Shift that the F13-F20 numbers carry.
struct TildeKey {
  KeyId id;
  bool shifted;
};

// `linux_numbering`: CSI 25~ is Shift+F1 (the Linux console), not Shift+F3.
std::optional<TildeKey> tilde_key(int n, bool linux_numbering) {
  switch (n) {
    case 1: case 7: return TildeKey{kHome, false};
    case 2: return TildeKey{kIns, false};
    case 3: return TildeKey{kDel, false};
    case 4: case 8: return TildeKey{kEnd, false};
    case 5: return TildeKey{kPgUp, false};
    case 6: return TildeKey{kPgDn, false};
    case 11: case 12: case 13: case 14: case 15:
      return TildeKey{static_cast<KeyId>(kF1 + n - 11), false};
    case 17: case 18: case 19: case 20: case 21:
      return TildeKey{static_cast<KeyId>(kF6 + n - 17), false};
    case 23: return TildeKey{kF11, false};
    case 24: return TildeKey{kF12, false};
  }
  // F13-F20 skip the numbers 27 and 30, as F5 and F11 did.
  constexpr int kHigh[] = {25, 26, 28, 29, 31, 32, 33, 34};
  for (int i = 0; i < 8; ++i) {
    if (kHigh[i] != n) continue;
    int first = linux_numbering ? kF1 : kF3;
    return TildeKey{static_cast<KeyId>(first + i), true};
  }
  return std::nullopt;
}

Decoded decode_tilde(const Params& p, char final, TerminalKind kind) {
  if (!p.valid || p.count == 0 || p.value[0] < 0) return kUnknown;
  int n = p.value[0];
  if (final == '~' && p.count == 1 && (n == 200 || n == 201)) return kSwallow;
  std::optional<TildeKey> key = tilde_key(n, kind == TerminalKind::kLinuxConsole);
  if (!key) return kUnknown;
  Mod mod;
  if (final == '~') {
    if (p.count > 2) return kUnknown;
    mod = p.count == 2 ? modifier(p.value[1]) : kPlain;
  } else {
    if (p.count != 1) return kUnknown;
    mod = final == '$' ? kShift : kCtrl;  // '^' Ctrl, '@' Ctrl+Shift
  }
  return named(key->id, key->shifted ? with_shift(mod) : mod);
}

// st's own forms of its editing keys, sent while its keypad is in normal
// mode (its application mode sends the CSI n~ forms instead).
std::optional<Decoded> st_editing_key(std::string_view params, char final, TerminalKind kind) {
  struct StKey {
    std::string_view params;
    char final;
    KeyId id;
    Mod mod;
  };
  static constexpr StKey kStKeys[] = {
      {"4", 'h', kIns, kPlain},  {"4", 'l', kIns, kShift}, {"", 'L', kIns, kCtrl},
      {"", 'P', kDel, kPlain},   {"2", 'K', kDel, kShift}, {"", 'M', kDel, kCtrl},
      {"2", 'J', kHome, kShift}, {"", 'K', kEnd, kShift},  {"", 'J', kEnd, kCtrl},
  };
  // CSI P is F1 elsewhere.
  if (final == 'P' && params.empty() && kind != TerminalKind::kSt) return std::nullopt;
  for (const StKey& k : kStKeys)
    if (k.final == final && k.params == params) return named(k.id, k.mod);
  return std::nullopt;
}

// A key reported by its character code `code` and modifier parameter `m`
// (-1: none), as xterm's modifyOtherKeys (CSI 27;m;c~) and the CSI u form
// (CSI c;m u) report it: the pair the same key gives on the PC. Caps Lock
// and Num Lock (64, 128) change nothing here; Meta, Super and Hyper have no
// PC pair.
Decoded decode_other_key(int code, int m) {
  constexpr int kShiftBit = 1, kAltBit = 2, kCtrlBit = 4, kLockBits = 64 | 128;
  if (code < 0 || m == 0) return kUnknown;
  const int bits = m < 0 ? 0 : (m - 1) & ~kLockBits;
  if (bits & ~(kShiftBit | kAltBit | kCtrlBit)) return kUnknown;
  const Mod mod = modifier(bits + 1);
  switch (code) {
    case 9: return named(kTab, mod);
    case 13: return named(kEnter, mod);
    case 8: case 127:
      if (mod == kCtrl) return pair({127, 14});
      return pair(mod == kAlt ? platform::KeyPress{0, 14} : platform::KeyPress{8, 14});
    case 27:
      if (mod == kCtrl) return kUnknown;
      return pair(mod == kAlt ? platform::KeyPress{0, 1} : platform::KeyPress{27, 1});
  }
  if (code >= 0x80) {
    // A character beyond ASCII, only as typed or with Shift.
    std::optional<uint8_t> typed = platform::typed_cp437(static_cast<char32_t>(code));
    if ((mod != kPlain && mod != kShift) || code > 0x10FFFF || !typed) return kUnknown;
    return pair({*typed, 0});
  }
  if (code < 0x20) return kUnknown;
  const auto c = static_cast<uint8_t>(code);
  const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  switch (mod) {
    case kAlt: return pair(alt_pair(c));
    case kCtrl:
      // The control code the key gives without the report, as that byte.
      if (letter || (c >= '@' && c <= '_')) return pair(plain_pair(c & 0x1F));
      if (c == ' ' || c == '2') return pair(plain_pair(0x00));
      if (c == '6') return pair(plain_pair(0x1E));
      if (c == '-') return pair(plain_pair(0x1F));
      return kUnknown;
    case kShift:
      // The letter in capitals; other keys are reported as the character
      // that Shift gave.
      return pair(plain_pair(letter ? static_cast<uint8_t>(c & ~0x20) : c));
    case kPlain: break;
  }
  return pair(plain_pair(c));
}

Decoded decode_csi(std::string_view params, char final, TerminalKind kind) {
  if (std::optional<Decoded> st = st_editing_key(params, final, kind)) return *st;
  Params p = parse_params(params);
  // modifyOtherKeys: CSI 27 ; m ; c ~.
  if (final == '~' && p.valid && p.count == 3 && p.value[0] == 27)
    return decode_other_key(p.value[2], p.value[1]);
  // The CSI u form: CSI c u, CSI c ; m u.
  if (final == 'u' && p.valid && p.count >= 1 && p.count <= 2)
    return decode_other_key(p.value[0], p.count == 2 ? p.value[1] : -1);
  if (std::optional<KeyId> id = cursor_letter(final)) {
    std::optional<Mod> mod = letter_modifier(p);
    if (mod) return named(*id, *mod);
    // CSI r;c R with a row other than 1 answers a cursor-position query.
    if (final == 'R' && p.valid && p.count == 2) return kSwallow;
    return kUnknown;
  }
  switch (final) {
    case 'G':
      if (std::optional<Mod> mod = letter_modifier(p)) return named(kKeypad5, *mod);
      return kUnknown;
    case 'Z':
      if (std::optional<Mod> mod = letter_modifier(p)) return named(kTab, with_shift(*mod));
      return kUnknown;
    case 'a': case 'b': case 'c': case 'd':
      return params.empty() ? named(*rxvt_arrow(final), kShift) : kUnknown;
    case 'I': case 'O':
      return params.empty() ? kSwallow : kUnknown;
    case 't':
      return kSwallow;
    case '~': case '$': case '^': case '@':
      return decode_tilde(p, final, kind);
  }
  return kUnknown;
}

Decoded decode_ss3(std::string_view params, char final) {
  Params p = parse_params(params);
  if (std::optional<KeyId> id = cursor_letter(final)) {
    if (std::optional<Mod> mod = letter_modifier(p)) return named(*id, *mod);
    return kUnknown;
  }
  if (final == 'M') {
    if (std::optional<Mod> mod = letter_modifier(p)) return named(kEnter, *mod);
    return kUnknown;
  }
  if (!params.empty()) return kUnknown;
  if (std::optional<KeyId> id = rxvt_arrow(final)) return named(*id, kCtrl);
  // The application keypad.
  constexpr uint8_t kDigitScan[10] = {82, 79, 80, 81, 75, 76, 77, 71, 72, 73};
  if (final >= 'p' && final <= 'y') {
    int digit = final - 'p';
    return pair({static_cast<uint8_t>('0' + digit), kDigitScan[digit]});
  }
  switch (final) {
    case 'j': return pair({'*', 55});
    case 'k': return pair({'+', 78});
    case 'm': return pair({'-', 74});
    case 'o': return pair({'/', 53});
    case 'n': return pair({'.', 83});
  }
  return kUnknown;
}

bool is_final(uint8_t b) { return b >= 0x40 && b <= 0x7E; }
bool is_parameter(uint8_t b) { return b >= 0x30 && b <= 0x3F; }
bool is_intermediate(uint8_t b) { return b >= 0x20 && b <= 0x2F; }

}  // namespace

void KeyDecoder::feed(uint8_t byte) {
  partial_.push_back(static_cast<char>(byte));
  resolve(false);
}

void KeyDecoder::feed(std::string_view bytes) {
  for (char c : bytes) feed(static_cast<uint8_t>(c));
}

void KeyDecoder::timeout() { resolve(true); }

bool KeyDecoder::next(KeyEvent& out) {
  if (ready_.empty()) return false;
  out = ready_.front();
  ready_.pop_front();
  return true;
}

void KeyDecoder::clear() {
  after_cr_ = false;
  partial_.clear();
  ready_.clear();
}

void KeyDecoder::resolve(bool flush) {
  while (!partial_.empty()) {
    size_t used = step(flush);
    if (used == 0) return;  // only without flush: wait for more bytes
    partial_.erase(0, used);
  }
}

size_t KeyDecoder::step(bool flush) {
  uint8_t b = static_cast<uint8_t>(partial_[0]);
  const bool after_cr = after_cr_;
  after_cr_ = false;
  if (b == kEsc) return step_escape(flush);
  if (b >= 0x80) return step_utf8(flush);
  after_cr_ = b == 0x0D;
  if (!(b == 0x0A && after_cr)) emit_key(plain_pair(b));
  return 1;
}

size_t KeyDecoder::step_utf8(bool flush) {
  uint8_t b0 = static_cast<uint8_t>(partial_[0]);
  // The well-formed ranges: no overlong forms, no surrogates, nothing past
  // U+10FFFF; only the second byte's range depends on the first.
  int need;
  uint8_t lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    emit_beep();
    return 1;
  }
  char32_t cp = b0 & (0x3F >> need);
  for (int i = 1; i <= need; ++i) {
    if (static_cast<size_t>(i) == partial_.size()) {
      if (!flush) return 0;
      emit_beep();
      return i;
    }
    uint8_t c = static_cast<uint8_t>(partial_[i]);
    if (c < (i == 1 ? lo : 0x80) || c > (i == 1 ? hi : 0xBF)) {
      emit_beep();
      return i;
    }
    cp = (cp << 6) | (c & 0x3F);
  }
  if (std::optional<uint8_t> code = platform::typed_cp437(cp)) {
    emit_key({*code, 0});
  } else {
    emit_beep();
  }
  return need + 1;
}

size_t KeyDecoder::step_escape(bool flush) {
  if (partial_.size() == 1) {
    if (!flush) return 0;
    emit_key({27, 1});
    return 1;
  }
  uint8_t b1 = static_cast<uint8_t>(partial_[1]);
  if (b1 == '[' || b1 == 'O') return step_sequence({1, false, flush});
  if (b1 == kEsc) {
    if (partial_.size() == 2 && !flush) return 0;
    if (partial_.size() > 2) {
      uint8_t b2 = static_cast<uint8_t>(partial_[2]);
      if (b2 == '[' || b2 == 'O') return step_sequence({2, true, flush});
    }
    emit_key({27, 1});  // the first Esc; the second starts afresh
    return 1;
  }
  if (b1 >= 0x80) return 1;  // Alt with a non-ASCII character: the character alone
  emit_key(alt_pair(b1));
  return 2;
}

size_t KeyDecoder::step_sequence(const Sequence& s) {
  const size_t i = s.intro + 1;
  if (i == partial_.size()) return wait_or_cut(s);
  if (partial_[s.intro] == 'O') return step_ss3(s);
  if (partial_[i] == '[') return step_console_function_key(s);
  return step_csi(s);
}

size_t KeyDecoder::wait_or_cut(const Sequence& s) {
  if (s.flush || partial_.size() > kMaxSequence) return cut(s, partial_.size());
  return 0;
}

size_t KeyDecoder::cut(const Sequence& s, size_t end) {
  if (s.alt) {
    emit_key({27, 1});
    return 1;
  }
  return cut_short(end);
}

size_t KeyDecoder::deliver(std::optional<platform::KeyPress> key, size_t used) {
  if (key) emit_key(*key);
  return used;
}

namespace {

// The key of a complete sequence, or none for a report that is swallowed.
std::optional<platform::KeyPress> sequence_key(const Decoded& d, bool alt) {
  switch (d.kind) {
    case Decoded::kNamed: return named_pair(d.id, alt ? kAlt : d.mod);
    case Decoded::kPair: return d.pair;
    case Decoded::kUnknown: return platform::KeyPress{0, kUnknownKeyScan};
    case Decoded::kSwallow: break;
  }
  return std::nullopt;
}

}  // namespace

// SS3, parameters made of digits and ';', a final byte.
size_t KeyDecoder::step_ss3(const Sequence& s) {
  const size_t n = partial_.size();
  auto at = [&](size_t i) { return static_cast<uint8_t>(partial_[i]); };
  size_t i = s.intro + 1;
  while (i < n && ((at(i) >= '0' && at(i) <= '9') || at(i) == ';')) ++i;
  if (i == n) return wait_or_cut(s);
  if (!is_final(at(i))) return cut(s, i);
  std::string_view params(partial_.data() + s.intro + 1, i - s.intro - 1);
  return deliver(sequence_key(decode_ss3(params, static_cast<char>(at(i))), s.alt), i + 1);
}

// The Linux console's F1-F5: CSI [ A ... CSI [ E.
size_t KeyDecoder::step_console_function_key(const Sequence& s) {
  const size_t i = s.intro + 2;
  if (i == partial_.size()) return wait_or_cut(s);
  const uint8_t c = static_cast<uint8_t>(partial_[i]);
  if (!is_final(c)) return cut(s, i);
  Decoded d = (c >= 'A' && c <= 'E') ? named(static_cast<KeyId>(kF1 + c - 'A')) : kUnknown;
  return deliver(sequence_key(d, s.alt), i + 1);
}

// CSI, a private marker perhaps, parameters, intermediates, a final byte.
size_t KeyDecoder::step_csi(const Sequence& s) {
  const size_t n = partial_.size();
  auto at = [&](size_t i) { return static_cast<uint8_t>(partial_[i]); };
  size_t i = s.intro + 1;
  bool marker = false;
  if (at(i) == '<' || at(i) == '=' || at(i) == '>' || at(i) == '?') {
    marker = true;
    ++i;
  }
  size_t params_begin = i;
  while (i < n && is_parameter(at(i))) ++i;
  size_t params_end = i;
  bool intermediates = false;
  // rxvt ends Shift+key with '$', an intermediate byte by the grammar; keys
  // never carry real intermediates, and replies that do carry a marker.
  while (i < n && is_intermediate(at(i)) && (marker || at(i) != '$')) {
    intermediates = true;
    ++i;
  }
  if (i == n) return wait_or_cut(s);
  uint8_t final = at(i);
  if (!is_final(final) && (marker || final != '$')) return cut(s, i);
  if (marker) return deliver(std::nullopt, i + 1);
  if (intermediates) return deliver(platform::KeyPress{0, kUnknownKeyScan}, i + 1);
  std::string_view params(partial_.data() + params_begin, params_end - params_begin);
  return deliver(sequence_key(decode_csi(params, static_cast<char>(final), kind_), s.alt), i + 1);
}

// The first `length` bytes of partial_ (ESC, '[' or 'O', perhaps more) were
// not completed. ESC [ and ESC O alone are Alt+[ and Alt+O; anything longer
// gives Esc, and the bytes after it are decoded afresh as ordinary keys.
size_t KeyDecoder::cut_short(size_t length) {
  if (length == 2) {
    emit_key(alt_pair(static_cast<uint8_t>(partial_[1])));
    return 2;
  }
  emit_key({27, 1});
  return 1;
}

}  // namespace terminal
