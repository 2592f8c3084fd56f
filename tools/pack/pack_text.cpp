/*
 * Converts text between UTF-8 and code page 437, with kHighHalf serving both directions, and
 * scrambles review bytes with the review key. TextReader follows the runtime's reading of numbers
 * and lines; ParsePal and DecodeReview use it to show what the program makes of a palette text or
 * a decoded review. ParseReviewSource turns an author's UTF-8 review into ratings and wrapped code
 * page 437 lines, and FormatReview and FormatPal write the runtime's formats with CR LF line ends.
 */
#include "tools/pack/pack_text.h"

#include <array>
#include <cstdio>
#include <sstream>

#include "review/review.h"

namespace pack {
namespace {

// Unicode code points of code page 437's bytes 0x80..0xFF.
constexpr std::array<char32_t, 128> kHighHalf = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

// Encodes in one to three bytes: 0x00E9 gives 0xC3 (0xC0 | 3) and 0xA9 (0x80 | 0x29).
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

std::string CodePointName(char32_t c) {
  char buffer[16];
  // At least four hex digits: 0xE9 gives "U+00E9".
  std::snprintf(buffer, sizeof buffer, "U+%04X", unsigned(c));
  return buffer;
}

// 0x1A falls in this range too, so callers that must stop at it test it separately.
bool IsBlankOrControl(uint8_t c) { return c <= 32; }

}  // namespace

// The output is cleared first, so after an error it holds the text converted up to the faulty
// character.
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
      // A character cut off by the end of the text is also broken.
      if (i + k >= utf8.size() || (uint8_t(utf8[i + k]) & 0xC0) != 0x80) {
        *error = "byte " + std::to_string(i) + " starts a broken UTF-8 character";
        return false;
      }
      c = (c << 6) | (uint8_t(utf8[i + k]) & 0x3F);
    }
    i += 1 + extra;
    if (c == '\t') {
      *cp437 += ' ';
      continue;
    }
    // CR and LF pass through so ParseReviewSource can still split lines.
    if (c == '\n' || c == '\r') {
      *cp437 += char(c);
      continue;
    }
    // Any other control character or DEL is an error naming it, e.g. "U+0007".
    if (c < 32 || c == 0x7F) {
      *error = "control character " + CodePointName(c) + " in the text";
      return false;
    }
    if (c < 0x80) {
      *cp437 += char(c);
      continue;
    }
    // The ellipsis becomes three characters, so it takes three columns.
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
      case 0x2026:
        *cp437 += "...";
        continue;
      default:
        break;
    }
    bool found = false;
    // Table index k stands for byte 0x80 + k.
    for (size_t k = 0; k < kHighHalf.size(); ++k) {
      if (kHighHalf[k] == c) {
        *cp437 += char(0x80 + k);
        found = true;
        break;
      }
    }
    if (!found) {
      std::string shown;
      AppendUtf8(shown, c);
      *error = "character " + CodePointName(c) + " (" + shown + ") is not in code page 437";
      return false;
    }
  }
  return true;
}

// Every byte has a code point, so this never fails; bytes below 0x80, control characters included,
// keep their values.
std::string Cp437ToUtf8(const std::string& cp437) {
  std::string out;
  for (char ch : cp437) {
    const uint8_t c = uint8_t(ch);
    AppendUtf8(out, c < 0x80 ? char32_t(c) : kHighHalf[c - 0x80]);
  }
  return out;
}

// The length is kept and each output byte depends only on the byte at the same place.
std::string Scramble(const std::string& bytes) {
  std::string out = bytes;
  for (char& c : out) c = char(uint8_t(c) ^ review::kScrambleKey);
  return out;
}

// A 0x1A ends the text even when bytes follow it.
bool TextReader::Eof() const { return position >= data.size() || data[position] == 0x1A; }

