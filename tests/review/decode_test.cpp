// Decoding review files: descrambling, the plain "txt", the ratings header
// and the review lines with the DOS text rules, the size limits and the
// error stops.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "review/review.h"
#include "tests/review/decode_cases.h"
#include "tests/review/review_fixture.h"

namespace reviewtest {
namespace {

using review::ReviewLineCount;
using review::ReviewRatings;
using review::ReviewText;

std::string Repeat(char c, size_t n) { return std::string(n, c); }

class DecodeTable : public ReviewFixture, public ::testing::WithParamInterface<DecodeCase> {};

// Returns the code of a pc::RuntimeError the action throws, or 0 if it returns normally; any other
// exception passes through to the test. Capture-free lambdas convert to the function pointer.
int RuntimeErrorOf(void (*action)()) {
  try {
    action();
  } catch (const pc::RuntimeError& error) {
    return error.code;
  }
  return 0;
}

TEST_P(DecodeTable, RatingsLinesAndPlainText) {
  const DecodeCase& c = GetParam();
  WriteReview("REV3", c.plain);
  // The last review's lines must not survive into this one.
  for (int i = 1; i <= 100; ++i) ReviewText[i] = "stale";
  // Every case reads REV3; the expected code is 0 for cases that decode and the viewer's stop code
  // otherwise.
  EXPECT_EQ(RuntimeErrorOf([] { review::LoadReview(3); }), c.stop);
  // txt holds the whole descrambled file even when decoding stops, so this check comes before the
  // early return.
  EXPECT_EQ(ReadFile("txt"), c.plain);
  if (c.stop != 0) return;

  // Compared after truncation to eight bits: 300 → 44, 256 → 0, -1 → 255.
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(ReviewRatings[i], uint8_t(c.ratings[size_t(i)])) << "rating " << i;
  // ASSERT so that a wrong count stops the test before lines are indexed.
  ASSERT_EQ(ReviewLineCount, int(c.lines.size()));
  // All 100 slots are checked; with the "stale" prefill, slots past the count prove the loader
  // empties them.
  for (int i = 1; i <= 100; ++i) {
    const std::string expected = i <= int(c.lines.size()) ? c.lines[size_t(i - 1)] : "";
    EXPECT_EQ(ReviewText[i], expected) << "line " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Review, DecodeTable, ::testing::ValuesIn(DecodeCases()),
                         [](const auto& info) { return std::string(info.param.name); });

class Decode : public ReviewFixture {};

TEST_F(Decode, EachEntryOpensItsFile) {
  const char* names[10] = {"REV1", "REV2", "REV3", "REV4", "REV5",
                           "REV6", "REV7", "REV8", "REV9", "REVA"};
  for (int entry = 1; entry <= 10; ++entry) {
    // Each file's first rating is entry × 11 and its first line is its own name, so a load shows
    // which file the entry opened; entry 10 reads REVA.
    WriteReview(names[entry - 1], std::to_string(entry * 11) + " 0 0 0 0\r\n" + names[entry - 1]);
  }
  for (int entry = 1; entry <= 10; ++entry) {
    review::LoadReview(int16_t(entry));
    EXPECT_EQ(ReviewRatings[0], entry * 11);
    EXPECT_EQ(ReviewText[1], names[entry - 1]);
  }
  // No entry outside the menu's ten reaches past the table of names.
  for (int16_t outside : {int16_t(0), int16_t(11), int16_t(-1), int16_t(300)}) {
    // Entry 10 was loaded last, so getting REV1's text shows each outside entry opened the first
    // file.
    review::LoadReview(outside);
    EXPECT_EQ(ReviewText[1], "REV1") << outside;
  }
}

TEST_F(Decode, FileLargerThanTheBufferKeepsItsFirst10000Bytes) {
  std::string plain = "1 2 3 4 5\r\n";  // 11 bytes
  // Each line is 120 letters plus CR LF, 122 bytes; 11 + 99 × 122 = 12089 bytes.
  for (int line = 1; line <= 99; ++line) plain += Repeat(char('A' + line % 26), 120) + "\r\n";
  ASSERT_GT(plain.size(), 10000u);
  WriteReview("REV1", plain);
  review::LoadReview(1);

  EXPECT_EQ(ReadFile("txt"), plain.substr(0, 10000));
  // 9989 bytes of lines of 122: 81 whole lines and 107 characters of the next.
  EXPECT_EQ(ReviewLineCount, 82);
  EXPECT_EQ(ReviewText[81], Repeat(char('A' + 81 % 26), 120));
  EXPECT_EQ(ReviewText[82], Repeat(char('A' + 82 % 26), 107));
}

TEST_F(Decode, TextOfMoreThan100LinesKeepsTheFirst100) {
  std::string plain = "1 2 3 4 5\r\n";
  for (int line = 1; line <= 150; ++line) {
    plain += 'L';
    plain += std::to_string(line);
    plain += "\r\n";
  }
  WriteReview("REV1", plain);
  review::LoadReview(1);

  EXPECT_EQ(ReviewLineCount, 100);
  EXPECT_EQ(ReviewText[1], "L1");
  EXPECT_EQ(ReviewText[100], "L100");
  // Lines are 1-based; slot 0 is never filled.
  EXPECT_EQ(ReviewText[0], "");
}

TEST_F(Decode, TxtIsOverwrittenByTheNextReview) {
  // The first file is longer, so a txt that was not truncated would keep its tail.
  WriteReview("REV1", "1 1 1 1 1\r\nA much longer first review text\r\n");
  WriteReview("REV2", "2 2 2 2 2\r\nB\r\n");
  review::LoadReview(1);
  review::LoadReview(2);
  EXPECT_EQ(ReadFile("txt"), "2 2 2 2 2\r\nB\r\n");
  EXPECT_EQ(ReviewText[1], "B");
}

// ---- Error stops -----------------------------------------------------------

TEST_F(Decode, MissingReviewFileStopsWithError2) {
  // REV4 was never written.
  EXPECT_EQ(RuntimeErrorOf([] { review::LoadReview(4); }), 2);
}

TEST_F(Decode, UnwritableTxtStopsWithAnIoError) {
  WriteReview("REV1", "1 2 3 4 5\r\nA\r\n");
  // A directory stands where txt goes; either I/O code passes.
  std::filesystem::create_directory(directory_ / "TXT");  // a directory cannot be written
  const int code = RuntimeErrorOf([] { review::LoadReview(1); });
  EXPECT_TRUE(code == 5 || code == 101) << code;
}

}  // namespace
}  // namespace reviewtest
