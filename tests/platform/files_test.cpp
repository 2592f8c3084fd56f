// The file services over a scratch directory standing for the DOS current directory.
#include "platform/files.h"

#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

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

TEST_F(FilesTest, NamesMatchWithoutRegardToCase) {
  Write("PAL", "upper");
  Write("music", "lower");
  EXPECT_EQ(pc::ResolveName("pal"), dir_ / "PAL");
  EXPECT_EQ(pc::ResolveName("MUSIC"), dir_ / "music");
  EXPECT_EQ(pc::ResolveName("new"), dir_ / "new");
  fs::create_directory(dir_ / "Sub");
  EXPECT_EQ(pc::ResolveName("SUB\\pal"), dir_ / "Sub" / "pal");
}

// With several spellings of one name, the first in byte order of the names
// is the file, whichever spelling asks and whichever order the directory
// lists them in.
TEST_F(FilesTest, OfSeveralSpellingsTheFirstInByteOrderIsTheFile) {
  Write("intro", "lower");
  Write("INTRO", "upper");
  Write("Intro", "mixed");
  for (const char* asked : {"intro", "INTRO", "Intro", "iNTRO"}) {
    EXPECT_EQ(pc::ResolveName(asked), dir_ / "INTRO") << asked;
  }
  std::error_code error;
  const std::vector<fs::path> spellings = pc::DosNameSpellings(dir_, "intro", error);
  EXPECT_FALSE(error);
  EXPECT_EQ(spellings, (std::vector<fs::path>{dir_ / "INTRO", dir_ / "Intro", dir_ / "intro"}));
  EXPECT_EQ(pc::FindDosName(dir_, "nothing"), fs::path());
}

// The viewer writes "txt" and reads "TXT": in a folder holding both it must
// read what it wrote, not a stale file of the other spelling.
TEST_F(FilesTest, WritingOneSpellingAndReadingAnotherMeetInOneFile) {
  Write("txt", "stale lower");
  Write("TXT", "stale upper");
  pc::ByteFile out;
  pc::ByteCreate(out, "txt");
  pc::ByteWriteHost(out, "new", 3);
  pc::ByteClose(out);
  pc::TextFile in;
  pc::TextOpen(in, "TXT");
  EXPECT_EQ(pc::TextReadLine(in), "new");
  pc::TextClose(in);
  EXPECT_EQ(Read("TXT"), "new");
  EXPECT_EQ(Read("txt"), "stale lower");  // the other spelling is left alone
}

