#include "formats/review_reading.h"

#include <algorithm>

#include "formats/pack_text.h"
#include "platform/cp437.h"
#include "review/review_limits.h"

namespace pack {
namespace {

std::string Trim(const std::string& line) {
  const size_t first = line.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return line.substr(first, line.find_last_not_of(' ') - first + 1);
}

// A line drawn across the screen with box or punctuation characters: it
// separates, it says nothing.
bool IsRule(const std::string& trimmed) {
  if (trimmed.size() < 3) return false;
  return std::all_of(trimmed.begin(), trimmed.end(), [](char c) {
    const unsigned char b = static_cast<unsigned char>(c);
    return c == '-' || c == '=' || c == '_' || c == '*' || c == '~' || (b >= 0xB0 && b <= 0xDF);
  });
}

}  // namespace

ReviewReading ReadReview(const std::string& plain) {
  ReviewReading reading;
  const DecodedReview decoded = DecodeReview(plain.substr(0, review::kReviewBufferBytes));
  if (!decoded.ok) {
    reading.error = decoded.error;
    return reading;
  }
  reading.ok = true;
  // The viewer keeps a rating in a byte.
  for (int k = 0; k < 5; ++k) reading.ratings[k] = uint8_t(decoded.ratings[k]);

  const size_t shown = std::min<size_t>(decoded.lines.size(), review::kMaxLines);
  size_t i = 0;
  while (i < shown && Trim(decoded.lines[i]).empty()) ++i;
  for (; i < shown; ++i) {
    const std::string line = Trim(decoded.lines[i]);
    if (line.empty() || IsRule(line)) break;
    reading.header.push_back(pc::Cp437ToUtf8(line));
  }
  // The body: lines that follow one another were wrapped from one paragraph;
  // a centred line (it starts with blanks) stands alone, as a heading does.
  std::string paragraph;
  auto end_paragraph = [&] {
    if (!paragraph.empty()) reading.paragraphs.push_back(pc::Cp437ToUtf8(paragraph));
    paragraph.clear();
  };
  for (; i < shown; ++i) {
    const std::string& raw = decoded.lines[i];
    const std::string line = Trim(raw);
    if (line.empty() || IsRule(line)) {
      end_paragraph();
      continue;
    }
    const bool centred = raw[0] == ' ';
    if (centred) end_paragraph();
    paragraph += (paragraph.empty() ? "" : " ") + line;
    if (centred) end_paragraph();
  }
  end_paragraph();
  return reading;
}

}  // namespace pack
