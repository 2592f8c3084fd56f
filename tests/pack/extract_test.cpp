// quillrow-pack extract: a pack taken apart builds again byte for byte, and
// what a build cannot give back is extracted as the program shows it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>

#include "formats/pack_format.h"
#include "formats/pack_text.h"
#include "platform/cp437.h"
#include "tests/pack/pack_test_util.h"
#include "tools/pack/pack_tool.h"
#include "tools/pack/picture.h"

namespace {
namespace fs = std::filesystem;
using packtest::Snapshot;

// Joins the report's lines, each ending in a newline, so a failed assertion prints the whole
// report; a report with no lines gives an empty string.
std::string Text(const pack::Report& report) {
  std::string text;
  for (const auto& line : report.lines) text += line + "\n";
  return text;
}

// Extracts `pack_dir` and builds the result; the rebuilt pack's directory.
void RoundTrip(const fs::path& pack_dir, const fs::path& work, int want_warnings = 0) {
  // Extraction must give no errors and exactly `want_warnings` warnings (0 by default, so a pack a
  // build wrote extracts silently); the build then writes into work/"pack", which callers compare
  // with the original.
  const pack::Report extracted = pack::ExtractPack(pack_dir, work / "source");
  ASSERT_EQ(extracted.errors, 0) << Text(extracted);
  EXPECT_EQ(extracted.warnings, want_warnings) << Text(extracted);
  const pack::Report built = pack::BuildPack(work / "source", work / "pack");
  ASSERT_EQ(built.errors, 0) << Text(built);
}

// Snapshot gives a map of file contents, so equal snapshots mean the extracted sources rebuilt
// every file of the default pack with the same bytes.
TEST(Extract, DefaultPackBuildsAgainByteForByte) {
  packtest::TempDir work;
  RoundTrip(packtest::DefaultPack(), work.path());
  EXPECT_TRUE(Snapshot(packtest::DefaultPack()) == Snapshot(work.path() / "pack"));
  // The reviews come back as paragraphs an author can edit, not line by line.
  const std::string first = packtest::ReadBytes(work.path() / "source" / "reviews" / "01.txt");
  // A "|" at a line start marks a kept line, so finding none shows the review's lines were joined
  // back into paragraphs.
  EXPECT_EQ(first.find("\n|"), std::string::npos) << first;
  // Taken apart again, the rebuilt pack gives the same sources.
  packtest::TempDir again;
  // Extracting the rebuilt pack and comparing with the first sources checks that extraction is
  // stable: extract, build, extract gives the same files as one extraction.
  ASSERT_EQ(pack::ExtractPack(work.path() / "pack", again.path()).errors, 0);
  EXPECT_TRUE(Snapshot(work.path() / "source") == Snapshot(again.path()));
}

// Turns five numbers into the header a review source starts with; "1 2 3 4 5" gives "graphics:
// 1\nsound: 2\nplayability: 3\ndesign: 4\noverall: 5\n---\n".
std::string Ratings(const char* values) {
  int r[5];
  std::sscanf(values, "%d %d %d %d %d", &r[0], &r[1], &r[2], &r[3], &r[4]);
  return "graphics: " + std::to_string(r[0]) + "\nsound: " + std::to_string(r[1]) +
         "\nplayability: " + std::to_string(r[2]) + "\ndesign: " + std::to_string(r[3]) +
         "\noverall: " + std::to_string(r[4]) + "\n---\n";
}

// Sources at the edges of what a build takes: every character a review may
// hold, the widest and most lines, marks and blanks, every pixel value and
// palette levels from 0 to 63.
void WriteOddSources(const fs::path& dir) {
  fs::create_directories(dir / "reviews");
  std::vector<uint8_t> pixels(pack::kPictureBytes);
  // `%` and `/` bind tighter than `^`, so each pixel is (i % 256) XOR its row; row 0 alone holds
  // every value 0..255, and i = 321 (row 1, column 1) gives 65 ^ 1 = 64.
  for (int i = 0; i < pack::kPictureBytes; ++i) pixels[i] = uint8_t(i % 256 ^ i / 320);
  pack::Palette palette{};
  for (int e = 0; e < 256; ++e) {
    // Each channel stays within 0..63: red rises with the entry, green falls, blue steps by 37;
    // entry 17 would be {17, 46, 53} before the override below.
    palette[e] = pack::Rgb6{uint8_t(e % 64), uint8_t(63 - e % 64), uint8_t((e * 37) % 64)};
  }
  palette[17] = {63, 63, 63};
  palette[53] = {0, 0, 0};
  std::string error;
  ASSERT_TRUE(
      pack::WriteIndexedPng((dir / "title.png").string(), pixels, 320, 200, palette, &error))
      << error;
  std::string module;
  // 3000 bytes that are not a playable module; the snapshot comparison expects them back byte for
  // byte.
  for (int k = 0; k < 3000; ++k) module += char(k * 131 % 256);
  packtest::WriteBytes(dir / "music.mod", module);

  // Every byte a review line may hold, 39 to a line, as "|" lines.
  std::string every;
  // 0x20..0xFF without 0x7F is 223 bytes, so at 39 a line this writes 6 "|" lines, the last
  // holding 28.
  for (int b = 0x20; b <= 0xFF; ++b) {
    if (b != 0x7F) every += char(b);
  }
  std::string all = Ratings("0 0 255 255 0");
  for (size_t k = 0; k < every.size(); k += 39) {
    all += '|';
    // Review sources are UTF-8, so each CP437 byte is written as the character the screen shows
    // for it.
    all += pc::Cp437ToUtf8(every.substr(k, 39)) + "\n";
  }
  // Curly quotes, a dash, a tab and an ellipsis in UTF-8, which the build must take without error.
  all += "\xE2\x80\x9Cquoted\xE2\x80\x9D \xE2\x80\x94 and\tso on\xE2\x80\xA6\n";

  std::string longest = Ratings("100 100 100 100 100");
  for (int k = 0; k < 100; ++k) {
    // A kept line, a centred one and one of a paragraph, all as wide as drawn.
    const char mark = k % 3 == 0 ? '|' : k % 3 == 1 ? '^' : 'w';
    // For k % 3 == 2 the 'w' is not a mark but the first letter of a 39-letter word of paragraph
    // text; centred lines run from 0 to 38 letters.
    longest += mark;
    longest += k % 3 == 0   ? std::string(39, char('A' + k % 26))
               : k % 3 == 1 ? std::string(k % 39, 'x')
                            : std::string(38, 'w');
    longest += '\n';
  }

  // Each line tests one mark rule: a comment, "|" before a mark or blanks, empty "|" and "^",
  // blank lines, and a paragraph long enough to wrap.
  const std::string marks = Ratings("1 2 3 4 5") +
                            "# a comment\n"
                            "|#not a comment\n"
                            "|---\n"
                            "||\n"
                            "|^\n"
                            "|   indented\n"
                            "\n"
                            "\n"
                            "^\n"
                            "^centred\n"
                            "short\n"
                            "|kept apart from the line before\n"
                            "A paragraph long enough to wrap over more than one line of the "
                            "screen, and then some more words.\n"
                            "|   \n"
                            "Twowords\n"
                            "|\n"
                            "x\n";
  // A 100-letter word is wider than any line, followed by a second "---" and an accented word in
  // UTF-8.
  const std::string split_word =
      Ratings("7 7 7 7 7") + "a " + std::string(100, 'z') + " b\n---\n\xC3\xA9t\xC3\xA9\n";

  // The entries cover no text at all, ratings 0 and 255, box-drawing characters, and a kept line
  // and a centred line each exactly 39 columns wide.
  const std::string reviews[10] = {all,
                                   longest,
                                   marks,
                                   Ratings("9 9 9 9 9"),  // no text at all
                                   split_word,
                                   Ratings("30 49 50 74 75") + "One line.\n",
                                   Ratings("0 0 0 0 0") + "\n\n\nAfter blanks.\n\n\n",
                                   Ratings("255 255 255 255 255") + "\xE2\x95\x94\xE2\x95\x97\n",
                                   Ratings("8 8 8 8 8") + "|" + std::string(38, ' ') + "z\n",
                                   Ratings("10 20 30 40 50") + "^" + std::string(38, 'c') + "\n"};
  // Files are named 0.txt to 9.txt; the REV2 check below shows 1.txt becomes REV2.
  for (int k = 0; k < 10; ++k) {
    const std::string name = std::to_string(k) + ".txt";
    packtest::WriteBytes(dir / "reviews" / name, reviews[k]);
  }
}

TEST(Extract, OddButValidPackBuildsAgainByteForByte) {
  packtest::TempDir sources, odd, work;
  WriteOddSources(sources.path());
  // An ASSERT failing inside WriteOddSources returns only from that helper, so the test has to
  // stop here itself.
  if (::testing::Test::HasFatalFailure()) return;
  const pack::Report report = pack::BuildPack(sources.path(), odd.path());
  ASSERT_EQ(report.errors, 0) << Text(report);
  // The fixture does reach the limits.
  const pack::DecodedReview longest =
      pack::DecodeReview(pack::Scramble(packtest::ReadBytes(odd.path() / "REV2")));
  EXPECT_EQ(longest.lines.size(), 100u);

  // No warnings are expected: a pack a build wrote must come back without loss.
  RoundTrip(odd.path(), work.path());
  EXPECT_TRUE(Snapshot(odd.path()) == Snapshot(work.path() / "pack"));
  packtest::TempDir again;
  ASSERT_EQ(pack::ExtractPack(work.path() / "pack", again.path()).errors, 0);
  EXPECT_TRUE(Snapshot(work.path() / "source") == Snapshot(again.path()));
}

// What the viewer shows of a review: ratings as bytes, the first 100 lines
// of the first 10000 bytes, 39 columns of each, blanks at line ends and
// empty lines at the end unseen.
struct Shown {
  // Ratings are held as 0..255, and the defaulted == compares ratings and shown lines together.
  int ratings[5] = {};
  std::vector<std::string> lines;
  friend bool operator==(const Shown&, const Shown&) = default;
};
Shown ShownReview(const std::string& file) {
  // Only the first 10000 bytes are decoded; converting each rating through uint8_t gives 0..255
  // whatever the char's sign, so -1 becomes 255.
  const pack::DecodedReview decoded = pack::DecodeReview(pack::Scramble(file.substr(0, 10000)));
  Shown shown;
  for (int k = 0; k < 5; ++k) shown.ratings[k] = int(uint8_t(decoded.ratings[k]));
  for (size_t k = 0; k < decoded.lines.size() && k < 100; ++k) {
    std::string line = decoded.lines[k].substr(0, 39);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    shown.lines.push_back(line);
  }
  while (!shown.lines.empty() && shown.lines.back().empty()) shown.lines.pop_back();
  return shown;
}

// Builds plain review text with CR LF line ends; Lines(60, 200 'w's) is 11 + 60 * 202 + 110 digit
// bytes = 12241, the size the REV4 warning names.
std::string Lines(int count, const std::string& each) {
  std::string text = "1 2 3 4 5\r\n";
  for (int k = 0; k < count; ++k) text += each + std::to_string(k) + "\r\n";
  return text;
}

// Packs a build would not write: each is extracted as the program shows it,
// with a warning naming the file, and the rebuilt pack shows the same.
TEST(Extract, WhatABuildCannotGiveBackIsExtractedAsShownWithAWarning) {
  const struct {
    const char* name;
    const char* file;
    // PAL and intro cases leave `plain` empty, since their files are changed in place below.
    std::string plain;  // the file's text before scrambling, or PAL/intro bytes
    const char* says;
  } cases[] = {
      {"over 100 lines", "REV3", Lines(150, "line "),
       "\"REV3\": has 150 lines; the viewer shows its first 100: extracted as it shows them"},
      {"over 10000 bytes", "REV4", Lines(60, std::string(200, 'w')),
       "\"REV4\": is 12241 bytes; the viewer reads its first 10000"},
      {"wider than the screen", "REV5", "1 2 3 4 5\r\nshort\r\n" + std::string(300, 'v') + "\r\n",
       "\"REV5\": line 2 is wider than the 39 columns the viewer draws: extracted as drawn, cut"},
      {"ratings outside a byte", "REV6", "300 -1 5 5 5\r\ntext\r\n",
       "\"REV6\": rating 300 shows as 44"},
      {"ratings missing", "REV7", "1 2", "\"REV7\": has 2 of its five ratings"},
      {"line feeds only", "REV8", "1 2 3 4 5\nhidden\n", "\"REV8\": is not in the form build"},
      {"blanks at the ends", "REV9", "1 2 3 4 5\r\ntext   \r\n\r\n\r\n",
       "\"REV9\": is not in the form build"},
      {"palette in another order", "PAL", "", "\"PAL\": is not in the form build writes"},
      {"picture with a tail", "intro", "", "\"intro\": 10 bytes past the picture's 64000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    packtest::TempDir odd, work;
    packtest::CopyDefaultPack(odd.path());
    const fs::path file = odd.path() / c.file;
    // The palette is rewritten with entries 250 down to 1 and each red raised by 64; the test only
    // expects a warning and the same parsed entries after the rebuild.
    if (std::string(c.file) == "PAL") {
      const pack::PalParse pal = pack::ParsePal(packtest::ReadBytes(file));
      std::string reversed;
      for (int e = 250; e >= 1; --e) {
        reversed += std::to_string(e) + " " + std::to_string(pal.palette[e].r + 64) + " " +
                    std::to_string(pal.palette[e].g) + " " + std::to_string(pal.palette[e].b) +
                    "\n";
      }
      packtest::WriteBytes(file, reversed);
    } else if (std::string(c.file) == "intro") {
      packtest::WriteBytes(file, packtest::ReadBytes(file) + std::string(10, '\x07'));
    } else {
      packtest::WriteBytes(file, pack::Scramble(c.plain));
    }
    const pack::Report extracted = pack::ExtractPack(odd.path(), work.path() / "source");
    EXPECT_EQ(extracted.errors, 0) << Text(extracted);
    EXPECT_NE(Text(extracted).find("warning: " + std::string(c.says)), std::string::npos)
        << Text(extracted);
    const pack::Report built = pack::BuildPack(work.path() / "source", work.path() / "pack");
    ASSERT_EQ(built.errors, 0) << Text(built);
    const fs::path again = work.path() / "pack";
    // Reviews are compared by what the viewer shows, not by bytes, because an extracted review may
    // be written in another form than the pack held.
    for (const char* name :
         {"REV1", "REV2", "REV3", "REV4", "REV5", "REV6", "REV7", "REV8", "REV9", "REVA"}) {
      EXPECT_TRUE(ShownReview(packtest::ReadBytes(odd.path() / name)) ==
                  ShownReview(packtest::ReadBytes(again / name)))
          << name;
    }
    const pack::PalParse before = pack::ParsePal(packtest::ReadBytes(odd.path() / "PAL"));
    const pack::PalParse after = pack::ParsePal(packtest::ReadBytes(again / "PAL"));
    for (int e = 1; e <= 250; ++e) EXPECT_EQ(before.palette[e], after.palette[e]) << e;
    EXPECT_EQ(packtest::ReadBytes(odd.path() / "intro").substr(0, 64000),
              packtest::ReadBytes(again / "intro"));
    EXPECT_EQ(packtest::ReadBytes(odd.path() / "music"), packtest::ReadBytes(again / "music"));
  }
}

// Empty lines after a review's text show nothing: its source ends with the
// last line of text, and the report counts only the lines up to it.
TEST(Extract, EmptyLinesAfterTheTextAreLeftOut) {
  // The text is first, an empty line and last, followed by empty lines, so the report counts 3
  // lines.
  packtest::TempDir odd, work;
  packtest::CopyDefaultPack(odd.path());
  packtest::WriteBytes(odd.path() / "REV9",
                       pack::Scramble("1 2 3 4 5\r\nfirst\r\n\r\nlast\r\n\r\n\r\n"));
  const pack::Report extracted = pack::ExtractPack(odd.path(), work.path());
  EXPECT_EQ(extracted.errors, 0) << Text(extracted);
  EXPECT_NE(Text(extracted).find(": 3 lines, ratings 1 2 3 4 5"), std::string::npos)
      << Text(extracted);
  const std::string source = packtest::ReadBytes(work.path() / "reviews" / "09.txt");
  const std::string end = "---\nfirst\n\nlast\n";
  ASSERT_GE(source.size(), end.size()) << source;
  EXPECT_EQ(source.substr(source.size() - end.size()), end) << source;
}

// A control code shows on screen as a symbol no review source can hold: it is
// written as that symbol, and a build names it rather than changing it.
TEST(Extract, AControlCodeIsWrittenAsItsSymbolAndABuildRefusesIt) {
  packtest::TempDir odd, work;
  packtest::CopyDefaultPack(odd.path());
  packtest::WriteBytes(odd.path() / "REV2", pack::Scramble("1 2 3 4 5\r\nsmile \x01 here\r\n"));
  const pack::Report extracted = pack::ExtractPack(odd.path(), work.path());
  EXPECT_EQ(extracted.errors, 0);
  EXPECT_NE(Text(extracted).find("warning: \"REV2\": line 1 holds control codes"),
            std::string::npos)
      << Text(extracted);
  const std::string source = packtest::ReadBytes(work.path() / "reviews" / "02.txt");
  // E2 98 BA is U+263A in UTF-8, the symbol the build then names instead of accepting.
  EXPECT_NE(source.find("|smile \xE2\x98\xBA here\n"), std::string::npos) << source;
  const pack::Report built = pack::BuildPack(work.path(), work.path() / "pack");
  EXPECT_NE(Text(built).find("\"reviews/02.txt\": character U+263A"), std::string::npos)
      << Text(built);
}

TEST(Extract, ReportsAPackItCannotTakeApartAndWritesNothing) {
  const struct {
    const char* name;
    // Each case damages either the pack or the source directory before extraction.
    void (*damage)(const fs::path& pack, const fs::path& source);
    const char* says;
  } cases[] = {
      {"no pack", [](const fs::path& p, const fs::path&) { fs::remove_all(p); },
       "is not a directory"},
      {"no palette", [](const fs::path& p, const fs::path&) { fs::remove(p / "PAL"); },
       "\"PAL\": is missing"},
      {"palette a FIFO",
       [](const fs::path& p, const fs::path&) {
         fs::remove(p / "PAL");
         // The test expects a refusal by file type; opening a FIFO for reading with no writer
         // blocks, so reading it would hang the test.
         ASSERT_EQ(mkfifo((p / "PAL").c_str(), 0644), 0);
       },
       "\"PAL\": is not a regular file"},
      {"palette not numbers",
       [](const fs::path& p, const fs::path&) { packtest::WriteBytes(p / "PAL", "1 2 x 4\r\n"); },
       "\"PAL\": record 1: \"x\" is not a number (the program stops with runtime error 106)"},
      {"picture cut short",
       [](const fs::path& p, const fs::path&) { packtest::WriteBytes(p / "intro", "short"); },
       "\"intro\": holds 5 bytes of 64000"},
      {"module a directory",
       [](const fs::path& p, const fs::path&) {
         fs::remove(p / "music");
         fs::create_directory(p / "music");
       },
       "\"music\": is not a regular file"},
      {"no fifth review", [](const fs::path& p, const fs::path&) { fs::remove(p / "REV5"); },
       "\"REV5\": is missing"},
      {"a rating not a number",
       [](const fs::path& p, const fs::path&) {
         packtest::WriteBytes(p / "REVA", pack::Scramble("1 2 three 4 5\r\n"));
       },
       "\"REVA\": rating 3: \"three\" is not a number"},
      {"other reviews in the sources",
       [](const fs::path&, const fs::path& s) {
         fs::create_directories(s / "reviews");
         packtest::WriteBytes(s / "reviews" / "old-review.TXT", "");
       },
       "\"reviews\": already holds other reviews (old-review.TXT)"},
      {"sources a file",
       [](const fs::path&, const fs::path& s) {
         // The source path becomes an empty file, so extraction has no directory to write into.
         fs::remove_all(s);
         packtest::WriteBytes(s, "");
       },
       "is not a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    packtest::TempDir pack_dir, source;
    packtest::CopyDefaultPack(pack_dir.path());
    c.damage(pack_dir.path(), source.path());
    // ASSERT inside a damage function returns only from it; returning here ends the whole test,
    // skipping the remaining cases.
    if (::testing::Test::HasFatalFailure()) return;
    // A failed extraction must leave existing sources exactly as they were; when the source is not
    // a directory there is nothing to compare.
    const auto before = fs::is_directory(source.path()) ? Snapshot(source.path())
                                                        : std::map<std::string, std::string>{};
    const pack::Report report = pack::ExtractPack(pack_dir.path(), source.path());
    EXPECT_GE(report.errors, 1) << Text(report);
    EXPECT_NE(Text(report).find(c.says), std::string::npos) << Text(report);
    if (fs::is_directory(source.path())) {
      EXPECT_TRUE(Snapshot(source.path()) == before);
    }
  }
}

// The sources a build reads under another spelling are the ones replaced.
TEST(Extract, ReplacesTheSpellingABuildReads) {
  packtest::TempDir source;
  fs::create_directories(source.path() / "reviews");
  // Stale files exist under capitalised names, and extraction is expected to overwrite them under
  // those names rather than beside them.
  packtest::WriteBytes(source.path() / "Title.PNG", "stale");
  packtest::WriteBytes(source.path() / "reviews" / "03.TXT", "stale");
  const pack::Report report = pack::ExtractPack(packtest::DefaultPack(), source.path());
  ASSERT_EQ(report.errors, 0) << Text(report);
  EXPECT_NE(packtest::ReadBytes(source.path() / "Title.PNG"), "stale");
  EXPECT_NE(packtest::ReadBytes(source.path() / "reviews" / "03.TXT"), "stale");
  EXPECT_FALSE(fs::exists(source.path() / "title.png"));
  // Exactly 12 files, so no lower-case copies were added next to the replaced ones.
  EXPECT_EQ(Snapshot(source.path()).size(), 12u);
}

}  // namespace
