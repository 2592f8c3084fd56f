// The file services over a scratch directory standing for the DOS current directory.
#include "platform/files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/machine.h"
#include "platform/memory.h"

namespace fs = std::filesystem;

namespace {

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pc::PowerOn();
    dir_ = fs::temp_directory_path() /
           ("qr-files-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    pc::SetCurrentDirectory(dir_);
  }
  void TearDown() override {
    pc::PowerOn();  // closes any handle a test left open
    fs::remove_all(dir_);
  }
  void Write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
  }
  std::string Read(const std::string& name) {
    std::ifstream in(dir_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static int ErrorCodeOf(void (*action)()) {
    try {
      action();
    } catch (const pc::RuntimeError& error) {
      return error.code;
    }
    return 0;
  }
  fs::path dir_;
};

TEST_F(FilesTest, NamesMatchWithoutRegardToCaseExactNameFirst) {
  Write("PAL", "upper");
  Write("music", "lower");
  EXPECT_EQ(pc::ResolveName("pal"), dir_ / "PAL");
  EXPECT_EQ(pc::ResolveName("MUSIC"), dir_ / "music");
  EXPECT_EQ(pc::ResolveName("new"), dir_ / "new");
  Write("pal", "other");
  EXPECT_EQ(pc::ResolveName("pal"), dir_ / "pal");
  EXPECT_EQ(pc::ResolveName("PAL"), dir_ / "PAL");
}

TEST_F(FilesTest, CreateUnderAnotherCaseRewritesTheExistingFile) {
  Write("txt", "old contents");
  pc::ByteFile out;
  pc::ByteCreate(out, "TXT");
  pc::ByteWriteHost(out, "new", 3);
  pc::ByteClose(out);
  EXPECT_EQ(Read("txt"), "new");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
  pc::TextFile in;
  pc::TextOpen(in, "TXT");
  EXPECT_EQ(pc::TextReadLine(in), "new");
}

TEST_F(FilesTest, ByteFilesReadIntoMemoryAndStopOnShortReads) {
  std::string picture(64000, '\0');
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = char(i * 7);
  Write("intro", picture + "extra");
  pc::ByteFile file;
  pc::ByteOpen(file, "INTRO");
  EXPECT_EQ(pc::ByteSize(file), 64005u);
  pc::ByteRead(file, 0x3000, 0, 64000);
  EXPECT_EQ(pc::PeekByte(0x3000, 63999), uint8_t(63999 * 7));
  try {
    pc::ByteRead(file, 0x3000, 0, 10);  // only 5 bytes left
    FAIL();
  } catch (const pc::RuntimeError& error) {
    EXPECT_EQ(error.code, 100);
    EXPECT_STREQ(error.what(), "Runtime error 100: read error on \"INTRO\"");
  }
  pc::ByteClose(file);
}

TEST_F(FilesTest, FailuresStopWithTheirDosErrorNumbers) {
  fs::create_directory(dir_ / "adir");
  EXPECT_EQ(ErrorCodeOf([] {
              pc::ByteFile f;
              pc::ByteOpen(f, "REV1");
            }),
            2);
  EXPECT_EQ(ErrorCodeOf([] {
              pc::ByteFile f;
              pc::ByteOpen(f, "nodir\\REV1");
            }),
            3);
  EXPECT_EQ(ErrorCodeOf([] {
              pc::ByteFile f;
              pc::ByteOpen(f, "ADIR");
            }),
            5);
  EXPECT_EQ(ErrorCodeOf([] {
              pc::ByteFile f;
              pc::ByteCreate(f, "adir");
            }),
            5);
  EXPECT_EQ(ErrorCodeOf([] {
              pc::TextFile f;
              pc::TextOpen(f, "PAL");
            }),
            2);
}

TEST_F(FilesTest, WriteErrorStopsWithError101) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  pc::SetCurrentDirectory("/dev");
  pc::ByteFile file;
  pc::ByteCreate(file, "full");
  std::string block(10000, 'x');
  try {
    pc::ByteWriteHost(file, block.data(), uint32_t(block.size()));
    FAIL();
  } catch (const pc::RuntimeError& error) {
    EXPECT_EQ(error.code, 101);
  }
  pc::SetCurrentDirectory(dir_);
}

struct NumberCase {
  const char* text;
  std::vector<int32_t> numbers;  // read in turn; 0 past the end
  int error;                     // 106 when the last read stops
};

