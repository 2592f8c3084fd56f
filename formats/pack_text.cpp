/*
 * Converts a review author's UTF-8 source into the code page 437 text the viewer decodes. It also
 * reads that text and the palette file back by the same TextReader rules the program uses.
 * ParseReviewSource checks the five ratings, then wraps or keeps the body lines to the drawn
 * column width. FormatReview lays them out as plain text, Scramble hides them, and DecodeReview
 * reverses the reading. ParsePal and FormatPal carry the palette between text records and a
 * Palette, covering entries 1 to 250 only. Failures come back as false or an ok flag that is
 * false, with a readable message.
 */
#include "formats/pack_text.h"

#include <cstdio>
#include <sstream>
#include <string_view>

#include "platform/cp437.h"
#include "platform/text_reader.h"
#include "review/review.h"
#include "review/review_limits.h"

namespace pack {
namespace {

// Characters of a review line: the columns the viewer draws.
constexpr size_t kColumns = review::kDrawnColumns;

// Gives at least four uppercase hex digits: 0x7F gives "U+007F" and 0x1F600 gives "U+1F600".
std::string CodePointName(char32_t c) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "U+%04X", unsigned(c));
  return buffer;
}

// Reads a whole number as the program does, counting it in `present` where
// the text held one; false with `error` naming `what` and the token that is
// no number.
bool ReadNumber(pc::TextReader& reader, const std::string& what, int64_t* value, int* present,
                std::string* error) {
  // The reader tells an absent number from a bad token. Only a bad token is an error, so a short
  // text still succeeds, and only `present` shows how many numbers were really there.
  const pc::TextReader::Number number = reader.ReadInteger();
  if (!number.ok) {
    *error = what + ": \"" + pc::Cp437ToUtf8(number.token) + "\" is not a number";
    return false;
  }
  if (number.present) ++*present;
  *value = number.value;
  return true;
}

}  // namespace

// Decodes one- to four-byte sequences by the high bits of their lead byte, then maps each code
// point. The first failing character stops the whole conversion, leaving `cp437` holding what came
// before it.
bool Utf8ToCp437(const std::string& utf8, std::string* cp437, std::string* error) {
  cp437->clear();
  size_t i = 0;
  while (i < utf8.size()) {
    const uint8_t lead = uint8_t(utf8[i]);
    char32_t c = 0;
    int extra = 0;
    if (lead < 0x80) {
      c = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      c = lead & 0x1F, extra = 1;
    } else if ((lead & 0xF0) == 0xE0) {
      c = lead & 0x0F, extra = 2;
    } else if ((lead & 0xF8) == 0xF0) {
      c = lead & 0x07, extra = 3;
    } else {
      *error = "byte " + std::to_string(i) + " is not UTF-8";
      return false;
    }
    for (int k = 1; k <= extra; ++k) {
      // Each continuation byte must exist and start with the bits 10; a lone "\xC3" at the end of
      // the text is reported at its own offset.
      if (i + k >= utf8.size() || (uint8_t(utf8[i + k]) & 0xC0) != 0x80) {
        *error = "byte " + std::to_string(i) + " starts a broken UTF-8 character";
        return false;
      }
      c = (c << 6) | (uint8_t(utf8[i + k]) & 0x3F);
    }
    i += 1 + extra;
    // A tab becomes exactly one blank, so every character still takes one byte and one column.
    if (c == '\t') {
      *cp437 += ' ';
      continue;
    }
    if (c == '\n' || c == '\r') {
      *cp437 += char(c);
      continue;
    }
    // Other C0 controls and DEL are refused rather than mapped, because their code page bytes fall
    // in the lower 32.
    if (c < 32 || c == 0x7F) {
      *error = "control character " + CodePointName(c) + " in the text";
      return false;
    }
    if (c < 0x80) {
      *cp437 += char(c);
      continue;
    }
    switch (c) {  // typographic forms the code page lacks
      case 0x2018:
      case 0x2019:
        *cp437 += '\'';
        continue;
      case 0x201C:
      case 0x201D:
        *cp437 += '"';
        continue;
      case 0x2013:
      case 0x2014:
        *cp437 += '-';
        continue;
      // The ellipsis widens to three bytes, which the wrapper later counts as three columns.
      case 0x2026:
        *cp437 += "...";
        continue;
      default:
        break;
    }
    // The upper half only: the lower half's symbols are control codes.
    bool found = false;
    // A linear search of the 128 upper bytes; the first byte whose glyph matches wins.
    for (int byte = 0x80; byte <= 0xFF && !found; ++byte) {
      if (pc::Cp437ToUnicode(uint8_t(byte)) == c) {
        *cp437 += char(byte);
        found = true;
      }
    }
    if (!found) {
      std::string shown;
      pc::AppendUtf8(shown, c);
      *error = "character " + CodePointName(c) + " (" + shown + ") is not in code page 437";
      return false;
    }
  }
  return true;
}

