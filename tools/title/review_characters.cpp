/*
 * Lists, for each review source, the characters the build's code page 437 conversion rejects or
 * changes, each with its line number. ReviewCharacters walks the text one UTF-8 sequence at a time
 * and sends each sequence outside printable ASCII through pack::Utf8ToCp437. A failure becomes an
 * error line, with Instead's ASCII spelling when one exists, and an ASCII result for a non-ASCII
 * character becomes a note. RunCharactersCommand reads each file whole and prints its lines.
 */
#include "tools/title/review_characters.h"

#include <cstdio>
#include <fstream>
#include <iterator>

#include "formats/pack_text.h"

namespace title {
namespace {

// What to write instead of a character the code page lacks, where there is
// a plain answer.
const char* Instead(char32_t c) {
  switch (c) {
    case 0x20AC:
      return "EUR";
    case 0x2122:
      return "(TM)";
    case 0x00A9:
      return "(C)";
    case 0x00AE:
      return "(R)";
    case 0x2022:
      return "*";
    case 0x2192:
      return "->";
    case 0x2190:
      return "<-";
    case 0x00D7:
      return "x";
    case 0x2030:
      return "per mille";
    case 0x201E:
      return "\"";
    case 0x201A:
      return "'";
    default:
      return nullptr;
  }
}

}  // namespace

std::vector<std::string> ReviewCharacters(const std::string& name, const std::string& text) {
  std::vector<std::string> out;
  int line = 1;
  for (size_t i = 0; i < text.size();) {
    const auto lead = uint8_t(text[i]);
    // A stray continuation byte or a lead of 0xF8 and above is taken alone, as length 1.
    const int length = lead < 0x80             ? 1
                       : (lead & 0xE0) == 0xC0 ? 2
                       : (lead & 0xF0) == 0xE0 ? 3
                       : (lead & 0xF8) == 0xF0 ? 4
                                               : 1;
    const std::string one = text.substr(i, length);
    // Advances by the substring's size, not `length`, so a sequence cut short at the end of the
    // text cannot step past it.
    i += one.size();
    if (lead == '\n') {
      ++line;
      continue;
    }
    if (lead >= 0x20 && lead < 0x7F) continue;
    const std::string at = "\"" + name + "\": line " + std::to_string(line) + ": ";
    std::string shown, why;
    if (!pack::Utf8ToCp437(one, &shown, &why)) {
      if (why.starts_with("byte ")) {
        out.push_back("error: " + at + "a byte that is not UTF-8 (save the text as UTF-8)");
        continue;
      }
      // The lead is masked by 0x7F >> size: for E2 82 AC, 0x0F keeps 2, then (2<<6)|2 = 0x82, then
      // (0x82<<6)|0x2C = 0x20AC, for which Instead gives "EUR".
      char32_t c = 0;
      for (size_t k = 0; k < one.size(); ++k)
        c = k == 0 ? uint8_t(one[0]) & (0x7F >> one.size()) : (c << 6) | (uint8_t(one[k]) & 0x3F);
      const char* instead = Instead(c);
      out.push_back("error: " + at + why.substr(0, why.find(" is not in code page 437")) +
                    " is not on the disk" +
                    (instead ? std::string("; write \"") + instead + "\" instead" : ""));
    } else if (lead == '\t') {
      out.push_back("note: " + at + "a tab is written as a space");
    } else if (lead >= 0x80 && !shown.empty() && uint8_t(shown[0]) < 0x80) {
      out.push_back("note: " + at + one + " is written as " + shown);
    }
  }
  return out;
}

int RunCharactersCommand(const std::vector<std::string>& files) {
  int status = 0;
  for (const auto& file : files) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
      std::printf("error: \"%s\": cannot be read\n", file.c_str());
      status = 1;
      continue;
    }
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    for (const auto& line : ReviewCharacters(file, text)) {
      std::printf("%s\n", line.c_str());
      // Notes never change the exit status; one error line in any file makes it 1.
      if (line.starts_with("error: ")) status = 1;
    }
  }
  return status;
}

}  // namespace title