TEST_F(FilesTest, WholeNumbersFollowTheDosTextRules) {
  const NumberCase cases[] = {
      {"1 2\r\n3\t4", {1, 2, 3, 4, 0}, 0},
      {"  -5\r\n+7", {-5, 7}, 0},
      {"", {0, 0}, 0},
      {"12\x1A 34", {12, 0, 0}, 0},
      {"\x01\x02 9\x1F"
       "8",
       {9, 8},
       0},
      {"2147483647 -2147483648", {2147483647, -2147483648}, 0},
      {"2147483648", {}, 106},
      {"12a", {}, 106},
      {"0x10", {}, 106},
      {"-", {}, 106},
      {"$1F", {}, 106},
      {"3 4.5", {3}, 106},
  };
  for (const NumberCase& c : cases) {
    Write("PAL", c.text);
    pc::TextFile file;
    pc::TextOpen(file, "PAL");
    for (int32_t n : c.numbers) EXPECT_EQ(pc::TextReadInteger(file), n) << c.text;
    if (c.error) {
      try {
        pc::TextReadInteger(file);
        ADD_FAILURE() << c.text;
      } catch (const pc::RuntimeError& error) {
        EXPECT_EQ(error.code, 106) << c.text;
        EXPECT_EQ(error.file, "PAL");
      }
    }
  }
}

struct LineCase {
  std::string text;
  std::vector<std::string> lines;  // read until the end of the text
};

TEST_F(FilesTest, LinesFollowTheDosTextRules) {
  const std::string longLine(300, 'x');
  const LineCase cases[] = {
      {"one\r\ntwo\r\n", {"one", "two"}},
      {"one\r\ntwo", {"one", "two"}},
      {"one\r\n\r\n", {"one", ""}},
      {"a\nb\rc", {"a\nb", "c"}},  // a line feed alone is part of the line
      {"a\r\n\nb", {"a", "\nb"}},  // only one line feed belongs to the line end
      {"ab\x1A"
       "cd\r\nef",
       {"ab"}},
      {longLine + "\r\nnext", {std::string(255, 'x'), "next"}},
      {longLine, {std::string(255, 'x')}},
  };
  for (const LineCase& c : cases) {
    Write("TXT", c.text);
    pc::TextFile file;
    pc::TextOpen(file, "TXT");
    std::vector<std::string> lines;
    while (!pc::TextEof(file) && lines.size() < 10) lines.push_back(pc::TextReadLine(file));
    EXPECT_EQ(lines, c.lines) << c.text.substr(0, 20);
  }
}

TEST_F(FilesTest, EmptyFileIsAtItsEndAndReadsAnEmptyLine) {
  Write("TXT", "");
  pc::TextFile file;
  pc::TextOpen(file, "txt");
  EXPECT_TRUE(pc::TextEof(file));
  EXPECT_EQ(pc::TextReadInteger(file), 0);
  EXPECT_EQ(pc::TextReadLine(file), "");
  EXPECT_TRUE(pc::TextEof(file));
}

TEST_F(FilesTest, SkipLineRunsThroughTheCarriageReturnAndOneLineFeed) {
  struct Case {
    std::string text;
    std::string rest;
  } cases[] = {{"1 2 3 4 5 junk\r\nline", "line"},
               {"5\r\n\nline", "\nline"},
               {"5\nno carriage return", ""},
               {"5 x\x1A"
                "after",
                "\x1A"
                "after"}};
  for (const Case& c : cases) {
    Write("TXT", c.text);
    pc::TextFile file;
    pc::TextOpen(file, "TXT");
    pc::TextReadInteger(file);
    pc::TextSkipLine(file);
    EXPECT_EQ(file.data.substr(file.position), c.rest) << c.text;
  }
}

TEST_F(FilesTest, DosHandlesReadFromAnyPositionAndReportFailure) {
  Write("music", "0123456789");
  uint16_t handle = 0, got = 99;
  EXPECT_FALSE(pc::DosOpen("nothing", &handle));
  ASSERT_TRUE(pc::DosOpen("MUSIC", &handle));
  EXPECT_GE(handle, 5);
  ASSERT_TRUE(pc::DosSeek(handle, 6));
  ASSERT_TRUE(pc::DosRead(handle, 0x2000, 0, 100, &got));
  EXPECT_EQ(got, 4);
  EXPECT_EQ(pc::PeekByte(0x2000, 0), '6');
  ASSERT_TRUE(pc::DosSeek(handle, 1000));  // beyond the end: allowed
  ASSERT_TRUE(pc::DosRead(handle, 0x2000, 0, 100, &got));
  EXPECT_EQ(got, 0);
  pc::DosClose(handle);
  EXPECT_FALSE(pc::DosRead(handle, 0x2000, 0, 1, &got));
  EXPECT_FALSE(pc::DosSeek(0, 0));
}

TEST_F(FilesTest, DosHandlesRunOutAndComeBack) {
  Write("music", "x");
  std::vector<uint16_t> handles;
  uint16_t handle;
  while (handles.size() < 100 && pc::DosOpen("music", &handle)) handles.push_back(handle);
  EXPECT_LT(handles.size(), 100u);
  pc::DosClose(handles[3]);
  ASSERT_TRUE(pc::DosOpen("music", &handle));
  EXPECT_EQ(handle, handles[3]);
}

}  // namespace
