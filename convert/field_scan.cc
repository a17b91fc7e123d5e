#include "convert/field_scan.h"

#include <algorithm>

#include "base/errors.h"
#include "convert/field_scan_fast.h"

namespace convert {

namespace {

using files::FileChannel;

constexpr int kEnd = FileChannel::kEnd;
constexpr unsigned char kCr = 0x0D;
constexpr unsigned char kLf = 0x0A;
constexpr unsigned char kQuote = '"';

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

void FieldBuffer::append_long(const unsigned char* bytes, size_t n) {
  while (n > 0) {
    if (length_ == kSize) spill();
    const size_t part = std::min(n, kSize - length_);
    std::memcpy(bytes_ + length_, bytes, part);
    length_ += part;
    bytes += part;
    n -= part;
  }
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
      : channel_(channel), p_(channel.read_pointer()), end_(channel.data_end()) {}
  ~Cursor() { channel_.set_read_pointer(p_); }
  Cursor(const Cursor&) = delete;
  Cursor& operator=(const Cursor&) = delete;

  int next() {
    if (p_ != end_) [[likely]]
      return *p_++;
    return refill();
  }
  // The byte just taken is always still in the buffer, just before p_.
  void give_back() { --p_; }

  // The run of bytes that the next calls of next() would deliver without a
  // refill; take(n) delivers n of them at once.
  const unsigned char* run_begin() const { return p_; }
  const unsigned char* run_end() const { return end_; }
  void take(const unsigned char* to) { p_ = to; }

 private:
  [[gnu::noinline, gnu::cold]] int refill() {
    channel_.set_read_pointer(p_);
    const int b = channel_.next_byte();
    p_ = channel_.read_pointer();
    end_ = channel_.data_end();
    return b;
  }

  FileChannel& channel_;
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

// Moves the ordinary bytes at the front of the buffer into the field in one
// go; the byte that stops the run is left for next().
template <unsigned char... Stops>
inline void take_run(Cursor& in, FieldBuffer& buffer) {
  const unsigned char* begin = in.run_begin();
  const size_t n = fast_path::run_length<Stops...>(begin, in.run_end());
  if (n == 0) return;
  if (n <= 16)
    buffer.append_short(begin, n);
  else
    buffer.append(begin, n);
  in.take(begin + n);
}

constexpr bool is_stop(int b, bool text) {
  return b == kCr || b == kLf || b == ',' || b == 0 || (!text && b == ' ');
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
    // commas and line ends are part of it. The opening quote is kept so that
    // cut_text() sees a quoted field.
    buffer.store(kQuote);
    for (;;) {
      take_run<kQuote, 0>(in, buffer);
      b = in.next();
      if (b == kEnd) return buffer.finish();
      if (b == kQuote) break;
      if (b != 0) buffer.store(b);
    }
    after_space_or_quote(in);
    return buffer.finish();
  }

  // Unquoted: a comma ends either kind; a space ends a number. The byte in
  // hand goes back so that the run starts with it.
  in.give_back();
  for (;;) {
    if (text)
      take_run<kCr, kLf, ',', 0>(in, buffer);
    else
      take_run<kCr, kLf, ',', ' ', 0>(in, buffer);
    b = in.next();
    if (b == kEnd) return buffer.finish();
    // At a refill the byte may be an ordinary one.
    if (!is_stop(b, text)) {
      buffer.store(b);
      continue;
    }
    if (b == 0) continue;  // NUL is dropped
    if (b == kCr) {
      after_cr(in);
      return buffer.finish();
    }
    if (b == ',') return buffer.finish();
    if (b == ' ') {
      after_space_or_quote(in);
      return buffer.finish();
    }
    // A line feed does not end the field: a number keeps it, a text drops
    // it, and a CR straight after it is dropped as part of the same break.
    do {
      if (!text) buffer.store(kLf);
      b = in.next();
    } while (b == kLf);
    if (b == kCr) b = in.next();
    if (b == kEnd) return buffer.finish();
    in.give_back();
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
