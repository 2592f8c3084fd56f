// Headless runs end to end: a small program of our own on the emulated PC
// shows what each frame hook does, and the real program runs on a tiny pack.
#include "host/runner.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include "app/driver.h"
#include "host/snapshot.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/memory.h"
#include "platform/ports.h"
#include "platform/video.h"
#include "tests/host/tiny_pack.h"

namespace host {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void WaitRetrace() {
  while (pc::InPort(0x3DA) & 8) {
  }
  while (!(pc::InPort(0x3DA) & 8)) {
  }
}

// Every key the program read, with the frame it was read in.
std::vector<std::pair<uint64_t, uint8_t>> keys_read;

// Waits for a key in text mode, then animates mode 13h with the Sound Blaster
// playing and the drive lamp blinking, reading keys once per frame, until Esc;
// says goodbye in text mode and exits 7.
int SmallProgram() {
  keys_read.clear();
  keys_read.push_back({pc::CurrentFrame(), pc::ReadKey()});
  pc::SetVideoMode(0x13);
  pc::OutPort(0x43, 0x36);  // timer 0 at divisor 98: 12175 interrupts a second
  pc::OutPort(0x40, 98);
  pc::OutPort(0x40, 0);
  pc::OutPort(0x22C, 0xD1);
  for (int i = 0;; ++i) {
    for (int x = 0; x < 320; ++x) pc::PokeByte(0xA000, uint16_t(i % 200 * 320 + x), uint8_t(i + x));
    pc::OutPort(0x3C8, uint8_t(i));
    for (int c = 0; c < 3; ++c) pc::OutPort(0x3C9, uint8_t((i * (c + 1)) & 63));
    pc::OutPort(0x22C, 0x10);
    pc::OutPort(0x22C, uint8_t(i * 37));
    pc::OutPort(0x3F2, i / 4 % 2 ? 0x1C : 0x0C);
    WaitRetrace();
    bool esc = false;
    while (pc::KeyPressed()) {
      const uint8_t key = pc::ReadKey();
      keys_read.push_back({pc::CurrentFrame(), key});
      esc = esc || key == 27;
    }
    if (esc) break;
  }
  pc::SetVideoMode(3);
  pc::ConsoleGotoXY(3, 5);
  pc::ConsoleWrite("Bye \xB3 now");
  return 7;
}

// Animates for ever without ever looking at the keyboard.
int DeafProgram() {
  pc::SetVideoMode(0x13);
  for (int i = 0;; ++i) {
    pc::PokeByte(0xA000, uint16_t(i % 64000), uint8_t(i));
    WaitRetrace();
  }
}

int FailingProgram() {
  WaitRetrace();
  pc::RunError(106, "PAL");
}

struct RunResult {
  int code;
  std::string out, err;
};

RunResult RunHeadless(const Options& options, Program program) {
  NullFrontend frontend;
  std::ostringstream out, err;
  const int code = RunMachine(options, frontend, program, out, err);
  return {code, out.str(), err.str()};
}

Options HeadlessOptions(const fs::path& dir, const std::string& keys) {
  Options options;
  options.headless = true;
  options.pack = dir;
  std::string error;
  EXPECT_TRUE(ParseKeysScript(keys, &options.keys, &error)) << error;
  return options;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(HeadlessRun, KeysArriveWhenTheirRetraceBegins) {
  const ScratchDirectory dir("keys");
  RunResult run = RunHeadless(HeadlessOptions(dir.path(), "x @5 a b @7 up @9 esc"), SmallProgram);
  EXPECT_EQ(run.code, 7) << run.err;
  // Frame 0's key waits before the program starts; the rest come as their
  // frames begin, in script order, an extended key as 0 and its scan code.
  const std::vector<std::pair<uint64_t, uint8_t>> expected = {{0, 'x'}, {5, 'a'}, {5, 'b'},
                                                              {7, 0},   {7, 72},  {9, 27}};
  EXPECT_EQ(keys_read, expected);
  EXPECT_EQ(run.out, "  Bye \xE2\x94\x82 now\n");  // the final text screen, in UTF-8
}

TEST(HeadlessRun, TraceSnapsAndSoundAreTheSameOnEveryRun) {
  std::string files[2][6];
  for (int pass = 0; pass < 2; ++pass) {
    const ScratchDirectory dir("same" + std::to_string(pass));
    Options options = HeadlessOptions(dir.path(), "+3 y +20 esc");
    std::string error;
    ASSERT_TRUE(ParseSnapList("2 12 end", &options.snaps, &error));
    options.snap_dir = dir.path() / "snaps";
    options.trace = dir.path() / "trace.txt";
    options.wav = dir.path() / "sound.wav";
    RunResult run = RunHeadless(options, SmallProgram);
    ASSERT_EQ(run.code, 7) << run.err;
    files[pass][0] = ReadFile(options.trace);
    files[pass][1] = ReadFile(options.wav);
    files[pass][2] = ReadFile(options.snap_dir / "frame-000002.png");
    files[pass][3] = ReadFile(options.snap_dir / "frame-000002.txt");
    files[pass][4] = ReadFile(options.snap_dir / "frame-000012.png");
    files[pass][5] = ReadFile(options.snap_dir / "frame-end.png");
    EXPECT_FALSE(fs::exists(options.snap_dir / "frame-000012.txt"));  // no text in mode 13h
    EXPECT_TRUE(fs::exists(options.snap_dir / "frame-end.txt"));
  }
  for (int i = 0; i < 6; ++i) {
    EXPECT_FALSE(files[0][i].empty()) << i;
    EXPECT_EQ(files[0][i], files[1][i]) << i;
  }

  // One trace line per frame: text while waiting for the key, then 13h with
  // the lamp blinking every four frames.
  const std::vector<std::string> trace = Lines(files[0][0]);
  ASSERT_EQ(trace.size(), 23u);
  EXPECT_EQ(trace[0], "1 text 0");
  EXPECT_EQ(trace[2], "3 text 0");
  EXPECT_EQ(trace[3], "4 13h 0");
  EXPECT_EQ(trace[7], "8 13h 1");
  EXPECT_EQ(trace[22], "23 13h 0");

  // Text snaps: 25 lines of 80 characters. Mode 13h snaps are indexed PNGs
  // (colour type 3) of 320 x 200.
  const std::vector<std::string> text = Lines(files[0][3]);
  ASSERT_EQ(text.size(), 25u);
  EXPECT_EQ(text[0].substr(0, 3), "C:\\");
  const std::string& png = files[0][4];
  ASSERT_GT(png.size(), 33u);
  EXPECT_EQ(png.substr(1, 3), "PNG");
  EXPECT_EQ(uint8_t(png[19]), 320 & 255);  // width, big-endian, low byte
  EXPECT_EQ(uint8_t(png[23]), 200);        // height, low byte
  EXPECT_EQ(png[24], 8);                   // bit depth
  EXPECT_EQ(png[25], 3);                   // palette colour
  EXPECT_EQ(png.find("tIME"), std::string::npos);

  // Sound Blaster bytes, one per value sent, at 12175 Hz: frames 4..23.
  const std::string& wav = files[0][1];
  ASSERT_GT(wav.size(), 44u);
  EXPECT_EQ(uint8_t(wav[24]) | uint8_t(wav[25]) << 8, 12175);
  EXPECT_EQ(wav.size() - 44, 20u);
  EXPECT_EQ(uint8_t(wav[44]), 0);
  EXPECT_EQ(uint8_t(wav[45]), 37);
}

TEST(HeadlessRun, ExitCodes) {
  const struct {
    const char* keys;
    uint64_t max_frames;
    int code;
    uint64_t last_frame;  // the last frame traced
    const char* says;
    int (*program)();
  } cases[] = {
      // Ends by itself with its own code.
      {"y +5 esc", 0, 7, 5, "", SmallProgram},
      // --max-frames stops after that frame.
      {"y +10", 6, kExitMaxFrames, 6, "frame 6", SmallProgram},
      {"", 1, kExitMaxFrames, 1, "frame 1", SmallProgram},
      // Waiting for a key that the script will never type: blocked in a read,
      // or testing the keyboard frame after frame.
      {"", 0, kExitScriptEnded, 1, "waits for a key", SmallProgram},
      {"+40", 0, kExitScriptEnded, 40, "waits for a key", SmallProgram},
      {"y +10", 0, kExitScriptEnded, 10, "waits for a key", SmallProgram},
      // A program that never looks at the keyboard: a minute of frames.
      {"", 0, kExitScriptEnded, 4205, "no key for a minute", DeafProgram},
      // With a limit of its own the run goes on to it.
      {"", 5000, kExitMaxFrames, 5000, "frame 5000", DeafProgram},
  };
  for (const auto& c : cases) {
    const ScratchDirectory dir("codes");
    Options options = HeadlessOptions(dir.path(), c.keys);
    options.max_frames = c.max_frames;
    options.trace = dir.path() / "trace.txt";
    RunResult run = RunHeadless(options, c.program);
    EXPECT_EQ(run.code, c.code) << c.keys << " / " << c.max_frames;
    const std::vector<std::string> trace = Lines(ReadFile(options.trace));
    ASSERT_FALSE(trace.empty()) << c.keys;
    EXPECT_EQ(trace.back().substr(0, trace.back().find(' ')), std::to_string(c.last_frame))
        << c.keys << " / " << c.max_frames;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
  }
}

TEST(HeadlessRun, PendingSnapsKeepTheRunGoing) {
  const ScratchDirectory dir("pending");
  Options options = HeadlessOptions(dir.path(), "");
  std::string error;
  ASSERT_TRUE(ParseSnapList("30", &options.snaps, &error));
  options.snap_dir = dir.path();
  RunResult run = RunHeadless(options, SmallProgram);
  EXPECT_EQ(run.code, kExitScriptEnded);
  EXPECT_TRUE(fs::exists(dir.path() / "frame-000030.png"));
  EXPECT_TRUE(fs::exists(dir.path() / "frame-000030.txt"));
}

TEST(HeadlessRun, RuntimeErrorExitsWithItsNumber) {
  const ScratchDirectory dir("error");
  Options options = HeadlessOptions(dir.path(), "");
  options.snaps.at_end = true;
  options.snap_dir = dir.path();
  RunResult run = RunHeadless(options, FailingProgram);
  EXPECT_EQ(run.code, 106);
  EXPECT_NE(run.err.find("Runtime error 106"), std::string::npos) << run.err;
  EXPECT_TRUE(fs::exists(dir.path() / "frame-end.png"));  // the screen it left
}

// Every output asked for that is not fully written ends the run with its
// own exit code and the reason, whatever the program did. Those that cannot
// even start stop the run before the program does.
TEST(HeadlessRun, OutputsNotFullyWrittenExitWithTheirOwnCode) {
  const bool have_full = fs::exists("/dev/full");
  const struct {
    const char* name;
    const char* wav;
    const char* trace;
    const char* snaps;
    const char* snap_dir;  // relative to the scratch directory, or absolute
    bool program_runs;
    const char* says;
  } cases[] = {
      {"wav cannot be made", "/no/such/dir/out", "", "", "snaps", false,
       "/no/such/dir/out: No such file or directory"},
      {"trace cannot be made", "", "/no/such/dir/out", "", "snaps", false,
       "/no/such/dir/out: No such file or directory"},
      {"wav on a full disk", "/dev/full", "", "", "snaps", false,
       "/dev/full: No space left on device"},
      {"trace on a full disk", "", "/dev/full", "", "snaps", true,
       "/dev/full: No space left on device"},
      {"snap directory is a file", "", "", "2", "a-file", false, "a-file: "},
      {"snap file cannot be made", "", "", "2,end", "taken", true,
       "frame-000002.png: Is a directory"},
  };
  for (const auto& c : cases) {
    if (!have_full && (std::string(c.wav) == "/dev/full" || std::string(c.trace) == "/dev/full"))
      continue;
    const ScratchDirectory dir("outputs");
    std::ofstream(dir.path() / "a-file") << "x";
    fs::create_directories(dir.path() / "taken" / "frame-000002.png");
    Options options = HeadlessOptions(dir.path(), "y +5 esc");
    options.wav = c.wav;
    options.trace = c.trace;
    std::string error;
    ASSERT_TRUE(ParseSnapList(c.snaps, &options.snaps, &error));
    options.snap_dir = dir.path() / c.snap_dir;
    keys_read.clear();
    RunResult run = RunHeadless(options, SmallProgram);
    EXPECT_EQ(run.code, kExitOutputFailed) << c.name << ": " << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << c.name << ": " << run.err;
    EXPECT_EQ(!keys_read.empty(), c.program_runs) << c.name;
  }
}

// An output that is one of the run's own files, by whatever name, spelling
// or link ("txt", which the program writes, included), or two outputs that
// are one file, is a mistake on the command line: nothing is written, the
// program does not run.
TEST(HeadlessRun, AnOutputThatIsAnInputIsRefused) {
  const ScratchDirectory dir("output-input");
  const fs::path pack = dir.path() / "pack";
  fs::create_directories(pack);
  WriteTinyPack(pack);
  fs::create_symlink(pack / "PAL", dir.path() / "palette-link");
  fs::create_symlink(pack / "intro", dir.path() / "intro-link.mkv");
  const std::string intro = ReadFile(pack / "intro"), pal = ReadFile(pack / "PAL");
  const fs::path same = dir.path() / "same";
  const struct {
    const char* name;
    fs::path wav, trace, video;
    const char* says;  // besides the output's name
  } cases[] = {
      {"wav over intro", pack / "intro", "", "", "pack/intro"},
      {"trace over PAL through a link", "", dir.path() / "palette-link", "", "pack/PAL"},
      {"trace over PAL by another path", "", pack / "." / "PAL", "", "pack/PAL"},
      {"video over intro through a link", "", "", dir.path() / "intro-link.mkv", "pack/intro"},
      // A new "INTRO" would sort before "intro" and be read instead.
      {"wav as another spelling of intro", pack / "INTRO", "", "", "\"INTRO\""},
      {"trace as txt, not there yet", "", pack / "txt", "", "\"TXT\""},
      {"trace as another spelling of txt", "", pack / "Txt", "", "\"TXT\""},
      {"wav and trace on one file", same, same, "", "are one file"},
      {"trace and video on one file", "", same.string() + ".mkv", same.string() + ".mkv",
       "are one file"},
      {"wav and trace both standard output", "-", "/dev/stdout", "", "are one file"},
  };
  for (const auto& c : cases) {
    Options options = HeadlessOptions(pack, "y +5 esc");
    options.wav = c.wav;
    options.trace = c.trace;
    options.video = c.video;
    keys_read.clear();
    RunResult run = RunHeadless(options, SmallProgram);
    EXPECT_EQ(run.code, 2) << c.name << ": " << run.err;
    const fs::path& output = !c.wav.empty() ? c.wav : !c.trace.empty() ? c.trace : c.video;
    EXPECT_NE(run.err.find(output.string()), std::string::npos) << c.name << ": " << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << c.name << ": " << run.err;
    EXPECT_TRUE(keys_read.empty()) << c.name;
    EXPECT_EQ(ReadFile(pack / "intro"), intro) << c.name;
    EXPECT_EQ(ReadFile(pack / "PAL"), pal) << c.name;
    EXPECT_EQ(std::distance(fs::directory_iterator(pack), fs::directory_iterator()), 2) << c.name;
    EXPECT_FALSE(fs::exists(same)) << c.name;
    EXPECT_FALSE(fs::exists(same.string() + ".mkv")) << c.name;
  }
}

// A reader that goes away ends the run as a stop does: the reason is said,
// the exit is 7, and every other output is closed whole (the WAV's header
// says how much it holds, the trace file ends on a whole line).
TEST(HeadlessRun, ABrokenPipeEndsTheRunWithTheOtherOutputsWhole) {
  const auto ignored = std::signal(SIGPIPE, SIG_IGN);  // as quillrow's main has it
  const struct {
    const char* name;
    bool trace_into_pipe;  // else the WAV goes into the pipe and the trace to a file
  } cases[] = {{"trace into the pipe", true}, {"wav into the pipe", false}};
  for (const auto& c : cases) {
    const ScratchDirectory dir("broken-pipe");
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    close(ends[0]);  // the reader is gone
    const fs::path pipe_path = "/proc/self/fd/" + std::to_string(ends[1]);
    // Long enough for the sound to pass the WAV's buffers.
    Options options = HeadlessOptions(dir.path(), "y +20000 esc");
    options.trace = c.trace_into_pipe ? pipe_path : dir.path() / "trace.txt";
    options.wav = c.trace_into_pipe ? dir.path() / "sound.wav" : pipe_path;
    keys_read.clear();
    const RunResult run = RunHeadless(options, SmallProgram);
    close(ends[1]);
    EXPECT_EQ(run.code, kExitOutputFailed) << c.name << ": " << run.err;
    EXPECT_NE(run.err.find("Broken pipe"), std::string::npos) << c.name << ": " << run.err;
    EXPECT_NE(run.err.find("stopped at frame"), std::string::npos) << c.name << ": " << run.err;
    ASSERT_FALSE(keys_read.empty());
    EXPECT_LT(keys_read.back().first, 20000u) << c.name << ": the run went on to its end";
    if (c.trace_into_pipe) {
      const std::string wav = ReadFile(dir.path() / "sound.wav");
      ASSERT_GT(wav.size(), 44u) << c.name;
      const uint32_t data = uint8_t(wav[40]) | uint8_t(wav[41]) << 8 | uint8_t(wav[42]) << 16 |
                            uint32_t(uint8_t(wav[43])) << 24;
      EXPECT_EQ(data, wav.size() - 44) << c.name;
    } else {
      const std::string trace = ReadFile(dir.path() / "trace.txt");
      ASSERT_FALSE(trace.empty()) << c.name;
      EXPECT_EQ(trace.back(), '\n') << c.name;
    }
  }
  std::signal(SIGPIPE, ignored);
}

// A WAV streamed to standard output keeps it to itself: the final text
// screen never lands in the middle of the sound.
TEST(HeadlessRun, AWavOnStandardOutputGetsNoScreenText) {
  const ScratchDirectory dir("wav-stdout");
  const fs::path file = dir.path() / "stdout.wav";
  std::fflush(stdout);
  const int saved = dup(STDOUT_FILENO);
  const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  dup2(fd, STDOUT_FILENO);
  close(fd);
  Options options = HeadlessOptions(dir.path(), "y +5 esc");
  options.wav = "-";
  const RunResult run = RunHeadless(options, SmallProgram);
  std::fflush(stdout);
  dup2(saved, STDOUT_FILENO);
  close(saved);
  EXPECT_EQ(run.code, 7) << run.err;  // the program's own
  EXPECT_EQ(run.out, "");
  const std::string wav = ReadFile(file);
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  EXPECT_EQ(wav.find("Bye"), std::string::npos);
}

// No output waits for a FIFO's reader: one that nothing reads is refused at
// once, while a pipe that has its reader is written as it runs.
TEST(HeadlessRun, OutputsNeverWaitForAReader) {
  const struct {
    const char* name;
    const char* fifo;  // in the scratch directory
    bool program_runs;
  } cases[] = {
      {"wav", "sound.wav", false},
      {"trace", "trace.txt", false},
      {"snap", "snaps/frame-000002.png", true},
  };
  for (const auto& c : cases) {
    const ScratchDirectory dir("fifo-outputs");
    fs::create_directories(dir.path() / "snaps");
    ASSERT_EQ(mkfifo((dir.path() / c.fifo).c_str(), 0644), 0);
    Options options = HeadlessOptions(dir.path(), "y +5 esc");
    if (std::string(c.name) == "wav") options.wav = dir.path() / c.fifo;
    if (std::string(c.name) == "trace") options.trace = dir.path() / c.fifo;
    std::string error;
    ASSERT_TRUE(ParseSnapList("2", &options.snaps, &error));
    options.snap_dir = dir.path() / "snaps";
    keys_read.clear();
    RunResult run = RunHeadless(options, SmallProgram);
    EXPECT_EQ(run.code, kExitOutputFailed) << c.name << ": " << run.err;
    EXPECT_NE(run.err.find(c.fifo), std::string::npos) << c.name << ": " << run.err;
    EXPECT_EQ(!keys_read.empty(), c.program_runs) << c.name;
  }

  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  const ScratchDirectory dir("pipe-output");
  Options options = HeadlessOptions(dir.path(), "y +5 esc");
  options.trace = "/proc/self/fd/" + std::to_string(ends[1]);
  RunResult run = RunHeadless(options, SmallProgram);
  close(ends[1]);
  std::string trace;
  char buffer[256];
  for (ssize_t n; (n = read(ends[0], buffer, sizeof buffer)) > 0;) trace.append(buffer, size_t(n));
  close(ends[0]);
  EXPECT_EQ(run.code, 7) << run.err;            // the program's own
  EXPECT_EQ(Lines(trace).size(), 5u) << trace;  // frames 1 to 5
}

// A snap asked for whose frame never comes, because the program ended or
// --max-frames stopped it first, is an output not written.
TEST(HeadlessRun, SnapsNeverTakenFailTheRun) {
  const struct {
    const char* keys;
    uint64_t max_frames;
    const char* snaps;
    const char* says;
  } cases[] = {
      {"y +5 esc", 0, "3 50", "no snap of frame 50: the run ended at frame 5"},
      {"y +100", 6, "3 10 20", "no snap of frames 10, 20: the run ended at frame 6"},
  };
  for (const auto& c : cases) {
    const ScratchDirectory dir("snaps-not-taken");
    Options options = HeadlessOptions(dir.path(), c.keys);
    options.max_frames = c.max_frames;
    std::string error;
    ASSERT_TRUE(ParseSnapList(c.snaps, &options.snaps, &error));
    options.snap_dir = dir.path();
    RunResult run = RunHeadless(options, SmallProgram);
    EXPECT_EQ(run.code, kExitOutputFailed) << c.snaps << ": " << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    EXPECT_TRUE(fs::exists(dir.path() / "frame-000003.png"));
  }
}

// The final text screen is output as well: standard output that cannot
// take it fails the run with the reason.
TEST(HeadlessRun, StandardOutputThatCannotBeWrittenFailsTheRun) {
  struct FullBuffer : std::streambuf {
    int overflow(int) override {
      errno = ENOSPC;
      return traits_type::eof();
    }
  } full;
  std::ostream out(&full);
  std::ostringstream err;
  const ScratchDirectory dir("stdout");
  NullFrontend frontend;
  const int code =
      RunMachine(HeadlessOptions(dir.path(), "y +5 esc"), frontend, SmallProgram, out, err);
  EXPECT_EQ(code, kExitOutputFailed);
  EXPECT_NE(err.str().find("cannot write standard output: No space left on device"),
            std::string::npos)
      << err.str();
}

// A path is echoed with its control characters escaped.
TEST(HeadlessRun, PathsInMessagesShowControlCharactersEscaped) {
  const ScratchDirectory dir("escaped");
  Options options = HeadlessOptions(dir.path(), "y +5 esc");
  options.wav = dir.path() / "no\x1b[31mdir\nquillrow: forged" / "out.wav";
  const RunResult run = RunHeadless(options, SmallProgram);
  EXPECT_EQ(run.code, kExitOutputFailed);
  EXPECT_NE(run.err.find("no\\x1b[31mdir\\x0aquillrow: forged/out.wav: No such file"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  EXPECT_EQ(run.err.find('\x1b'), std::string::npos) << run.err;
}

// A host failure that reaches the run as an exception names what failed
// and why; it is no "internal error".
int FileSystemFailure() {
  WaitRetrace();
  throw fs::filesystem_error("cannot list", fs::path("/pack/dir"),
                             std::make_error_code(std::errc::permission_denied));
}
int NoMemory() {
  WaitRetrace();
  throw std::bad_alloc();
}

TEST(HeadlessRun, HostFailuresSayWhatFailed) {
  const ScratchDirectory dir("failures");
  RunResult run = RunHeadless(HeadlessOptions(dir.path(), ""), FileSystemFailure);
  EXPECT_EQ(run.code, kExitHostError);
  EXPECT_EQ(run.err.find("internal error"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("/pack/dir"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("Permission denied"), std::string::npos) << run.err;

  run = RunHeadless(HeadlessOptions(dir.path(), ""), NoMemory);
  EXPECT_EQ(run.code, kExitHostError);
  EXPECT_EQ(run.err, "quillrow: out of memory\n");
}

// The real program: "n" answers the sound question, Esc leaves the menu.
TEST(HeadlessRun, TheProgramRunsToItsGoodbye) {
  std::string end_snaps[2];
  for (int pass = 0; pass < 2; ++pass) {
    const ScratchDirectory dir("program" + std::to_string(pass));
    WriteTinyPack(dir.path());
    Options options = HeadlessOptions(dir.path(), "n @700 down @800 esc");
    options.snaps.at_end = true;
    options.snap_dir = dir.path() / "snaps";
    std::string error;
    ASSERT_TRUE(ParseSnapList("750 end", &options.snaps, &error));
    RunResult run = RunHeadless(options, &app::RunProgram);
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.out.find("Goodbye"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\xE2\x94\x8C"), std::string::npos);  // the box's corner in UTF-8
    end_snaps[pass] = ReadFile(options.snap_dir / "frame-end.txt") +
                      ReadFile(options.snap_dir / "frame-000750.png");
  }
  EXPECT_EQ(end_snaps[0], end_snaps[1]);
}

}  // namespace
}  // namespace host
