// Code page 437, the scrambling, the pack's text files read as the program
// reads them, and the review sources' wrapping.
#include <gtest/gtest.h>

#include "formats/pack_text.h"
#include "formats/review_reading.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/machine.h"
#include "review/review.h"
#include "tests/pack/pack_test_util.h"
#include "tests/review/decode_cases.h"

namespace {

using pack::DecodedReview;
using pack::ReviewSource;

struct Cp437Case {
  const char* utf8;
  const char* cp437;
};

TEST(Cp437, ConvertsTheCharactersAReviewUses) {
  const Cp437Case cases[] = {
      {"plain ASCII", "plain ASCII"},
      {"caf\xC3\xA9", "caf\x82"},                // é
      {"\xC2\xBD price", "\xAB price"},          // ½
      {"\xE2\x95\x90\xE2\x95\x90", "\xCD\xCD"},  // ═
      {"\xE2\x80\x98hi\xE2\x80\x99", "'hi'"},    // typographic quotes
      {"\xE2\x80\x9Cso\xE2\x80\x9D", "\"so\""},
      {"wait\xE2\x80\xA6", "wait..."},  // ellipsis
      {"a\xE2\x80\x94"
       "b",
       "a-b"},  // em dash
      {"tab\there", "tab here"},
      {"\xC3\x9F\xCE\xB1", "\xE1\xE0"},  // ß α
  };
  for (const auto& c : cases) {
    std::string out, error;
    ASSERT_TRUE(pack::Utf8ToCp437(c.utf8, &out, &error)) << c.utf8 << ": " << error;
    EXPECT_EQ(out, c.cp437) << c.utf8;
  }
}

TEST(Cp437, RefusesWhatTheCodePageLacksNamingIt) {
  const struct {
    const char* utf8;
    const char* names;
  } cases[] = {
      {"price \xE2\x82\xAC"
       "5",
       "U+20AC"},  // €
      {"bad \xC3", "broken UTF-8"},
      {"bad \xFF", "not UTF-8"},
      {"bell \x07", "U+0007"},
  };
  for (const auto& c : cases) {
    std::string out, error;
    EXPECT_FALSE(pack::Utf8ToCp437(c.utf8, &out, &error)) << c.utf8;
    EXPECT_NE(error.find(c.names), std::string::npos) << error;
  }
}

TEST(Cp437, EveryHighByteComesBackThroughUtf8) {
  std::string all;
  for (int b = 0x80; b <= 0xFF; ++b) all += char(b);
  std::string back, error;
  ASSERT_TRUE(pack::Utf8ToCp437(pc::Cp437ToUtf8(all), &back, &error)) << error;
  EXPECT_EQ(back, all);
}

TEST(Scramble, IsItsOwnInverseWithTheProgramsKey) {
  const std::string text = "80 70 60 50 40\r\nHello\r\n";
  const std::string scrambled = pack::Scramble(text);
  EXPECT_EQ(uint8_t(scrambled[0]), uint8_t('8' ^ review::kScrambleKey));
  EXPECT_EQ(pack::Scramble(scrambled), text);
}

// The pack tool and the program read a review with one reader: the tool's
// decoding reads the viewer's table of texts as the viewer does, and the
// viewer, on the emulated PC, agrees with it on every text.
TEST(DecodeReview, AgreesWithTheViewer) {
  packtest::TempDir dir;
  // Stale copies of the viewer's own text file in two spellings: it writes
  // "txt" and reads "TXT", and must meet its own text either way.
  packtest::WriteBytes(dir.path() / "TXT", "9 9 9 9 9\r\nstale upper\r\n");
  packtest::WriteBytes(dir.path() / "txt", "8 8 8 8 8\r\nstale lower\r\n");
  for (const reviewtest::DecodeCase& c : reviewtest::DecodeCases()) {
    const DecodedReview decoded = pack::DecodeReview(c.plain);
    EXPECT_EQ(decoded.ok, c.stop == 0) << c.name;
    if (decoded.ok) {
      EXPECT_EQ(std::vector<int64_t>(decoded.ratings, decoded.ratings + 5), c.ratings) << c.name;
      EXPECT_EQ(decoded.lines, c.lines) << c.name;
    }

    packtest::WriteBytes(dir.path() / "REV1", pack::Scramble(c.plain));
    pc::PowerOn();
    pc::SetCurrentDirectory(dir.path());
    int stop = 0;
    try {
      review::LoadReview(1);
    } catch (const pc::RuntimeError& error) {
      stop = error.code;
    }
    EXPECT_EQ(stop, decoded.ok ? 0 : 106) << c.name;
    if (!decoded.ok) continue;
    for (int k = 0; k < 5; ++k) {
      EXPECT_EQ(review::ReviewRatings[k], uint8_t(decoded.ratings[k])) << c.name << " rating " << k;
    }
    ASSERT_EQ(review::ReviewLineCount, int16_t(decoded.lines.size())) << c.name;
    for (size_t k = 0; k < decoded.lines.size(); ++k) {
      EXPECT_EQ(review::ReviewText[k + 1], decoded.lines[k]) << c.name;
    }
  }
}

// What the tool reports beyond the viewer's reading: how many ratings it
// found and which lines the viewer cuts.
TEST(DecodeReview, CountsTheRatingsAndNamesTheLinesCut) {
  EXPECT_EQ(pack::DecodeReview("1 2\r\n").ratings_present, 2);
  EXPECT_EQ(pack::DecodeReview("1 2 3 4 5\r\nab\r\n").ratings_present, 5);
  const DecodedReview review =
      pack::DecodeReview("1 2 3 4 5\r\n" + std::string(300, 'x') + "\r\nnext\r\n");
  EXPECT_EQ(review.cut_lines, std::vector<size_t>{0});
  EXPECT_TRUE(pack::DecodeReview("1 2 3 4 5\r\nab\r\n").cut_lines.empty());
}

TEST(Palette, ParsesRecordsAndReadsMissingNumbersAsZero) {
  const pack::PalParse pal = pack::ParsePal("1 10 20 30\r\n2 63 0 64\r\n");
  ASSERT_TRUE(pal.ok);
  EXPECT_EQ(pal.numbers_present, 8);
  ASSERT_EQ(pal.records.size(), 250u);
  EXPECT_EQ(pal.palette[1], (pack::Rgb6{10, 20, 30}));
  EXPECT_EQ(pal.palette[2], (pack::Rgb6{63, 0, 0}));  // 64 keeps its low six bits
  EXPECT_EQ(pal.records[2].entry, 0);                 // the missing records name entry 0

  const pack::PalParse bad = pack::ParsePal("1 10 2O 30");
  EXPECT_FALSE(bad.ok);
  EXPECT_NE(bad.error.find("2O"), std::string::npos);

  pack::Palette palette{};
  for (int e = 0; e < 256; ++e) palette[e] = pack::Rgb6{uint8_t(e % 64), uint8_t(63 - e % 64), 7};
  const pack::PalParse back = pack::ParsePal(pack::FormatPal(palette));
  ASSERT_TRUE(back.ok);
  for (int e = 1; e <= 250; ++e) EXPECT_EQ(back.palette[e], palette[e]) << e;
}

const char* const kHeader =
    "graphics: 80\nsound: 71\nplayability: 90\ndesign: 64\noverall: 83\n---\n";

TEST(ReviewSource, WrapsParagraphsAndKeepsMarkedLines) {
  ReviewSource review;
  std::string error;
  const std::string text = std::string(kHeader) +
                           "^TITLE\n"
                           "|  kept   as is\n"
                           "# a comment\n"
                           "\n"
                           "The quick brown fox jumps over the lazy dog and then\n"
                           "keeps running well past the end of the line.\n"
                           "\n"
                           "Supercalifragilisticexpialidociousnessitudeology!\n";
  ASSERT_TRUE(pack::ParseReviewSource(text, &review, &error)) << error;
  EXPECT_EQ((std::vector<int>(review.ratings, review.ratings + 5)),
            (std::vector<int>{80, 71, 90, 64, 83}));
  const std::vector<std::string> want = {
      std::string(17, ' ') + "TITLE",
      "  kept   as is",
      "",
      "The quick brown fox jumps over the lazy",
      "dog and then keeps running well past",
      "the end of the line.",
      "",
      "Supercalifragilisticexpialidociousnessi",
      "tudeology!",
  };
  EXPECT_EQ(review.lines, want);
  for (const auto& line : review.lines) EXPECT_LE(line.size(), 39u) << line;
}

TEST(ReviewSource, ReportsWhatIsWrongAndWhere) {
  const struct {
    std::string text;
    const char* says;
  } cases[] = {
      {"sound: 1\n", "graphics"},
      {"graphics: 80\nsound: 256\n", "0 to 255"},
      {"graphics: 80\nsound: x\n", "0 to 255"},
      {"graphics: 1\nsound: 1\nplayability: 1\ndesign: 1\noverall: 1\ntext\n", "---"},
      {std::string(kHeader) + "|" + std::string(40, 'x') + "\n", "40 characters"},
      {std::string(kHeader) + "price: 5 \xE2\x82\xAC\n", "U+20AC"},
  };
  for (const auto& c : cases) {
    ReviewSource review;
    std::string error;
    EXPECT_FALSE(pack::ParseReviewSource(c.text, &review, &error)) << c.text;
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
  }
}

// A review's source through the build's conversion, the scrambling and the
// program's own decoding on the emulated PC.
TEST(ReviewSource, ComesBackThroughTheProgramsDecoding) {
  ReviewSource review;
  std::string error;
  const std::string text = std::string(kHeader) +
                           "^CAF\xC3\x89 RACER\n\nA caf\xC3\xA9 racer with \xC2\xBD a wheel "
                           "and a great deal of enthusiasm for corners.\n";
  ASSERT_TRUE(pack::ParseReviewSource(text, &review, &error)) << error;
  packtest::TempDir dir;
  packtest::WriteBytes(dir.path() / "REV7", pack::Scramble(pack::FormatReview(review)));

  pc::PowerOn();
  pc::SetCurrentDirectory(dir.path());
  review::LoadReview(7);
  EXPECT_EQ((std::vector<int>(review::ReviewRatings, review::ReviewRatings + 5)),
            (std::vector<int>{80, 71, 90, 64, 83}));
  ASSERT_EQ(review::ReviewLineCount, int16_t(review.lines.size()));
  for (size_t k = 0; k < review.lines.size(); ++k) {
    EXPECT_EQ(review::ReviewText[k + 1], review.lines[k]) << k;
  }
  EXPECT_EQ(review::ReviewText[1].find("CAF\x90"), 14u);  // É in code page 437
}

}  // namespace

