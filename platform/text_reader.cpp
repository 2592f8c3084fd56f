/*
 * Serves bytes through Peek, which refills a 4096-byte buffer from the callback whenever the
 * current bytes are used up, or reads one span held in memory. ReadInteger, ReadLine and SkipLine
 * all consume through Peek and Advance and stop at the end of data or at 0x1A, which is never
 * consumed, so every later call sees the same end.
 */
#include "platform/text_reader.h"

#include <climits>

namespace pc {

namespace {
constexpr int kEndOfText = 0x1A;
constexpr int kEndOfData = -1;

// The end of data and 0x1A are excluded so the skip loop in ReadInteger stops at them instead of
// passing over the end.
bool IsSeparator(int c) { return c != kEndOfData && c <= 32 && c != kEndOfText; }
bool IsTokenCharacter(int c) { return c > 32; }
}  // namespace

TextReader::TextReader(Refill refill)
    : refill_(std::move(refill)), buffer_(new uint8_t[kBufferBytes]), data_(buffer_.get()) {}

TextReader::TextReader(std::string_view bytes)
    : data_(reinterpret_cast<const uint8_t*>(bytes.data())), size_(bytes.size()) {}

int TextReader::Peek() {
  if (at_ < size_) return data_[at_];
  // Once ended_ is set, the callback is not asked again.
  if (ended_ || !refill_) {
    ended_ = true;
    return kEndOfData;
  }
  size_ = refill_(buffer_.get(), kBufferBytes);
  at_ = 0;
  if (size_ == 0) {
    ended_ = true;
    return kEndOfData;
  }
  return data_[0];
}

bool TextReader::Eof() {
  const int c = Peek();
  return c == kEndOfData || c == kEndOfText;
}

TextReader::Number TextReader::ReadInteger() {
  Number number;
  while (IsSeparator(Peek())) Advance();
  if (Eof()) return number;
  number.present = true;
  // The whole token is consumed before it is judged; only its value and
  // first characters are kept, so a token of any length costs no memory.
  bool negative = false, digits = false, other = false;
  int64_t magnitude = 0;
  for (size_t k = 0; IsTokenCharacter(Peek()); ++k) {
    const char c = char(Peek());
    Advance();
    if (number.token.size() < kTokenShown) number.token += c;
    if (k == 0 && (c == '+' || c == '-')) {
      negative = c == '-';
    } else if (c >= '0' && c <= '9') {
      digits = true;
      // Past 2^31 the value is out of range whatever follows.
      if (magnitude <= int64_t(INT32_MAX) + 1) magnitude = magnitude * 10 + (c - '0');
    } else {
      other = true;
    }
  }
  const int64_t value = negative ? -magnitude : magnitude;
  // "-" alone has no digits and "12a" sets other; "-2147483648" gives magnitude 2147483648, which
  // still fits as INT32_MIN.
  if (!digits || other || value > INT32_MAX || value < INT32_MIN) {
    number.ok = false;
    return number;
  }
  number.value = int32_t(value);
  return number;
}

void TextReader::SkipLine() {
  // Only a carriage return ends a line; a lone line feed is an ordinary character.
  for (int c = Peek(); c != kEndOfData && c != kEndOfText; c = Peek()) {
    Advance();
    if (c == '\r') {
      if (Peek() == '\n') Advance();
      return;
    }
  }
}

std::string TextReader::ReadLine(bool* cut) {
  std::string line;
  for (int c = Peek(); c != kEndOfData && c != '\r' && c != kEndOfText; c = Peek()) {
    // At 255 kept characters the loop stops, so cut reports whether more text followed, and
    // SkipLine discards it.
    if (line.size() == kLineLimit) break;
    line += char(c);
    Advance();
  }
  if (cut) {
    const int c = Peek();
    *cut = c != kEndOfData && c != '\r' && c != kEndOfText;
  }
  SkipLine();
  return line;
}

}  // namespace pc
