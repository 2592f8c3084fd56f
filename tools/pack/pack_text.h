// The pack's text files: code page 437, the review scrambling, the palette
// text "PAL" and the review texts, read by the same rules the program's
// runtime uses for text files.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/pack/pack_format.h"

namespace pack {

// UTF-8 to code page 437. Typographic quotes, dashes and the ellipsis
// become their plain forms; a character the code page lacks is an error
// naming it. Control characters other than tab (one blank) are refused.
bool Utf8ToCp437(const std::string& utf8, std::string* cp437, std::string* error);
std::string Cp437ToUtf8(const std::string& cp437);

// Exclusive-or with the review key: its own inverse.
std::string Scramble(const std::string& bytes);

// The runtime's text rules over bytes in memory. A number: characters 0..32
// other than 26 are skipped; the end of the data or a 0x1A reads as 0;
// otherwise the characters up to the next one of code 32 or less must be a
// decimal number with an optional sign. A line: up to a carriage return or
// 0x1A, at most 255 characters kept, then through the carriage return and
// one line feed that directly follows. The text ends at its end or at 0x1A.
struct TextReader {
  explicit TextReader(std::string text) : data(std::move(text)) {}
  // nullopt when the token is not a number (the runtime's error 106).
  std::optional<int64_t> ReadInteger(std::string* token = nullptr);
  std::string ReadLine(bool* cut = nullptr);
  void SkipLine();
  bool Eof() const;

  std::string data;
  size_t position = 0;
};

// "PAL": 250 records of entry, red, green, blue.
struct PalRecord {
  int64_t entry = 0, red = 0, green = 0, blue = 0;
};
struct PalParse {
  bool ok = false;  // false: a token that is not a number stops the program
  std::string error;
  std::vector<PalRecord> records;  // as many as were read (250 when ok)
  int numbers_present = 0;         // numbers actually in the file (short files read zeros)
  Palette palette{};               // what the DAC ends up holding
};
PalParse ParsePal(const std::string& text);
// Entries 1..250 of `palette`, one record a line, DOS line ends.
std::string FormatPal(const Palette& palette);

// The decoded text of a review, read as the viewer reads it.
struct DecodedReview {
  bool ok = false;  // false: a rating that is not a number stops the program
  std::string error;
  int64_t ratings[5] = {};
  int ratings_present = 0;         // numbers found before the end of the text
  std::vector<std::string> lines;  // every line, even past the viewer's 100
  std::vector<size_t> cut_lines;   // indexes of lines longer than 255 characters
};
DecodedReview DecodeReview(const std::string& text);

// A review as its author writes it, in UTF-8:
//   graphics: 80          the five ratings, one a line, in this order
//   sound: 71
//   playability: 90
//   design: 64
//   overall: 83
//   ---
//   body text
// In the body, lines that follow one another form a paragraph, wrapped at
// 39 columns; an empty line stays an empty line; a line starting with "|"
// is kept as it stands (without the bar) and one starting with "^" is
// centred. Lines starting with "#" anywhere are comments.
struct ReviewSource {
  int ratings[5] = {};
  std::vector<std::string> lines;  // code page 437, wrapped
};
bool ParseReviewSource(const std::string& utf8, ReviewSource* review, std::string* error);
// The plain text the viewer decodes: the ratings on one line, then the
// lines, each with a DOS line end.
std::string FormatReview(const ReviewSource& review);
// Words to lines of at most `width` characters; a longer word is split.
std::vector<std::string> WrapParagraph(const std::string& text, size_t width);

}  // namespace pack
