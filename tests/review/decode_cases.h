// Review texts and what the viewer reads from them: the one table of the
// viewer's decoding, which the pack tool's reading must agree with.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace reviewtest {

struct DecodeCase {
  const char* name;
  std::string plain;
  // The five numbers as written; the viewer keeps their low eight bits.
  std::vector<int64_t> ratings;
  std::vector<std::string> lines;  // ReviewLineCount is their number
  int stop = 0;                    // the runtime error the viewer stops with
  friend void PrintTo(const DecodeCase& c, std::ostream* out) { *out << c.name; }
};

inline std::vector<DecodeCase> DecodeCases() {
  const std::string x300(300, 'x');
  return {
      {"HeaderOnOneLine",
       "80 70 60 50 90\r\nLine one\r\nLine two\r\n",
       {80, 70, 60, 50, 90},
       {"Line one", "Line two"}},
      {"HeaderOnSeveralLines",
       "80\r\n70\r\n\t60\r\n  50\r\n90\r\nLine one\r\nLine two",
       {80, 70, 60, 50, 90},
       {"Line one", "Line two"}},
      {"TextAfterFifthNumberIsSkipped",
       "1 2 3 4 5 and some words\r\nFirst\r\n",
       {1, 2, 3, 4, 5},
       {"First"}},
      {"FifthNumberOnALineOfItsOwnWithText",
       "1\r\n2\r\n3\r\n4\r\n5 rest\r\nab",
       {1, 2, 3, 4, 5},
       {"ab"}},
      {"TrailingEmptyLineCounts", "1 2 3 4 5\r\nFirst\r\n\r\n", {1, 2, 3, 4, 5}, {"First", ""}},
      {"LoneLineFeedBelongsToTheLine", "1 2 3 4 5\r\nA\nB\r\n", {1, 2, 3, 4, 5}, {"A\nB"}},
      {"CtrlZEndsTheText",
       "1 2 3 4 5\r\nAB\x1A"
       "CD\r\nEF\r\n",
       {1, 2, 3, 4, 5},
       {"AB"}},
      {"LongLineKeeps255",
       "1 2 3 4 5\r\n" + x300 + "\r\nnext\r\n",
       {1, 2, 3, 4, 5},
       {std::string(255, 'x'), "next"}},
      {"EmptyFile", "", {0, 0, 0, 0, 0}, {""}},
      {"RatingsWrapToLowEightBits", "300 256 -1 255 44\r\nx\r\n", {300, 256, -1, 255, 44}, {"x"}},
      {"WholeNumbersExtremes",
       "-2147483648 2147483647 -1 256 0\r\nextremes\r\n",
       {-2147483648LL, 2147483647, -1, 256, 0},
       {"extremes"}},
      {"NoCarriageReturn", "10\n20\n30\n40\n50\nhello\nworld\n", {10, 20, 30, 40, 50}, {""}},
      {"FewerThanFiveNumbers", "10 20", {10, 20, 0, 0, 0}, {""}},
      {"CtrlZInHeader", "10 20\x1A 30 40 50\r\nx\r\n", {10, 20, 0, 0, 0}, {""}},
      {"RatingThatIsNoNumberStopsWithError106", "12 abc 3 4 5\r\nA\r\n", {}, {}, 106},
      {"WordAmongTheRatingsStops", "1 2 three 4 5\r\n", {}, {}, 106},
      {"RatingPastTheWholeNumbersStops", "1 2 2147483648 4 5\r\n", {}, {}, 106},
      {"RatingBelowTheWholeNumbersStops", "1 2 -2147483649 4 5\r\n", {}, {}, 106},
  };
}

}  // namespace reviewtest