// At the end of the text this returns 0 and leaves *token_out untouched, so a caller that passes
// an empty string tells a missing number by the token staying empty; ParsePal and DecodeReview
// count present numbers this way.
std::optional<int64_t> TextReader::ReadInteger(std::string* token_out) {
  while (position < data.size() && IsBlankOrControl(uint8_t(data[position])) &&
         data[position] != 0x1A) {
    ++position;
  }
  if (Eof()) return 0;
  const size_t start = position;
  while (position < data.size() && !IsBlankOrControl(uint8_t(data[position]))) ++position;
  const std::string token = data.substr(start, position - start);
  if (token_out) *token_out = token;
  size_t k = 0;
  bool negative = false;
  // One sign at most: "+5" gives 5, "-12" gives -12, while "-" alone and "--3" are not numbers.
  if (token[k] == '+' || token[k] == '-') negative = token[k++] == '-';
  if (k == token.size()) return std::nullopt;
  int64_t value = 0;
  for (; k < token.size(); ++k) {
    if (token[k] < '0' || token[k] > '9') return std::nullopt;
    value = value * 10 + (token[k] - '0');
    // Checked after every digit, so value stays far inside int64_t.
    if (value > 2147483647) return std::nullopt;  // beyond the runtime's whole numbers
  }
  return negative ? -value : value;
}

// Only CR ends a line; a lone LF is an ordinary character. A 0x1A is not consumed, so Eof stays
// true. From "ab\r\n\ncd" it skips "ab\r\n" and leaves "\ncd".
void TextReader::SkipLine() {
  while (position < data.size() && data[position] != '\r' && data[position] != 0x1A) ++position;
  if (position < data.size() && data[position] == '\r') {
    ++position;
    if (position < data.size() && data[position] == '\n') ++position;
  }
}

// Characters beyond 255 are dropped by SkipLine, and cut reports that this happened.
std::string TextReader::ReadLine(bool* cut) {
  std::string line;
  while (position < data.size() && data[position] != '\r' && data[position] != 0x1A &&
         line.size() < 255) {
    line += data[position++];
  }
  const bool longer = position < data.size() && data[position] != '\r' && data[position] != 0x1A;
  if (cut) *cut = longer;
  SkipLine();
  return line;
}

// A number missing at the end reads as 0, so a short file still gives ok with numbers_present
// below four a record. The entry wraps to a byte (257 sets entry 1) and each component keeps its
// low six bits (70 gives 6); a later record for the same entry replaces an earlier one.
PalParse ParsePal(const std::string& text) {
  PalParse result;
  // The mode-13h default palette is what unnamed entries keep; only the
  // entries we write matter for a pack, so start from black.
  TextReader reader(text);
  for (int r = 0; r < kPaletteRecords; ++r) {
    PalRecord record;
    // One loop fills entry, red, green and blue in file order.
    int64_t* fields[4] = {&record.entry, &record.red, &record.green, &record.blue};
    for (int f = 0; f < 4; ++f) {
      std::string token;
      auto value = reader.ReadInteger(&token);
      if (!value) {
        result.error = "record " + std::to_string(r + 1) + ": \"" + token + "\" is not a number";
        return result;
      }
      if (!token.empty()) ++result.numbers_present;
      *fields[f] = *value;
    }
    result.records.push_back(record);
    Rgb6& c = result.palette[uint8_t(record.entry)];
    c = Rgb6{uint8_t(record.red & 63), uint8_t(record.green & 63), uint8_t(record.blue & 63)};
  }
  result.ok = true;
  return result;
}

// Parsing this output gives back entries 1..kPaletteRecords unchanged when each component is
// 0..63; entry 0 is not written.
std::string FormatPal(const Palette& palette) {
  std::string out;
  for (int e = 1; e <= kPaletteRecords; ++e) {
    out += std::to_string(e) + ' ' + std::to_string(palette[e].r) + ' ' +
           std::to_string(palette[e].g) + ' ' + std::to_string(palette[e].b) + "\r\n";
  }
  return out;
}

// An empty text still gives ok, with five zero ratings and one empty line, since the line loop
// runs before testing Eof.
DecodedReview DecodeReview(const std::string& text) {
  DecodedReview review;
  TextReader reader(text);
  for (int k = 0; k < 5; ++k) {
    std::string token;
    auto value = reader.ReadInteger(&token);
    if (!value) {
      review.error =
          "rating " + std::to_string(k + 1) + ": \"" + Cp437ToUtf8(token) + "\" is not a number";
      return review;
    }
    if (!token.empty()) ++review.ratings_present;
    review.ratings[k] = *value;
  }
  // Whatever follows the fifth rating on its line is discarded.
  reader.SkipLine();
  do {
    bool cut = false;
    review.lines.push_back(reader.ReadLine(&cut));
    if (cut) review.cut_lines.push_back(review.lines.size() - 1);
  } while (!reader.Eof());
  review.ok = true;
  return review;
}