// Each byte is exclusive-ored with the same key, so applying the function twice gives back the
// input.
std::string Scramble(const std::string& bytes) {
  std::string out = bytes;
  for (char& c : out) c = char(uint8_t(c) ^ review::kScrambleKey);
  return out;
}

PalParse ParsePal(const std::string& text) {
  pc::TextReader reader{std::string_view(text)};
  return ParsePal(reader);
}

PalParse ParsePal(pc::TextReader& reader) {
  PalParse result;
  // The mode-13h default palette is what unnamed entries keep; only the
  // entries we write matter for a pack, so start from black.
  for (int r = 0; r < kPaletteRecords; ++r) {
    PalRecord record;
    int64_t* fields[4] = {&record.entry, &record.red, &record.green, &record.blue};
    // The four numbers of a record are read in order; the first bad token stops the parse with
    // `ok` false and keeps the records read so far.
    for (int f = 0; f < 4; ++f) {
      if (!ReadNumber(reader, "record " + std::to_string(r + 1), fields[f], &result.numbers_present,
                      &result.error))
        return result;
    }
    result.records.push_back(record);
    // The entry is cut to a byte and each level to six bits: entry 257 with red 70 writes red 6
    // into entry 1. A later record for the same entry overwrites an earlier one.
    Rgb6& c = result.palette[uint8_t(record.entry)];
    c = Rgb6{uint8_t(record.red & 63), uint8_t(record.green & 63), uint8_t(record.blue & 63)};
  }
  result.ok = true;
  return result;
}

// Entry 0 and entries 251 to 255 are not written, so ParsePal reads them back as black.
std::string FormatPal(const Palette& palette) {
  std::string out;
  for (int e = 1; e <= kPaletteRecords; ++e) {
    out += std::to_string(e) + ' ' + std::to_string(palette[e].r) + ' ' +
           std::to_string(palette[e].g) + ' ' + std::to_string(palette[e].b) + "\r\n";
  }
  return out;
}

DecodedReview DecodeReview(const std::string& text) {
  DecodedReview review;
  pc::TextReader reader{std::string_view(text)};
  // A bad token in any of the five ratings stops here with `ok` false, the case the viewer stops
  // on.
  for (int k = 0; k < 5; ++k) {
    if (!ReadNumber(reader, "rating " + std::to_string(k + 1), &review.ratings[k],
                    &review.ratings_present, &review.error))
      return review;
  }
  // Whatever follows the fifth rating on its line is dropped, so the body starts on the next line.
  reader.SkipLine();
  // A do-while, so even a text ending right after the ratings yields at least one line.
  do {
    bool cut = false;
    review.lines.push_back(reader.ReadLine(&cut));
    // Lines the reader reports as cut are recorded by their index in `lines`.
    if (cut) review.cut_lines.push_back(review.lines.size() - 1);
  } while (!reader.Eof());
  review.ok = true;
  return review;
}

