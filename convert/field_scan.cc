#include "convert/field_scan.h"

#include <algorithm>

#include "base/errors.h"
#include "convert/bytes.h"

namespace convert {

namespace {

using files::FileChannel;

constexpr int kEnd = FileChannel::kEnd;

bool is_blank(unsigned char c) { return c == ' ' || c == '\t' || c == kLf; }

int upper(int c) { return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c; }

NumericKind numeric_kind(ItemKind kind) { return static_cast<NumericKind>(kind); }

}  // namespace

TextCut cut_text(std::string_view text, size_t start) {
  const size_t size = text.size();
  size_t i = start;
  while (i < size && is_blank(static_cast<unsigned char>(text[i]))) ++i;

  if (i < size && text[i] == kQuote) {
    const size_t begin = i + 1;
    size_t end = text.find(kQuote, begin);
    if (end == std::string_view::npos) return {begin, size - begin, kEndOfLine, size};
    size_t j = end + 1;
    while (j < size && is_blank(static_cast<unsigned char>(text[j]))) ++j;
    if (j == size) return {begin, end - begin, kEndOfLine, size};
    return {begin, end - begin, static_cast<unsigned char>(text[j]), j + 1};
  }

  const size_t comma = text.find(',', i);
  const size_t end = comma == std::string_view::npos ? size : comma;
  size_t trimmed = end;
  while (trimmed > i && text[trimmed - 1] == ' ') --trimmed;
  if (comma == std::string_view::npos) return {i, trimmed - i, kEndOfLine, size};
  return {i, trimmed - i, ',', comma + 1};
}

ScannedField scan_field(std::string_view line, size_t position, ItemKind kind) {
  if (kind == ItemKind::kText) {
    const TextCut cut = cut_text(line, position);
    return {0.0, base::make_text(line.substr(cut.start, cut.length)),
            cut.terminator == kEndOfLine ? kEndOfLine : upper(cut.terminator), cut.next};
  }
  const FieldNumber n = text_to_number(line, position, numeric_kind(kind));
  const size_t next = n.terminator == kEndOfText ? line.size() : n.end + 1;
  return {n.value, base::TextValue(), n.terminator, next};
}

void FieldBuffer::spill() {
  if (!grown_) {
    long_.clear();
    grown_ = true;
  }
  base::append_text(long_, std::string_view(bytes_, length_));
  length_ = 0;
}

std::string_view FieldBuffer::finish() {
  if (!grown_) return std::string_view(bytes_, length_);
  spill();
  return long_;
}

namespace {

// The channel's read position held in registers while a field is gathered,
// so that taking a byte is a compare and a load; the channel is asked only
// when its buffer runs dry, and is told the position again at the end (also
// when an error unwinds).
class Cursor {
 public:
  explicit Cursor(FileChannel& channel)
      : channel_(channel), window_(channel.window()), p_(window_.begin()), end_(window_.end()) {}
  ~Cursor() { window_.advance_to(p_); }
  Cursor(const Cursor&) = delete;
  Cursor& operator=(const Cursor&) = delete;

  int next() {
    if (p_ != end_) [[likely]]
      return *p_++;
    return refill();
  }
  // The byte just taken is always still in the buffer, just before p_.
  void give_back() { --p_; }

 private:
  [[gnu::noinline, gnu::cold]] int refill() {
    window_.advance_to(p_);
    const int b = channel_.next_byte();
    p_ = window_.begin();
    end_ = window_.end();
    return b;
  }

  FileChannel& channel_;
  files::ReadWindow window_;
  const unsigned char* p_;
  const unsigned char* end_;
};

// A CR has ended the field: a line feed right after it belongs to it.
inline void after_cr(Cursor& in) {
  const int b = in.next();
  if (b != kLf && b != kEnd) in.give_back();
}

// After a number ended by a space, or a closing quote: the spaces, and then a
// comma or a line end, still belong to this field.
[[gnu::always_inline]] inline void after_space_or_quote(Cursor& in) {
  int b;
  do b = in.next();
  while (b == ' ');
  if (b == ',' || b == kEnd) return;
  if (b == kCr) return after_cr(in);
  in.give_back();
}

}  // namespace

std::string_view collect_field(FileChannel& channel, ItemKind kind, FieldBuffer& buffer) {
  buffer.clear();
  Cursor in(channel);
  int b;
  do b = in.next();
  while (b == ' ');
  if (b == kEnd) base::raise_error(base::kInputPastEndOfFile);

  const bool text = kind == ItemKind::kText;
  if (text && b == kQuote) {
    // Quoted: only the closing quote or the end of the data ends the field;
    // commas and line ends are part of it, NUL is dropped. The opening quote
    // is kept so that cut_text() sees a quoted field.
    buffer.store(kQuote);
    for (;;) {
      b = in.next();
      if (b == kEnd) return buffer.finish();
      if (b == kQuote) break;
      if (b != 0) buffer.store(b);
    }
    after_space_or_quote(in);
    return buffer.finish();
  }

  // Unquoted: a comma ends either kind; a space ends a number.
  for (;;) {
    if (b == kEnd) return buffer.finish();
    if (b == kCr) {
      after_cr(in);
      return buffer.finish();
    }
    if (b == ',') return buffer.finish();
    if (b == ' ' && !text) {
      after_space_or_quote(in);
      return buffer.finish();
    }
    if (b == kLf) {
      // A line feed does not end the field: a number keeps it, a text drops
      // it, and a CR straight after it is dropped as part of the same break.
      // The byte after the break is judged as any other.
      do {
        if (!text) buffer.store(kLf);
        b = in.next();
      } while (b == kLf);
      if (b == kCr) b = in.next();
      continue;
    }
    if (b != 0) buffer.store(b);  // NUL is dropped
    b = in.next();
  }
}

// read_field() itself, which tries the fast forms first, is in field_scan_fast.cc.

void read_field_general(FileChannel& source, ItemKind kind, float& destination) {
  if (kind == ItemKind::kText) base::raise_error(base::kTypeMismatch);
  FieldBuffer buffer;
  const std::string_view field = collect_field(source, kind, buffer);
  destination = to_single(text_to_number(field, 0, numeric_kind(kind)).value);
}

void read_field_general(FileChannel& source, ItemKind kind, base::TextValue& destination) {
  if (kind != ItemKind::kText) base::raise_error(base::kTypeMismatch);
  FieldBuffer buffer;
  const std::string_view field = collect_field(source, kind, buffer);
  const TextCut cut = cut_text(field, 0);
  destination.assign(field.data() + cut.start, cut.length);
}

}  // namespace convert