// Words are split on any whitespace, so runs of blanks collapse. At width 10, "aaaa bbbb cccc"
// gives "aaaa bbbb" and "cccc"; at width 4, "abcdefghij" gives "abcd", "efgh" and then "ij" starts
// a line. An empty text gives no lines.
std::vector<std::string> WrapParagraph(const std::string& text, size_t width) {
  std::vector<std::string> lines;
  std::istringstream words(text);
  std::string word, line;
  while (words >> word) {
    while (word.size() > width) {  // a word wider than the screen is split
      // The pending line goes out first so the pieces of a split word stand alone.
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
  // The whole text is converted before parsing, so a character outside the code page fails before
  // any rating is read.
  if (!Utf8ToCp437(bom ? utf8.substr(3) : utf8, &text, error)) return false;
  std::vector<std::string> source_lines;
  {
    std::string line;
    for (char c : text) {
      if (c == '\n') {
        source_lines.push_back(line), line.clear();
      } else if (c != '\r') {
        line += c;
      }
    }
    // A last line without a line feed still counts.
    if (!line.empty()) source_lines.push_back(line);
  }
  size_t n = 0;
  auto trim = [](std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    size_t k = 0;
    while (k < s.size() && s[k] == ' ') ++k;
    return s.substr(k);
  };
  auto skip_comments = [&] {
    // "#" must be the first character, while a blank line may hold spaces.
    while (n < source_lines.size() &&
           (source_lines[n].starts_with("#") || trim(source_lines[n]).empty())) {
      ++n;
    }
  };
  for (int k = 0; k < 5; ++k) {
    skip_comments();
    const std::string want = std::string(kNames[k]) + ":";
    // Leading blanks are allowed and no space is needed after the colon: "graphics:80" is read.
    if (n >= source_lines.size() || !trim(source_lines[n]).starts_with(want)) {
      *error = "line " + std::to_string(n + 1) + ": expected \"" + want + " N\" (ratings in the " +
               "order graphics, sound, playability, design, overall)";
      return false;
    }
    const std::string number = trim(trim(source_lines[n]).substr(want.size()));
    int value = -1;
    // At most three digits keeps std::stoi in range; "256" passes here but fails the range test,
    // and "-1" or "8a" stay -1. Line numbers in errors count from 1.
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
  // An empty paragraph adds nothing, since wrapping it gives no lines.
  auto flush = [&] {
    for (auto& l : WrapParagraph(paragraph, kScreenColumns)) review->lines.push_back(l);
    paragraph.clear();
  };
  for (; n < source_lines.size(); ++n) {
    const std::string& line = source_lines[n];
    // A comment line inside a paragraph does not end it; the lines around it join.
    if (line.starts_with("#")) continue;
    if (line.starts_with("|") || line.starts_with("^")) {
      flush();
      std::string body = line.substr(1);
      // Centring pads only on the left: with 39 columns, a 10-character line gets (39 - 10) / 2 =
      // 14 blanks.
      if (line[0] == '^') {
        body = trim(body);
        if (body.size() < kScreenColumns)
          body = std::string((kScreenColumns - body.size()) / 2, ' ') + body;
      } else {
        while (!body.empty() && body.back() == ' ') body.pop_back();
      }
      // Checked after trimming, so only a line still too wide fails, centred ones included.
      if (body.size() > kScreenColumns) {
        *error = "line " + std::to_string(n + 1) + " is " + std::to_string(body.size()) +
                 " characters wide; the screen shows " + std::to_string(kScreenColumns);
        return false;
      }
      review->lines.push_back(body);
    } else if (trim(line).empty()) {
      flush();
      review->lines.push_back("");
    } else {
      paragraph += (paragraph.empty() ? "" : " ") + trim(line);
    }
  }
  flush();
  while (!review->lines.empty() && review->lines.back().empty()) review->lines.pop_back();
  return true;
}

// DecodeReview reads this back: its SkipLine after the fifth rating takes the first CR LF, and
// each later line ends at its CR LF.
std::string FormatReview(const ReviewSource& review) {
  std::string out;
  for (int k = 0; k < 5; ++k) out += std::to_string(review.ratings[k]) + (k < 4 ? " " : "\r\n");
  for (const auto& line : review.lines) out += line + "\r\n";
  return out;
}

}  // namespace pack
