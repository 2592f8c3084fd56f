// The pack's text files: UTF-8 sources into code page 437, the review
// scrambling, the palette text "PAL" and the review texts, read with the
// program's own text reader (platform/text_reader.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/pack_format.h"
#include "platform/text_reader.h"

namespace pack {

// UTF-8 to code page 437 (the table of platform/cp437.h). Typographic
// quotes, dashes and the ellipsis become their plain forms; a character the
// code page lacks is an error naming it. Control characters other than tab
// (one blank) are refused, and so are the symbols the screen shows for them.
bool Utf8ToCp437(const std::string& utf8, std::string* cp437, std::string* error);

// Exclusive-or with the review key: its own inverse.
std::string Scramble(const std::string& bytes);

// "PAL": 250 records of entry, red, green, blue.
struct PalRecord {
  int64_t entry = 0, red = 0, green = 0, blue = 0;
};
struct PalParse {
  bool ok = false;  // false: a token that is not a whole number stops the program
  std::string error;
  std::vector<PalRecord> records;  // as many as were read (250 when ok)
  int numbers_present = 0;         // numbers actually in the file (short files read zeros)
  Palette palette{};               // what the DAC ends up holding
};
PalParse ParsePal(const std::string& text);
// The same from a reader, as the program reads the file: only as far as its
// 250 records go, whatever the file's size.
PalParse ParsePal(pc::TextReader& reader);
// Entries 1..250 of `palette`, one record a line, DOS line ends.
std::string FormatPal(const Palette& palette);

// The decoded text of a review, read as the viewer reads it.
struct DecodedReview {
  bool ok = false;  // false: a rating that is not a number stops the program
  std::string error;
  int64_t ratings[5] = {};
  int ratings_present = 0;         // numbers found before the end of the text
  std::vector<std::string> lines;  // every line, even past the viewer's 100
  std::vector<size_t> cut_lines;   // indexes of lines longer than the 255 kept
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
// the 39 columns a review line shows; an empty line stays an empty line; a line starting with "|"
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
