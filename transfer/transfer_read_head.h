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

// Where the parser's read head stands: the next byte it will take.
struct ReadHead {
  int64_t offset = 0;
  int64_t line = 1;
  int64_t column = 1;  // in characters, not bytes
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
  bool operator==(const CountingIterator& other) const { return it_ == other.it_; }
  bool operator!=(const CountingIterator& other) const { return it_ != other.it_; }

 private:
  std::istreambuf_iterator<char> it_;
  ReadHead* head_ = nullptr;
};

}  // namespace impexp::transfer::detail