TEST_F(FilesTest, CreateUnderAnotherCaseRewritesTheExistingFile) {
  Write("txt", "old contents");
  pc::ByteFile out;
  pc::ByteCreate(out, "TXT");
  pc::ByteWriteHost(out, "new", 3);
  pc::ByteClose(out);
  EXPECT_EQ(Read("txt"), "new");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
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

// "txt" is written only as a regular file in the pack directory itself: a
// link in its place, to a file outside, to another pack file or into a
// directory that is not there, is access denied and its target untouched.
TEST_F(FilesTest, TxtIsNeverWrittenThroughALink) {
  const fs::path outside = dir_ / "elsewhere";
  fs::create_directory(outside);
  std::ofstream(outside / "precious", std::ios::binary) << "keep me";
  Write("REV2", "a review");
  const struct {
    const char* name;
    fs::path target;
  } links[] = {
      {"to a file outside the pack", outside / "precious"},
      {"to another pack file", "REV2"},
      {"dangling, into a missing directory", dir_ / "missing" / "txt"},
  };
  for (const auto& link : links) {
    fs::create_symlink(link.target, dir_ / "txt");
    EXPECT_EQ(ErrorCodeOf([] {
                pc::ByteFile f;
                pc::ByteCreate(f, "TXT");
              }),
              5)
        << link.name;
    fs::remove(dir_ / "txt");
  }
  std::ifstream kept(outside / "precious", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "keep me");
  EXPECT_EQ(Read("REV2"), "a review");
  EXPECT_FALSE(fs::exists(dir_ / "missing"));
}

// "txt" as another name of a file (a hard link to the pack's own REV2, or
// to a file of the user's) keeps that file as it was: the new "txt" is a
// file of its own, and the run reads back what it wrote.
TEST_F(FilesTest, AHardLinkedTxtLeavesItsOtherNameAlone) {
  Write("REV2", "a review");
  ASSERT_EQ(link((dir_ / "REV2").c_str(), (dir_ / "txt").c_str()), 0);
  pc::ByteFile out;
  pc::ByteCreate(out, "TXT");
  pc::ByteWriteHost(out, "new text", 8);
  pc::ByteClose(out);
  EXPECT_EQ(Read("REV2"), "a review");
  EXPECT_EQ(Read("txt"), "new text");
  pc::TextFile in;
  pc::TextOpen(in, "TXT");
  EXPECT_EQ(pc::TextReadLine(in), "new text");
  pc::TextClose(in);
  // Nothing else is left in the directory.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2);
}

// Two runs on one pack, each writing "txt" and reading it back at once: each
// reads whole exactly what it wrote, never the other's, never half of one.
TEST_F(FilesTest, TwoRunsOnOnePackEachReadTheirOwnTxt) {
  constexpr int kRounds = 300;
  pid_t children[2];
  for (int run = 0; run < 2; ++run) {
    children[run] = fork();
    if (children[run] != 0) continue;
    // Texts of different lengths, so that a half-written one shows.
    const std::string mine(run == 0 ? 20000 : 3000, run == 0 ? 'a' : 'b');
    for (int round = 0; round < kRounds; ++round) {
      try {
        pc::ByteFile out;
        pc::ByteCreate(out, "txt");
        pc::ByteWriteHost(out, mine.data(), uint32_t(mine.size()));
        pc::ByteClose(out);
        pc::ByteFile in;
        pc::ByteOpen(in, "TXT");
        if (pc::ByteSize(in) != mine.size()) _exit(1);
        std::string got(mine.size(), '\0');
        pc::ByteReadHost(in, got.data(), uint32_t(got.size()));
        if (got != mine) _exit(2);
      } catch (const pc::RuntimeError&) {
        _exit(3);
      }
    }
    _exit(0);
  }
  for (const pid_t child : children) {
    int status = -1;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

// A host out of descriptors is the host's failure, said as such, and no
// runtime error that would blame the pack.
TEST_F(FilesTest, TooManyOpenFilesIsTheHostsFailure) {
  Write("PAL", "1 2 3\r\n");
  struct rlimit before;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
  struct rlimit small = before;
  small.rlim_cur = 64;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &small), 0);
  std::vector<int> filler;
  for (int fd; (fd = dup(0)) >= 0;) filler.push_back(fd);
  // What came out is looked at only once descriptors are free again: a
  // sanitizer's own checks need one.
  std::exception_ptr failure;
  try {
    pc::TextFile f;
    pc::TextOpen(f, "PAL");
  } catch (...) {
    failure = std::current_exception();
  }
  for (const int fd : filler) close(fd);
  setrlimit(RLIMIT_NOFILE, &before);
  std::string said;
  int code = 0;
  try {
    if (failure) std::rethrow_exception(failure);
  } catch (const pc::RuntimeError& error) {
    code = error.code;
  } catch (const std::system_error& error) {
    said = error.what();
  }
  EXPECT_EQ(code, 0);
  EXPECT_NE(said.find("\"PAL\": Too many open files"), std::string::npos) << said;
}

// A name is found without listing its directory, so that a pack among
// thousands of other files opens as fast as alone: in a directory that may
// not be listed, each file is still found under any spelling, and of two
// spellings still the first in byte order.
TEST_F(FilesTest, NamesAreFoundWithoutListingTheDirectory) {
  Write("intro", "picture");
  Write("Rev1", "second");
  Write("REV1", "first");
  Write("a-much-longer-name-of-many-letters", "listed");
  ASSERT_EQ(chmod(dir_.c_str(), 0311), 0);  // search, but no listing, for anyone
  const pid_t child = fork();
  if (child == 0) {
    // The superuser lists any directory: the lookups run as nobody.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(10);
    if (pc::FindDosName(dir_, "INTRO") != dir_ / "intro") _exit(1);
    if (pc::FindDosName(dir_, "rev1") != dir_ / "REV1") _exit(2);
    if (!pc::FindDosName(dir_, "REV2").empty()) _exit(3);
    pc::ByteFile file;
    try {
      pc::ByteOpen(file, "Intro");
    } catch (const pc::RuntimeError&) {
      _exit(4);
    }
    _exit(0);
  }
  int status = -1;
  waitpid(child, &status, 0);
  chmod(dir_.c_str(), 0755);
  EXPECT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // A long name has too many spellings to ask for each: it is looked up in
  // the listing.
  EXPECT_EQ(pc::FindDosName(dir_, "A-MUCH-LONGER-NAME-OF-MANY-LETTERS"),
            dir_ / "a-much-longer-name-of-many-letters");
}

// A runtime error stop in the middle of a file leaves no file open behind it.
TEST_F(FilesTest, AStopWhileReadingClosesTheFile) {
  Write("intro", std::string(100, 'x'));
  const auto open_files = [] {
    return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator());
  };
  const auto before = open_files();
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(ErrorCodeOf([] {
                pc::ByteFile f;
                pc::ByteOpen(f, "intro");
                char buffer[200];
                pc::ByteReadHost(f, buffer, sizeof buffer);
              }),
              100);
  }
  EXPECT_EQ(open_files(), before);
}