std::vector<std::string> WrapParagraph(const std::string& text, size_t width) {
  std::vector<std::string> lines;
  std::istringstream words(text);
  std::string word, line;
  while (words >> word) {
    // With width 5, "abcdefghijk xy" gives "abcde" and "fghij". The leftover "k" then starts a
    // line, and "xy" joins it as "k xy", since 1 + 1 + 2 is at most 5.
    while (word.size() > width) {  // a word wider than the screen is split
      if (!line.empty()) lines.push_back(line), line.clear();
      lines.push_back(word.substr(0, width));
      word = word.substr(width);
    }
    if (line.empty()) {
      line = word;
    } else if (line.size() + 1 + word.size() <= width) {
      line += ' ' + word;
    } else {
      lines.push_back(line);
      line = word;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

bool ParseReviewSource(const std::string& utf8, ReviewSource* review, std::string* error) {
  static const char* const kNames[5] = {"graphics", "sound", "playability", "design", "overall"};
  std::string text;
  // A byte-order mark, as some editors write, is not part of the text.
  const bool bom = utf8.starts_with("\xEF\xBB\xBF");
  if (!Utf8ToCp437(bom ? utf8.substr(3) : utf8, &text, error)) return false;
  std::vector<std::string> source_lines;
  {
    std::string line;
    // Splits on LF and drops every CR; a last line without a line end is kept only when it is not
    // empty.
    for (char c : text) {
      if (c == '\n') {
        source_lines.push_back(line), line.clear();
      } else if (c != '\r') {
        line += c;
      }
    }
    if (!line.empty()) source_lines.push_back(line);
  }
  size_t n = 0;
  auto trim = [](std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    size_t k = 0;
    while (k < s.size() && s[k] == ' ') ++k;
    return s.substr(k);
  };
  // A comment line must start with "#" in column one; blank or all-space lines are skipped too,
  // but this applies only before each rating and before the "---".
  auto skip_comments = [&] {
    while (n < source_lines.size() &&
           (source_lines[n].starts_with("#") || trim(source_lines[n]).empty())) {
      ++n;
    }
  };
  for (int k = 0; k < 5; ++k) {
    skip_comments();
    const std::string want = std::string(kNames[k]) + ":";
    // At the end of the text, n equals the line count, so the error names the line after the last
    // one.
    if (n >= source_lines.size() || !trim(source_lines[n]).starts_with(want)) {
      *error = "line " + std::to_string(n + 1) + ": expected \"" + want + " N\" (ratings in the " +
               "order graphics, sound, playability, design, overall)";
      return false;
    }
    // The number follows the colon with or without blanks: "sound:71" and "sound:  71 " both give
    // 71.
    const std::string number = trim(trim(source_lines[n]).substr(want.size()));
    int value = -1;
    // Allowing at most three digits keeps stoi from overflowing. "256" passes this test and is
    // refused by the range check below; "-5" and "1000" are refused here.
    if (!number.empty() && number.size() <= 3 &&
        number.find_first_not_of("0123456789") == std::string::npos) {
      value = std::stoi(number);
    }
    if (value < 0 || value > 255) {
      *error = "line " + std::to_string(n + 1) + ": " + kNames[k] +
               " must be a whole number from 0 to 255";
      return false;
    }
    review->ratings[k] = value;
    ++n;
  }
  skip_comments();
  if (n >= source_lines.size() || trim(source_lines[n]) != "---") {
    *error = "line " + std::to_string(n + 1) + ": expected \"---\" after the ratings";
    return false;
  }
  ++n;
  review->lines.clear();
  std::string paragraph;
  auto flush = [&] {
    for (auto& l : WrapParagraph(paragraph, kColumns)) review->lines.push_back(l);
    paragraph.clear();
  };
  for (; n < source_lines.size(); ++n) {
    const std::string& line = source_lines[n];
    if (line.starts_with("#")) continue;
    // Bar and caret lines first end the paragraph being gathered, so each one always stands as a
    // line of its own.
    if (line.starts_with("|") || line.starts_with("^")) {
      flush();
      std::string body = line.substr(1);
      if (line[0] == '^') {
        body = trim(body);
        // Centred text is padded on the left by half the spare width, rounded down: with 39
        // columns, "TITLE" gets 17 blanks.
        if (body.size() < kColumns) body = std::string((kColumns - body.size()) / 2, ' ') + body;
      } else {
        while (!body.empty() && body.back() == ' ') body.pop_back();
      }
      // A "|" line keeps its leading blanks, and neither kind of line is wrapped, so a line that
      // is too wide is an error instead of being split.
      if (body.size() > kColumns) {
        *error = "line " + std::to_string(n + 1) + " is " + std::to_string(body.size()) +
                 " characters wide; the screen shows " + std::to_string(kColumns);
        return false;
      }
      review->lines.push_back(body);
    } else if (trim(line).empty()) {
      flush();
      review->lines.push_back("");
    } else {
      // Other lines join the current paragraph with single blanks, so their own line breaks are
      // lost to the wrapping.
      paragraph += (paragraph.empty() ? "" : " ") + trim(line);
    }
  }
  // The last paragraph is flushed, and then trailing empty lines are dropped so the review ends on
  // text.
  flush();
  while (!review->lines.empty() && review->lines.back().empty()) review->lines.pop_back();
  return true;
}

std::string FormatReview(const ReviewSource& review) {
  std::string out;
  // The ratings are separated by blanks on the first line, where DecodeReview reads them back;
  // every line, the last one included, gets a CR LF.
  for (int k = 0; k < 5; ++k) out += std::to_string(review.ratings[k]) + (k < 4 ? " " : "\r\n");
  for (const auto& line : review.lines) out += line + "\r\n";
  return out;
}

}  // namespace pack
