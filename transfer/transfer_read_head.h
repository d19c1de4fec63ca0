#pragma once
// The read head of the transfer file reader: an input iterator over a stream buffer that
// counts lines, characters and bytes as the JSON parser consumes them, so that every
// error names its place. Internal to transfer/.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <streambuf>

#include "platform/text/utf8.h"

namespace impexp::transfer::detail {

// The longest text (string) a transfer file may hold, in bytes as written. The parser
// holds a text whole, in more than one copy, while it reads it: without a bound a single
// value of an upload could take any amount of memory. No column of the payroll tables
// comes near it.
inline constexpr int64_t kMaxTextBytes = 4 << 20;

// Where the parser's read head stands: the next byte it will take.
struct ReadHead {
  int64_t offset = 0;
  int64_t line = 1;
  int64_t column = 1;  // in characters, not bytes
  // Inside a text: its bytes so far, and whether the last one was a backslash.
  bool in_text = false, escaped = false;
  int64_t text_bytes = 0;
  // Set when a text grew beyond kMaxTextBytes: the input then reads as ended.
  bool text_too_long = false;
};

// An input iterator over a stream buffer that moves the read head as the parser consumes.
class CountingIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = char;

  CountingIterator() = default;  // the end
  CountingIterator(std::streambuf* buffer, ReadHead* head) : it_(buffer), head_(head) {}

  char operator*() const { return *it_; }
  CountingIterator& operator++() {
    unsigned char c = static_cast<unsigned char>(*it_);
    ++it_;
    ++head_->offset;
    CountText(c);
    if (c == '\n') {
      ++head_->line;
      head_->column = 1;
    } else if (!text::IsUtf8Trail(c)) {
      ++head_->column;  // read byte by byte: a character starts at every other byte
    }
    return *this;
  }
  CountingIterator operator++(int) {
    CountingIterator before = *this;
    ++*this;
    return before;
  }
  bool operator==(const CountingIterator& other) const { return AtEnd() == other.AtEnd(); }
  bool operator!=(const CountingIterator& other) const { return !(*this == other); }

 private:
  bool AtEnd() const {
    return (head_ && head_->text_too_long) || it_ == std::istreambuf_iterator<char>();
  }

  // Follows the texts (between quotes, with backslash escapes) to bound their length.
  void CountText(unsigned char c) {
    ReadHead& h = *head_;
    if (!h.in_text) {
      h.in_text = c == '"';
      h.text_bytes = 0;
      return;
    }
    if (h.escaped) {
      h.escaped = false;
    } else if (c == '\\') {
      h.escaped = true;
    } else if (c == '"') {
      h.in_text = false;
      return;
    }
    if (++h.text_bytes > kMaxTextBytes) h.text_too_long = true;
  }

  std::istreambuf_iterator<char> it_;
  ReadHead* head_ = nullptr;
};

}  // namespace impexp::transfer::detail
