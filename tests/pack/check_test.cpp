// quillrow-pack check on the default pack and on broken copies of it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "formats/pack_text.h"
#include "tests/pack/pack_test_util.h"
#include "tools/pack/pack_tool.h"

namespace {
namespace fs = std::filesystem;

std::string Joined(const pack::Report& report) {
  std::string all;
  for (const auto& line : report.lines) all += line + "\n";
  return all;
}

TEST(Check, DefaultPackRunsWithoutWarnings) {
  const pack::Report report = pack::CheckPack(packtest::DefaultPack(), pack::LoadWithPlayer);
  EXPECT_EQ(report.errors, 0) << Joined(report);
  EXPECT_EQ(report.warnings, 0) << Joined(report);
  const std::string text = Joined(report);
  EXPECT_NE(text.find("loads with status 0"), std::string::npos) << text;
  EXPECT_NE(text.find("faces shown: 1 2 3 4"), std::string::npos) << text;
  EXPECT_NE(text.find("Result: the program can run this pack"), std::string::npos);
}

std::string Rev(int entry) { return pack::ReviewFileName(entry); }

// A review whose decoded text is `plain`.
void PutReview(const fs::path& dir, int entry, const std::string& plain) {
  packtest::WriteBytes(dir / Rev(entry), pack::Scramble(plain));
}

struct Breakage {
  const char* name;
  std::function<void(const fs::path&)> damage;
  const char* error;  // what the report says, nullptr when only a warning
  const char* warning;
};

TEST(Check, BrokenCopiesAreReportedByFileAndFault) {
  const Breakage cases[] = {
      {"review missing", [](const fs::path& d) { fs::remove(d / "REV5"); }, "\"REV5\": is missing",
       nullptr},
      {"palette missing", [](const fs::path& d) { fs::remove(d / "PAL"); }, "\"PAL\": is missing",
       nullptr},
      // The program no longer writes through it, but the link is not what it seems.
      {"viewer's text a hard link to a review",
       [](const fs::path& d) { fs::create_hard_link(d / "REV2", d / "txt"); }, nullptr,
       "\"txt\": is one of 2 names of a file (a hard link)"},
      {"intro short",
       [](const fs::path& d) {
         packtest::WriteBytes(d / "intro", packtest::ReadBytes(d / "intro").substr(0, 63999));
       },
       "\"intro\": holds 63999 bytes", nullptr},
      {"review over 10000 bytes",
       [](const fs::path& d) { PutReview(d, 3, "1 2 3 4 5\r\n" + std::string(9990, 'x')); },
       "\"REV3\": 10001 bytes", nullptr},
      {"review of 101 lines",
       [](const fs::path& d) {
         std::string text = "1 2 3 4 5\r\n";
         for (int k = 0; k < 101; ++k) text += "line\r\n";
         PutReview(d, 10, text);
       },
       "\"REVA\": 101 lines", nullptr},
      {"rating not a number",
       [](const fs::path& d) { PutReview(d, 1, "80 70 sixty 50 40\r\ntext\r\n"); },
       "\"REV1\": rating 3: \"sixty\" is not a number", nullptr},
      {"review without ratings", [](const fs::path& d) { PutReview(d, 2, "80 70\r\n"); },
       "\"REV2\": has 2 of its five", nullptr},
      // The runtime reads the smallest whole number, and so does check.
      {"rating the smallest whole number",
       [](const fs::path& d) { PutReview(d, 7, "-2147483648 70 60 50 40\r\ntext\r\n"); }, nullptr,
       "\"REV7\": rating -2147483648 shows as 0"},
      // A rating the disk shows as "255%" is a slip, not a verdict.
      {"rating above 100",
       [](const fs::path& d) { PutReview(d, 4, "80 70 60 50 255\r\ntext\r\n"); }, nullptr,
       "\"REV4\": overall rating 255 is above 100: the disk shows \"255%\""},
      {"palette level the smallest whole number",
       [](const fs::path& d) {
         std::string pal = packtest::ReadBytes(d / "PAL");
         pal.replace(0, pal.find('\r'), "1 -2147483648 0 0");
         packtest::WriteBytes(d / "PAL", pal);
       },
       nullptr, "\"PAL\": 1 levels lie outside 0..63"},
      {"rating past the largest whole number",
       [](const fs::path& d) { PutReview(d, 8, "2147483648 70 60 50 40\r\ntext\r\n"); },
       "\"REV8\": rating 1: \"2147483648\" is not a number", nullptr},
      {"palette with a bad number",
       [](const fs::path& d) { packtest::WriteBytes(d / "PAL", "1 2 3 4\r\n2 x 3 4\r\n"); },
       "\"PAL\": record 2: \"x\" is not a number", nullptr},
      {"module too small to be one",
       [](const fs::path& d) { packtest::WriteBytes(d / "music", std::string(100, '\0')); },
       "\"music\": only 100 bytes", nullptr},
      {"module the player cannot load",  // 31 samples of 64 KiB: no memory for them
       [](const fs::path& d) {
         std::string m = packtest::ReadBytes(d / "music");
         for (int n = 0; n < 31; ++n) {
           m[20 + 30 * n + 22] = char(0x7F), m[20 + 30 * n + 23] = char(0xFF);
           m[20 + 30 * n + 25] = 64;
         }
         packtest::WriteBytes(d / "music", m);
       },
       "\"music\": does not load: status 2 (no memory for the pattern block and the samples (",
       nullptr},
      // The player's status 2 stands for several causes; check names the one
      // the header shows, also when the file's name is in capitals.
      {"module playing too many patterns",
       [](const fs::path& d) {
         std::string m = packtest::ReadBytes(d / "music");
         m[950] = 1, m[952] = 70;
         packtest::WriteBytes(d / "music", m);
       },
       "\"music\": does not load: status 2 (the song plays 71 patterns; the player loads at most "
       "63)",
       nullptr},
      {"module in capitals placing its samples too far",
       [](const fs::path& d) {
         std::string m = packtest::ReadBytes(d / "music");
         m[952 + 127] = 62;
         fs::remove(d / "music");
         packtest::WriteBytes(d / "MUSIC", m);
       },
       "\"music\": does not load: status 2 (the sample data starts at byte 65596 (after 63 "
       "patterns), past 65534",
       nullptr},
      {"music missing", [](const fs::path& d) { fs::remove(d / "music"); }, "\"music\": is missing",
       nullptr},
      {"wide review line",
       [](const fs::path& d) { PutReview(d, 4, "1 2 3 4 5\r\n" + std::string(45, 'w') + "\r\n"); },
       nullptr, "\"REV4\": 1 line is wider than 39 characters (line 1)"},
      {"intro longer than a picture",
       [](const fs::path& d) {
         packtest::WriteBytes(d / "intro", packtest::ReadBytes(d / "intro") + "xy");
       },
       nullptr, "2 bytes past the picture's 64000 are ignored"},
      {"selector strip disturbed",
       [](const fs::path& d) {
         std::string pixels = packtest::ReadBytes(d / "intro");
         pixels[20 * 3 * 320 + 5 * 320 + 140] = char(200);
         packtest::WriteBytes(d / "intro", pixels);
       },
       nullptr, "1 pixels of the selector's swing area"},
      {"selector with a coloured edge column",
       [](const fs::path& d) {
         std::string pixels = packtest::ReadBytes(d / "intro");
         pixels[5 * 320 + 151] = char(200);
         packtest::WriteBytes(d / "intro", pixels);
       },
       nullptr, "it leaves a trail as it swings"},
      {"faded entry too bright",
       [](const fs::path& d) {
         packtest::WriteBytes(d / "PAL", packtest::ReadBytes(d / "PAL") + "55 63 63 63\r\n");
       },
       nullptr, nullptr},  // the record past the 250th is never read: no complaint
      {"names in lower case", [](const fs::path& d) { fs::rename(d / "REV1", d / "rev1"); },
       nullptr, nullptr},
      // Files that are not regular files: named, never waited on or read for ever.
      {"palette a FIFO",
       [](const fs::path& d) {
         fs::remove(d / "PAL");
         ASSERT_EQ(mkfifo((d / "PAL").c_str(), 0644), 0);
       },
       "\"PAL\": is not a regular file", nullptr},
      {"picture a directory",
       [](const fs::path& d) {
         fs::remove(d / "intro");
         fs::create_directory(d / "intro");
       },
       "\"intro\": is not a regular file", nullptr},
      {"music a link to /dev/zero",
       [](const fs::path& d) {
         fs::remove(d / "music");
         fs::create_symlink("/dev/zero", d / "music");
       },
       "\"music\": is not a regular file", nullptr},
      {"review a FIFO",
       [](const fs::path& d) {
         fs::remove(d / "REV6");
         ASSERT_EQ(mkfifo((d / "REV6").c_str(), 0644), 0);
       },
       "\"REV6\": is not a regular file", nullptr},
      // Two spellings of one name: the program reads the first in byte
      // order, so that is the file checked ("INTRO", short), with a warning.
      {"picture in two spellings",
       [](const fs::path& d) { packtest::WriteBytes(d / "INTRO", std::string(100, '\0')); },
       "\"intro\": holds 100 bytes", "\"INTRO\": the pack also holds \"intro\""},
      {"viewer's text in two spellings",
       [](const fs::path& d) {
         packtest::WriteBytes(d / "txt", "new");
         packtest::WriteBytes(d / "TXT", "stale");
       },
       nullptr, "\"TXT\": the pack also holds \"txt\", a name that differs only in case"},
  };
  for (const auto& c : cases) {
    packtest::TempDir dir;
    packtest::CopyDefaultPack(dir.path());
    c.damage(dir.path());
    if (::testing::Test::HasFatalFailure()) return;
    const pack::Report report = pack::CheckPack(dir.path(), pack::LoadWithPlayer);
    const std::string text = Joined(report);
    if (c.error) {
      EXPECT_EQ(report.errors, 1) << c.name << "\n" << text;
      EXPECT_NE(text.find(std::string("error: ") + c.error), std::string::npos) << c.name << "\n"
                                                                                << text;
    } else {
      EXPECT_EQ(report.errors, 0) << c.name << "\n" << text;
    }
    if (c.warning) {
      EXPECT_NE(text.find(c.warning), std::string::npos) << c.name << "\n" << text;
    } else if (!c.error) {
      EXPECT_EQ(report.warnings, 0) << c.name << "\n" << text;
    }
  }
}

// The face check names is the one the viewer draws, at each threshold and
// for a rating past a byte, which the viewer holds as its low eight bits.
TEST(Check, NamesTheFaceTheViewerShows) {
  packtest::TempDir dir;
  packtest::CopyDefaultPack(dir.path());
  const struct {
    int overall;
    int face;
  } cases[] = {{0, 4},  {29, 4}, {30, 3},  {49, 3},  {50, 2},
               {74, 2}, {75, 1}, {255, 1}, {256, 4}, {331, 1}};
  for (const auto& c : cases) {
    PutReview(dir.path(), 1, "1 2 3 4 " + std::to_string(c.overall) + "\r\ntext\r\n");
    const std::string text = Joined(pack::CheckPack(dir.path(), pack::LoadWithPlayer));
    const size_t line = text.find("REV1   ok:");
    ASSERT_NE(line, std::string::npos) << text;
    const std::string ok = text.substr(line, text.find('\n', line) - line);
    EXPECT_NE(ok.find("(face " + std::to_string(c.face) + ")"), std::string::npos)
        << c.overall << ": " << ok;
  }
}

// The selector swings over columns 131..171 of rows 1..17 of every band and
// leaves its edge columns 151 and 174 behind: a pixel off the strip colour is
// warned of exactly there.
TEST(Check, WarnsOfTheSelectorStripAtEachOfItsColumns) {
  packtest::TempDir dir;
  packtest::CopyDefaultPack(dir.path());
  const std::string picture = packtest::ReadBytes(dir.path() / "intro");
  const auto warnings = [&](int row, int column) {
    std::string pixels = picture;
    pixels[size_t(row * 320 + column)] = char(uint8_t(pixels[0]) ^ 1);
    packtest::WriteBytes(dir.path() / "intro", pixels);
    const std::string text = Joined(pack::CheckPack(dir.path(), pack::LoadWithPlayer));
    return std::pair{text.find("pixels of the selector's swing area") != std::string::npos,
                     text.find("leaves a trail as it swings") != std::string::npos};
  };
  for (int column = 129; column <= 176; ++column) {
    SCOPED_TRACE("column " + std::to_string(column));
    // Row 5 of entry 5's band: the whole swing, no selector in the picture.
    EXPECT_EQ(warnings(85, column), std::pair(column >= 131 && column <= 171, false));
    // Entry 1's band, which holds the selector from column 151 on: only its edges.
    EXPECT_EQ(warnings(5, column),
              std::pair(column >= 131 && column <= 150, column == 151 || column == 174));
  }
  for (int row : {60, 61, 77, 78, 79}) {  // entry 4's band spans rows 60..79
    SCOPED_TRACE("row " + std::to_string(row));
    EXPECT_EQ(warnings(row, 140).first, row >= 61 && row <= 77);
  }
}

TEST(Check, ANonDirectoryIsAnError) {
  const pack::Report report =
      pack::CheckPack(packtest::DefaultPack() / "PAL", pack::LoadWithPlayer);
  EXPECT_EQ(report.errors, 1);
}

}  // namespace

// A report echoes names and texts; their control characters are shown, so a
// file's name cannot clear the terminal or forge a line of the report.
TEST(Check, ControlCharactersInANameAreShownNotSent) {
  packtest::TempDir dir;
  const std::filesystem::path pack = dir.path() / "pack\x1b[2J\nerror: forged";
  std::filesystem::create_directories(pack);
  packtest::CopyDefaultPack(pack);
  const pack::Report report = pack::CheckPack(pack, pack::LoadWithPlayer);
  const std::string text = Joined(report);
  EXPECT_EQ(text.find('\x1b'), std::string::npos) << text;
  EXPECT_NE(text.find("pack\\x1b[2J\\x0aerror: forged"), std::string::npos) << text;
  for (const std::string& line : report.lines) EXPECT_EQ(line.find('\n'), std::string::npos);
}