// The reviews as page text: the heading, the ratings as the viewer shows
// them, and paragraphs joined from the wrapped lines.
TEST(ReviewReading, LaysAReviewOutAsHeadingRatingsAndParagraphs) {
  const std::string plain =
      "72 64 300 77 78\r\n"
      "       TURNIP TYCOON\r\n"
      "   reviewed by Mira\r\n"
      "\xCD\xCD\xCD\xCD\xCD\xCD\xCD\r\n"
      "\r\n"
      "Every so often a game\r\n"
      "arrives caf\x82 quiet.\r\n"
      "\r\n"
      "\r\n"
      "          VERDICT\r\n"
      "Plant it now.\r\n"
      "Really.";
  const pack::ReviewReading r = pack::ReadReview(plain);
  ASSERT_TRUE(r.ok) << r.error;
  const uint8_t ratings[5] = {72, 64, 44, 77, 78};  // 300 kept in a byte, as the viewer shows it
  for (int k = 0; k < 5; ++k) EXPECT_EQ(r.ratings[k], ratings[k]) << k;
  EXPECT_EQ(r.header, (std::vector<std::string>{"TURNIP TYCOON", "reviewed by Mira"}));
  EXPECT_EQ(r.paragraphs,
            (std::vector<std::string>{"Every so often a game arrives caf\xC3\xA9 quiet.", "VERDICT",
                                      "Plant it now. Really."}));
}

