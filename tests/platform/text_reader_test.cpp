// The one set of text-file rules, read from memory and through a refill
// that hands the bytes over in small pieces, as a file's buffer does.
#include "platform/text_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Both ways of reading one text: all of it in memory, and `piece` bytes per
// refill, so that every rule also meets a buffer boundary.
std::vector<pc::TextReader> ReadersOf(const std::string& text, size_t piece) {
  std::vector<pc::TextReader> readers;
  readers.emplace_back(std::string_view(text));
  readers.emplace_back([&text, piece, at = size_t(0)](uint8_t* buffer, size_t size) mutable {
    const size_t n = std::min({piece, size, text.size() - at});
    std::copy_n(text.data() + at, n, buffer);
    at += n;
    return n;
  });
  return readers;
}

struct NumberCase {
  std::string text;
  std::vector<int32_t> numbers;  // read in turn; 0 past the end
  bool bad_last;                 // one more read finds a token that is no number
  std::string token;             // ... this one
};

TEST(TextReader, WholeNumbers) {
  const NumberCase cases[] = {
      {"1 2\r\n3\t4", {1, 2, 3, 4, 0, 0}, false, ""},
      {"  -5\r\n+7", {-5, 7}, false, ""},
      {"", {0, 0}, false, ""},
      {"12\x1A 34", {12, 0, 0}, false, ""},
      {std::string("\x01\x02 9\x1F"
                   "8\0 5",
                   10),
       {9, 8, 5},
       false,
       ""},
      {"2147483647 -2147483648 +0 -0", {2147483647, -2147483648, 0, 0}, false, ""},
      {"2147483648", {}, true, "2147483648"},
      {"-2147483649", {}, true, "-2147483649"},
      {"99999999999999999999999", {}, true, "99999999999999999999999"},
      {"12a", {}, true, "12a"},
      {"0x10", {}, true, "0x10"},
      {"-", {}, true, "-"},
      {"+-5", {}, true, "+-5"},
      {"$1F", {}, true, "$1F"},
      {"3 4.5", {3}, true, "4.5"},
      {"1 sixty\x1A", {1}, true, "sixty"},
  };
  for (const NumberCase& c : cases) {
    for (size_t piece : {size_t(1), size_t(3), size_t(4096)}) {
      for (pc::TextReader& reader : ReadersOf(c.text, piece)) {
        for (int32_t n : c.numbers) {
          const pc::TextReader::Number got = reader.ReadInteger();
          EXPECT_TRUE(got.ok) << c.text;
          EXPECT_EQ(got.value, n) << c.text;
        }
        if (c.bad_last) {
          const pc::TextReader::Number got = reader.ReadInteger();
          EXPECT_FALSE(got.ok) << c.text;
          EXPECT_EQ(got.token, c.token);
        }
      }
    }
  }
}

TEST(TextReader, NumbersSayWhetherTheTextHeldThem) {
  pc::TextReader reader(std::string_view("7 \r\n"));
  EXPECT_TRUE(reader.ReadInteger().present);
  const pc::TextReader::Number past = reader.ReadInteger();
  EXPECT_FALSE(past.present);
  EXPECT_TRUE(past.ok);
  EXPECT_EQ(past.value, 0);
}

TEST(TextReader, ALongTokenKeepsItsStartForMessages) {
  const std::string text = std::string(100000, 'x') + " 5";
  pc::TextReader reader{std::string_view(text)};
  const pc::TextReader::Number bad = reader.ReadInteger();
  EXPECT_FALSE(bad.ok);
  EXPECT_EQ(bad.token, std::string(pc::TextReader::kTokenShown, 'x'));
  EXPECT_EQ(reader.ReadInteger().value, 5);  // the whole token was passed
}

struct LineCase {
  std::string text;
  std::vector<std::string> lines;  // read until the end of the text
  std::vector<bool> cut;
};

TEST(TextReader, Lines) {
  const std::string long_line(300, 'x');
  const LineCase cases[] = {
      {"one\r\ntwo\r\n", {"one", "two"}, {false, false}},
      {"one\r\ntwo", {"one", "two"}, {false, false}},
      {"one\r\n\r\n", {"one", ""}, {false, false}},
      {"a\nb\rc", {"a\nb", "c"}, {false, false}},  // a line feed alone is part of the line
      {"a\r\n\nb", {"a", "\nb"}, {false, false}},  // only one line feed belongs to the line end
      {"ab\x1A"
       "cd\r\nef",
       {"ab"},
       {false}},
      {long_line + "\r\nnext", {std::string(255, 'x'), "next"}, {true, false}},
      {long_line, {std::string(255, 'x')}, {true}},
      {std::string(255, 'y') + "\r\n", {std::string(255, 'y')}, {false}},
  };
  for (const LineCase& c : cases) {
    for (size_t piece : {size_t(1), size_t(2), size_t(4096)}) {
      for (pc::TextReader& reader : ReadersOf(c.text, piece)) {
        std::vector<std::string> lines;
        std::vector<bool> cut;
        while (!reader.Eof() && lines.size() < 10) {
          bool was_cut = false;
          lines.push_back(reader.ReadLine(&was_cut));
          cut.push_back(was_cut);
        }
        EXPECT_EQ(lines, c.lines) << c.text.substr(0, 20) << " piece " << piece;
        EXPECT_EQ(cut, c.cut) << c.text.substr(0, 20);
      }
    }
  }
}

TEST(TextReader, EmptyTextIsAtItsEndAndReadsAnEmptyLine) {
  pc::TextReader reader{std::string_view()};
  EXPECT_TRUE(reader.Eof());
  EXPECT_EQ(reader.ReadInteger().value, 0);
  EXPECT_EQ(reader.ReadLine(), "");
  EXPECT_TRUE(reader.Eof());
}

TEST(TextReader, SkipLineRunsThroughTheCarriageReturnAndOneLineFeed) {
  const struct {
    std::string text;
    std::string rest;  // the next line after a number and a skip
    bool eof;
  } cases[] = {{"1 2 3 4 5 junk\r\nline", "line", false},
               {"5\r\n\nline", "\nline", false},
               {"5\nno carriage return", "", true},
               {"5 x\x1A"
                "after",
                "", true}};  // a 0x1A stays where it is: the text has ended
  for (const auto& c : cases) {
    for (pc::TextReader& reader : ReadersOf(c.text, 1)) {
      reader.ReadInteger();
      reader.SkipLine();
      EXPECT_EQ(reader.Eof(), c.eof) << c.text;
      EXPECT_EQ(reader.ReadLine(), c.rest) << c.text;
    }
  }
}

}  // namespace
