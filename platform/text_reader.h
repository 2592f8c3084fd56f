// The runtime's rules for reading a text file, over bytes that arrive a
// buffer at a time: the program reads its files with them through
// platform/files.h, and the pack tool reads bytes in memory with them, so
// both sides take a file the same way.
//
// A whole number: characters 0..32 other than 26 (0x1A) are skipped; the end
// of the data or a 0x1A reads as 0; otherwise the characters up to the next
// one of code 32 or less must be a decimal number with an optional sign,
// from -2147483648 to 2147483647. A line: the characters up to a carriage
// return or 0x1A, at most 255 kept; the rest of the line is skipped through
// its carriage return and one line feed that directly follows. The text ends
// at the end of the data or at a 0x1A.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace pc {

class TextReader {
 public:
  // Fills `buffer` with up to `size` bytes and returns how many came; 0 at
  // the end of the data. A read error is the callee's to report (it throws).
  using Refill = std::function<size_t(uint8_t* buffer, size_t size)>;
  static constexpr size_t kBufferBytes = 4096;
  static constexpr size_t kLineLimit = 255;
  static constexpr size_t kTokenShown = 64;  // characters of a token kept for messages

  explicit TextReader(Refill refill);
  // Bytes in memory, which must outlive the reader.
  explicit TextReader(std::string_view bytes);

  struct Number {
    bool ok = true;        // false: the token is no whole number (the runtime's error 106)
    bool present = false;  // false: the text ended first and the number reads 0
    int32_t value = 0;
    std::string token;  // its first kTokenShown characters
  };
  Number ReadInteger();
  // `cut` says whether the line had more than kLineLimit characters.
  std::string ReadLine(bool* cut = nullptr);
  void SkipLine();
  bool Eof();

 private:
  int Peek();  // the next byte, or -1 at the end of the data
  void Advance() { ++at_; }

  Refill refill_;
  std::unique_ptr<uint8_t[]> buffer_;  // only when reading through refill_
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
  size_t at_ = 0;
  bool ended_ = false;
};

}  // namespace pc