TEST(ReviewReading, EndsWhereTheViewerDoesAndNamesABadRating) {
  std::string plain = "1 2 3 4 5\r\nTitle\r\n\r\n";
  for (int line = 3; line <= 120; ++line) plain += "line" + std::to_string(line) + "\r\n\r\n";
  const pack::ReviewReading r = pack::ReadReview(plain);
  ASSERT_TRUE(r.ok);
  ASSERT_FALSE(r.paragraphs.empty());
  // Lines 1..100 are shown: line 99 is "line51", line 100 is empty.
  EXPECT_EQ(r.paragraphs.back(), "line51");

  // Nor past the viewer's buffer: the text there is never shown.
  std::string long_lines = "1 2 3 4 5\r\nTitle\r\n\r\n";
  while (long_lines.size() < review::kReviewBufferBytes - 4) long_lines += "x";
  const pack::ReviewReading cut = pack::ReadReview(long_lines + "\r\n\r\nPAST THE BUFFER\r\n");
  ASSERT_TRUE(cut.ok);
  EXPECT_EQ(cut.paragraphs.back().find("PAST"), std::string::npos) << cut.paragraphs.back();

  const pack::ReviewReading bad = pack::ReadReview("72 sixty 1 2 3\r\nTitle\r\n");
  EXPECT_FALSE(bad.ok);
  EXPECT_NE(bad.error.find("sixty"), std::string::npos) << bad.error;
}