TEST_F(FilesTest, FailuresStopWithTheirDosErrorNumbers) {
  fs::create_directory(dir_ / "adir");
  const struct {
    const char* what;
    void (*action)();
    int code;
  } cases[] = {
      {"a missing file",
       [] {
         pc::ByteFile f;
         pc::ByteOpen(f, "REV1");
       },
       2},
      {"a missing directory",
       [] {
         pc::ByteFile f;
         pc::ByteOpen(f, "nodir\\REV1");
       },
       3},
      {"a directory read",
       [] {
         pc::ByteFile f;
         pc::ByteOpen(f, "ADIR");
       },
       5},
      {"a directory written",
       [] {
         pc::ByteFile f;
         pc::ByteCreate(f, "adir");
       },
       5},
      {"a missing text file",
       [] {
         pc::TextFile f;
         pc::TextOpen(f, "PAL");
       },
       2},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorCodeOf(c.action), c.code) << c.what;
}

// A file that may grow no further than a few bytes stands for a full disk.
TEST_F(FilesTest, WriteErrorStopsWithError101) {
  struct rlimit before;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  void (*handler)(int) = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = before;
  small.rlim_cur = 1000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  pc::ByteFile file;
  pc::ByteCreate(file, "txt");
  std::string block(10000, 'x');
  int code = 0;
  try {
    pc::ByteWriteHost(file, block.data(), uint32_t(block.size()));
  } catch (const pc::RuntimeError& error) {
    code = error.code;
  }
  setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, handler);
  EXPECT_EQ(code, 101);
}

// The text rules themselves are tested in text_reader_test.cpp; here, that
// a file reads by them and a bad token stops the program naming the file.
TEST_F(FilesTest, TextFilesReadByTheTextRulesAndStopOnABadNumber) {
  Write("PAL", "1 -2147483648\r\n\r\nline two\r\n3 4.5");
  pc::TextFile file;
  pc::TextOpen(file, "pal");
  EXPECT_EQ(pc::TextReadInteger(file), 1);
  EXPECT_EQ(pc::TextReadInteger(file), -2147483648);
  pc::TextSkipLine(file);
  pc::TextSkipLine(file);
  EXPECT_EQ(pc::TextReadLine(file), "line two");
  EXPECT_EQ(pc::TextReadInteger(file), 3);
  try {
    pc::TextReadInteger(file);
    ADD_FAILURE();
  } catch (const pc::RuntimeError& error) {
    EXPECT_EQ(error.code, 106);
    EXPECT_EQ(error.file, "pal");
  }
  pc::TextClose(file);
  EXPECT_EQ(ErrorCodeOf([] {
              pc::TextFile closed;
              pc::TextReadLine(closed);
            }),
            103);
}

