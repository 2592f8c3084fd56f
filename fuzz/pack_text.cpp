#include "formats/pack_text.h"

#include "fuzz/targets.h"
#include "platform/cp437.h"
#include "platform/text_reader.h"

namespace fuzz {

void FuzzPackText(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  Check(pack::Scramble(pack::Scramble(text)) == text, "scrambling is its own inverse");

  std::string cp437, why;
  // Line ends pass through as they are; every other character is one glyph.
  if (pack::Utf8ToCp437(text, &cp437, &why) && cp437.find_first_of("\r\n") == std::string::npos) {
    std::string again;
    Check(pack::Utf8ToCp437(pc::Cp437ToUtf8(cp437), &again, &why) && again == cp437,
          "code page text survives a trip through UTF-8");
  }

  // A review that builds reads back, through the viewer's rules, as written.
  pack::ReviewSource review;
  if (pack::ParseReviewSource(text, &review, &why)) {
    const pack::DecodedReview decoded = pack::DecodeReview(pack::FormatReview(review));
    Check(decoded.ok, "a built review decodes");
    for (int k = 0; k < 5; ++k) Check(decoded.ratings[k] == review.ratings[k], "its ratings");
    bool fits = !review.lines.empty();
    for (const auto& line : review.lines) fits = fits && line.size() <= pc::TextReader::kLineLimit;
    if (fits) Check(decoded.lines == review.lines, "its lines");
  }

  // "PAL": what a palette reads as, written out, reads the same again.
  const pack::PalParse pal = pack::ParsePal(text);
  if (pal.ok) {
    Check(pal.records.size() == size_t(pack::kPaletteRecords), "250 records");
    const pack::PalParse again = pack::ParsePal(pack::FormatPal(pal.palette));
    Check(again.ok, "a written palette parses");
    for (int e = 1; e <= pack::kPaletteRecords; ++e) {
      Check(again.palette[e] == pal.palette[e], "a written palette reads the same");
    }
  }
}

}  // namespace fuzz