// Files that are not regular files, under every name the program opens:
// each is "access denied" at once (a FIFO would block an open or a read for
// ever, /dev/zero would never end), and nothing but the runtime error comes
// out of the file services.
TEST_F(FilesTest, OnlyRegularFilesOpen) {
  const struct {
    const char* kind;
    std::function<void(const fs::path&)> make;
  } kinds[] = {
      {"fifo", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); }},
      {"directory", [](const fs::path& p) { fs::create_directory(p); }},
      {"link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }},
      {"link to /dev/null", [](const fs::path& p) { fs::create_symlink("/dev/null", p); }},
      {"link loop", [](const fs::path& p) { fs::create_symlink(p.filename(), p); }},
      {"socket",
       [](const fs::path& p) {
         const int s = socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         ASSERT_LT(p.string().size(), sizeof address.sun_path);
         std::strcpy(address.sun_path, p.c_str());
         ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
         close(s);
       }},
  };
  const struct {
    const char* name;
    void (*open)(const char* name);
  } opens[] = {
      {"PAL",
       [](const char* name) {
         pc::TextFile f;
         pc::TextOpen(f, name);
       }},
      {"intro",
       [](const char* name) {
         pc::ByteFile f;
         pc::ByteOpen(f, name);
       }},
      {"REV1",
       [](const char* name) {
         pc::ByteFile f;
         pc::ByteOpen(f, name);
       }},
      {"txt",
       [](const char* name) {
         pc::ByteFile f;
         pc::ByteCreate(f, name);
       }},
  };
  for (const auto& kind : kinds) {
    for (const auto& open : opens) {
      const fs::path path = dir_ / open.name;
      kind.make(path);
      int code = 0;
      std::string file;
      try {
        open.open(open.name);
      } catch (const pc::RuntimeError& error) {
        code = error.code;
        file = error.file;
      } catch (const std::exception& other) {
        ADD_FAILURE() << kind.kind << " " << open.name << ": " << other.what();
      }
      EXPECT_EQ(code, 5) << kind.kind << " as " << open.name;
      EXPECT_EQ(file, open.name) << kind.kind;
      fs::remove(path);
    }
    kind.make(dir_ / "music");
    uint16_t handle = 0;
    EXPECT_FALSE(pc::DosOpen("music", &handle)) << kind.kind;  // the loader reports status 1
    fs::remove(dir_ / "music");
  }
}

// A text file is read a buffer at a time: a palette at the front of a
// 2 GiB sparse file reads as it should, and while the file is open the
// program holds no more memory than a buffer's worth.
TEST_F(FilesTest, AHugeTextFileCostsOneBuffer) {
  std::string palette;
  for (int e = 1; e <= 250; ++e)
    palette += std::to_string(e) + " 1 2 " + std::to_string(e % 64) + "\r\n";
  Write("PAL", palette);
  fs::resize_file(dir_ / "PAL", uintmax_t(2) << 30);
  Write("TXT", "1 2 3 4 5\r\nfirst line\r\n");
  fs::resize_file(dir_ / "TXT", uintmax_t(2) << 30);

  // Bytes the allocator has handed out and not taken back (mmapped blocks
  // included); an allocator that does not count (a sanitizer's) reads 0.
  auto in_use = [] {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
  };
  const size_t before = in_use();
  size_t held = 0;
  auto note_held = [&] {
    const size_t now = in_use();
    if (now > before) held = std::max(held, now - before);
  };
  pc::TextFile pal;
  pc::TextOpen(pal, "PAL");
  note_held();
  int32_t sum = 0;
  for (int k = 0; k < 1000; ++k) sum += pc::TextReadInteger(pal);
  note_held();
  pc::TextClose(pal);
  pc::TextFile text;
  pc::TextOpen(text, "TXT");
  for (int k = 0; k < 5; ++k) pc::TextReadInteger(text);
  pc::TextSkipLine(text);
  const std::string first = pc::TextReadLine(text);
  EXPECT_FALSE(pc::TextEof(text));  // the rest of the file, all zeros, is more text
  note_held();
  pc::TextClose(text);

  int32_t expected = 0;
  for (int e = 1; e <= 250; ++e) expected += e + 1 + 2 + e % 64;
  EXPECT_EQ(sum, expected);
  EXPECT_EQ(first, "first line");
  EXPECT_LT(held, size_t(64) << 10);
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
