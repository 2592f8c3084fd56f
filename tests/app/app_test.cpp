// The program driver and the menu on the emulated PC, run on a small fixture
// pack with scripted keys; the screen, the DAC and the port traffic are
// looked at as each retrace begins.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/driver.h"
#include "app/menu.h"
#include "platform/files.h"
#include "platform/floppy.h"
#include "platform/interrupts.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/memory.h"
#include "platform/ports.h"
#include "platform/sound.h"
#include "platform/sound_blaster.h"
#include "platform/timer.h"
#include "platform/video.h"
#include "player/player.h"
#include "program/drive_light.h"
#include "program/screen.h"
#include "program/state.h"
#include "review/review.h"
#include "tests/app/fixture_pack.h"

namespace {

using Keys = std::multimap<uint64_t, std::pair<uint8_t, uint8_t>>;  // frame -> (char, scan)

struct ScriptedRun {
  Keys keys;
  std::function<void(uint64_t)> at_frame;  // called as each retrace begins
  uint64_t max_frames = 20000;
  bool record_ports = false;  // from power-on, which clears the recording
};

ScriptedRun* current_run = nullptr;

void OnRetrace(uint64_t frame) {
  auto [first, last] = current_run->keys.equal_range(frame);
  for (auto it = first; it != last; ++it) pc::TypeKey(it->second.first, it->second.second);
  if (current_run->at_frame) current_run->at_frame(frame);
  if (frame >= current_run->max_frames) throw pc::ProgramStop{3, "too many frames"};
}

// Powers the machine on over `directory` and runs the program to its end.
int RunProgramWith(const std::filesystem::path& directory, ScriptedRun& run) {
  pc::PowerOn();
  pc::SetCurrentDirectory(directory);
  pc::SetPortRecording(run.record_ports);
  current_run = &run;
  pc::HostHooks hooks;
  hooks.on_retrace = OnRetrace;
  pc::SetHostHooks(hooks);
  auto [first, last] = run.keys.equal_range(0);
  for (auto it = first; it != last; ++it) pc::TypeKey(it->second.first, it->second.second);
  const int code = app::RunProgram();
  pc::SetHostHooks({});
  return code;
}

uint8_t ScreenPixel(int row, int column) {
  return pc::PeekByte(pc::kVideoSegment, uint16_t(row * 320 + column));
}

Keys Key(uint64_t frame, uint8_t character, Keys more = {}) {
  more.insert({frame, {character, 0}});
  return more;
}
Keys Extended(uint64_t frame, uint8_t scan, Keys more = {}) {
  more.insert({frame, {0, scan}});
  return more;
}

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    directory_ =
        fixture::TempDirectory(::testing::UnitTest::GetInstance()->current_test_info()->name());
    fixture::WritePack(directory_);
  }
  std::filesystem::path directory_;
};

TEST(SelectorOffset, SwingsFromZeroToMinusSeventeenAndBack) {
  const int first_passes[] = {-1, -2, -3, -4, -5, -6, -7, -8, -9, -9, -10};
  for (int pass = 1; pass <= 11; ++pass)
    EXPECT_EQ(app::SelectorOffsetForPhase(int16_t(pass)), first_passes[pass - 1]) << pass;
  for (int pass = 23; pass <= 30; ++pass)
    EXPECT_EQ(app::SelectorOffsetForPhase(int16_t(pass)), -17);
  EXPECT_EQ(app::SelectorOffsetForPhase(53), 0);
  // Past 32767 the phase wraps to -32768 and the swing goes on from there.
  for (int phase = -32768; phase <= 32767; ++phase) {
    const int offset = app::SelectorOffsetForPhase(int16_t(phase));
    ASSERT_GE(offset, -17);
    ASSERT_LE(offset, 0);
  }
}

// What a run leaves in the program's globals is gone after power-on, in
// every layer: the driver, the menu, the viewer and the shared layer.
TEST(PowerOn, PutsEveryLayersStateBackToTheProgramStart) {
  app::ChosenOutputDevice = player::kSoundBlaster;
  app::LastKey = 27;
  app::MenuSelection = 7;
  app::SelectorPhase = 99;
  program::StartupStatus = 0;
  program::PlayerDataSegment = 0x3000;
  program::ChannelLevel[2] = 12;
  program::TargetPalette.red[9] = 40;
  program::CurrentPalette.blue[250] = 7;
  program::OffscreenPicture = {0x10, 0x2000};
  review::ReviewRatings[4] = 90;
  review::ReviewText[3] = "a line";
  review::ReviewLineCount = 3;

  pc::PowerOn();
  EXPECT_EQ(app::ChosenOutputDevice, 0);
  EXPECT_EQ(app::LastKey, 0);
  EXPECT_EQ(app::MenuSelection, 0);
  EXPECT_EQ(app::SelectorPhase, 0);
  EXPECT_EQ(program::StartupStatus, 0xFF);  // nothing loaded yet
  EXPECT_EQ(program::PlayerDataSegment, 0);
  EXPECT_EQ(program::ChannelLevel[2], 0);
  EXPECT_EQ(program::TargetPalette.red[9], 0);
  EXPECT_EQ(program::CurrentPalette.blue[250], 0);
  EXPECT_TRUE(program::OffscreenPicture == pc::FarPtr{});
  EXPECT_EQ(review::ReviewRatings[4], 0);
  EXPECT_TRUE(review::ReviewText[3].empty());
  EXPECT_EQ(review::ReviewLineCount, 0);
}

TEST_F(ProgramTest, PhasesStartAtTheirFramesAndTheGoodbyeBoxStays) {
  // 'n' is waiting before the start; Esc reaches the menu at frame 400.
  ScriptedRun run{Key(0, 'n', Key(400, 27)), {}};
  std::map<uint64_t, std::string> modes;
  std::map<uint64_t, uint8_t> grey;
  std::vector<uint8_t> reveal_column;  // column 5 of the screen as frame 216 begins
  run.at_frame = [&](uint64_t frame) {
    modes[frame] = pc::VideoMode() == 0x13 ? "13h" : "text";
    grey[frame] = pc::DacLevels(7).red;
    if (frame == 216)
      for (int row = 0; row < 200; ++row) reveal_column.push_back(ScreenPixel(row, 5));
    if (frame == 266) {
      // The first idle pass drew the selector at offset -1 before its wait.
      EXPECT_EQ(ScreenPixel(1, 147), fixture::PicturePixel(1, 151));
      EXPECT_EQ(ScreenPixel(17, 170), fixture::PicturePixel(17, 174));
    }
  };
  EXPECT_EQ(RunProgramWith(directory_, run), 0);

  // Fade out over frames 1..60, in over 61..105 (to grey 45), out over 106..165.
  EXPECT_EQ(grey[2], 59);
  EXPECT_EQ(grey[61], 0);
  EXPECT_EQ(grey[106], 45);
  EXPECT_EQ(grey[165], 1);
  EXPECT_EQ(modes[165], "text");
  EXPECT_EQ(modes[166], "13h");
  // After 50 steps of the reveal rows 50..149 show the picture, the rest is black.
  ASSERT_EQ(reveal_column.size(), 200u);
  for (int row = 0; row < 200; ++row) {
    const uint8_t expected = (row >= 50 && row <= 149) ? fixture::PicturePixel(row, 5) : 0;
    EXPECT_EQ(reveal_column[row], expected) << row;
  }
  // Esc at 400: wipe 401..420, then text mode, fades 421..480 and 481..525.
  EXPECT_EQ(modes[420], "13h");
  EXPECT_EQ(modes[421], "text");
  EXPECT_EQ(grey[525], 44);
  EXPECT_EQ(app::ChosenOutputDevice, 0);

  const std::string screen = pc::TextScreenUtf8();
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = screen.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(screen.substr(start, end - start));
  ASSERT_GE(lines.size(), 16u);
  const std::string pad(19, ' ');
  EXPECT_EQ(lines[10].substr(0, 19), pad);
  EXPECT_EQ(lines[10].substr(19), "┌──────────────────────────────────┐" + std::string(25, ' '));
  EXPECT_NE(lines[11].find("│ Goodbye from KVR/OMBU            │"), std::string::npos);
  EXPECT_NE(lines[12].find("│ Thanx for watching Quillrow #2   │"), std::string::npos);
  EXPECT_NE(lines[13].find("│ If you have any questions call   │"), std::string::npos);
  EXPECT_NE(lines[14].find("│ MARIGOLDS at 555-013-2719        │"), std::string::npos);
  EXPECT_NE(lines[15].find("└──────────────────────────────────┘"), std::string::npos);
  for (uint8_t entry = 1; entry <= 15; ++entry) EXPECT_EQ(pc::DacLevels(entry).green, 45);
}

TEST_F(ProgramTest, YesBeforeTheStartChoosesTheSoundBlaster) {
  ScriptedRun run{Key(0, 'Y', Key(300, 27)), {}};
  EXPECT_EQ(RunProgramWith(directory_, run), 0);
  EXPECT_EQ(app::ChosenOutputDevice, 0x22C);
}

TEST_F(ProgramTest, ExtendedKeyAtTheQuestionLeavesItsScanCodeForTheMenu) {
  ScriptedRun run{Extended(0, pc::kScanDown, Key(300, 27)), {}};
  EXPECT_EQ(RunProgramWith(directory_, run), 0);
  EXPECT_EQ(app::ChosenOutputDevice, 0);
  EXPECT_EQ(app::MenuSelection, 2);
}

TEST_F(ProgramTest, SelectorMovesClampsAndErasesItsOldPlace) {
  // Up at entry 1 changes nothing; two '2' and 'P' move to 4; then many '2'.
  Keys keys = Key(0, 'n', Key(300, '8', Key(301, '2', Key(302, '2', Key(303, 'P')))));
  for (int i = 0; i < 9; ++i) keys.insert({uint64_t(310 + i), {'2', 0}});
  keys.insert({400, {27, 0}});
  ScriptedRun run{keys, {}};
  int selection_at_305 = 0;
  int offset_at_301 = 99;
  std::vector<uint8_t> erased;  // band 1's last selector rectangle as frame 302 begins
  run.at_frame = [&](uint64_t frame) {
    if (frame == 301) offset_at_301 = app::SelectorOffset;  // the pass about to read '2'
    if (frame == 302)
      for (int row = 1; row <= 17; ++row)
        for (int column = 0; column < 24; ++column)
          erased.push_back(ScreenPixel(row, 148 + offset_at_301 + column));
    if (frame == 305) selection_at_305 = app::MenuSelection;
  };
  EXPECT_EQ(RunProgramWith(directory_, run), 0);
  EXPECT_EQ(selection_at_305, 4);
  EXPECT_EQ(app::MenuSelection, 10);
  // The erase covers exactly the last drawn rectangle with row 0's first 24 pixels.
  ASSERT_EQ(erased.size(), 17u * 24u);
  for (size_t i = 0; i < erased.size(); ++i)
    EXPECT_EQ(erased[i], fixture::PicturePixel(0, int(i % 24))) << "row " << 1 + i / 24;
}

TEST_F(ProgramTest, ArrowKeysTakeTwoPassesAndLowerCaseLettersDoNothing) {
  Keys keys = Extended(300, pc::kScanDown, Extended(310, pc::kScanUp, Extended(320, pc::kScanUp)));
  keys = Key(0, 'n', Key(330, 'p', Key(331, 'h', Key(400, 27, keys))));
  ScriptedRun run{keys, {}};
  std::map<uint64_t, int> selection;
  run.at_frame = [&](uint64_t frame) { selection[frame] = app::MenuSelection; };
  EXPECT_EQ(RunProgramWith(directory_, run), 0);
  EXPECT_EQ(selection[301], 1);  // the 0 byte did nothing
  EXPECT_EQ(selection[302], 2);  // its scan code 'P' moved down
  EXPECT_EQ(selection[311], 2);
  EXPECT_EQ(selection[312], 1);
  EXPECT_EQ(selection[322], 1);  // clamped at the top
  EXPECT_EQ(selection[333], 1);
  EXPECT_EQ(app::MenuSelection, 1);
}

TEST_F(ProgramTest, EnterSlidesTheLabelBandOffBeforeTheReviewOpens) {
  // Entry 2 is opened at frame 300; its slide ends 149 frames later.
  ScriptedRun run{Key(0, 'n', Key(299, '2', Key(300, 13, Key(700, 27, Key(800, 27))))), {}};
  std::vector<uint8_t> band;
  uint64_t slide_end = 0;
  std::map<uint64_t, std::pair<uint8_t, uint8_t>> rows_0_and_1;  // column 0 of each
  run.at_frame = [&](uint64_t frame) {
    rows_0_and_1[frame] = {ScreenPixel(0, 0), ScreenPixel(1, 0)};
    // After k steps the label has moved k columns right, and the columns it
    // uncovered keep its left-most pixel of their row.
    const int k = int(frame) - 301;
    if (k == 1 || k == 74 || k == 147) {
      for (int row = 20; row <= 38; ++row)
        for (int column = 171; column <= 319; ++column)
          ASSERT_EQ(ScreenPixel(row, column),
                    fixture::PicturePixel(row, column < 171 + k ? 171 : column - k))
              << "after " << k << " steps, row " << row << ", column " << column;
    }
    // The band has gone after 148 steps (the 149th moves nothing).
    if (band.empty() && frame > 300 && ScreenPixel(20, 319) == 102 && ScreenPixel(20, 318) == 102) {
      slide_end = frame;
      for (int i = 0; i <= 18; ++i)
        for (int column = 171; column <= 319; ++column) band.push_back(ScreenPixel(20 + i, column));
    }
  };
  EXPECT_EQ(RunProgramWith(directory_, run), 0);
  ASSERT_FALSE(band.empty());
  EXPECT_EQ(slide_end, 300u + 149u);
  for (uint8_t pixel : band) ASSERT_EQ(pixel, 102);
  // The 149th step moves nothing, and the review's wipe blacks each band's
  // first row on the next retrace, frame 450.
  EXPECT_EQ(rows_0_and_1[450], std::pair(fixture::PicturePixel(0, 0), fixture::PicturePixel(1, 0)));
  EXPECT_EQ(rows_0_and_1[451], std::pair(uint8_t(0), fixture::PicturePixel(1, 0)));
  EXPECT_EQ(rows_0_and_1[452], std::pair(uint8_t(0), uint8_t(0)));
  EXPECT_EQ(app::MenuSelection, 2);
}

TEST_F(ProgramTest, SilentRunNeverTouchesTheDriveLamp) {
  ScriptedRun run{Key(0, 'y', Key(300, '2', Key(310, 27))), {}};
  run.record_ports = true;
  EXPECT_EQ(RunProgramWith(directory_, run), 0);
  pc::SetPortRecording(false);
  ASSERT_FALSE(pc::RecordedPorts().empty());
  for (const pc::PortAccess& access : pc::RecordedPorts()) EXPECT_NE(access.port, 0x3F2);
  EXPECT_NE(program::StartupStatus, 0);  // the fixture pack has no "music"
}

struct FileFault {
  const char* name;
  const char* file;
  std::string contents;  // empty with remove = true: the file is missing
  bool remove;
  int code;
  friend void PrintTo(const FileFault& f, std::ostream* out) {
    *out << '"' << f.file << "\" " << (f.remove ? "missing" : "broken") << ", runtime error "
         << f.code;
  }
};

class FileFaultTest : public ::testing::TestWithParam<FileFault> {};

TEST_P(FileFaultTest, StopsWithTheRuntimeError) {
  const FileFault& fault = GetParam();
  auto directory = fixture::TempDirectory(std::string("fault-") + fault.name);
  fixture::WritePack(directory);
  if (fault.remove)
    std::filesystem::remove(directory / fault.file);
  else
    fixture::WriteFile(directory / fault.file, fault.contents);
  ScriptedRun run{Key(0, 'n', Key(300, 27)), {}};
  try {
    RunProgramWith(directory, run);
    ADD_FAILURE() << "the program did not stop";
  } catch (const pc::RuntimeError& error) {
    EXPECT_EQ(error.code, fault.code);
    EXPECT_EQ(error.file, fault.file);
  }
  pc::SetHostHooks({});
}

INSTANTIATE_TEST_SUITE_P(Files, FileFaultTest,
                         ::testing::Values(FileFault{"PalMissing", "PAL", "", true, 2},
                                           FileFault{"PalText", "PAL", "1 2 3 x 5", false, 106},
                                           FileFault{"IntroMissing", "intro", "", true, 2},
                                           FileFault{"IntroShort", "intro",
                                                     std::string(63999, '\1'), false, 100}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProgramTest, LongIntroLoadsItsFirst64000Bytes) {
  std::string picture = fixture::ReadFile(directory_ / "intro") + "\x07";
  fixture::WriteFile(directory_ / "intro", picture);
  ScriptedRun run{Key(0, 'n', Key(300, 27)), {}};
  EXPECT_EQ(RunProgramWith(directory_, run), 0);
}

// ---- With a module in the pack ------------------------------------------------

std::vector<uint64_t> g_soundTicks;  // when the device turned a value into sound
void CollectSound(pc::SoundKind, uint16_t, uint64_t tick) { g_soundTicks.push_back(tick); }

class ModuleRunTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    fixture::WriteFile(directory_ / "music", fixture::TinyModule());
    g_soundTicks.clear();
    pc::SetSoundSink(CollectSound);
  }
  void TearDown() override {
    pc::SetPortRecording(false);
    pc::SetSoundSink(nullptr);
    pc::SetHostHooks({});
  }

  // Index of the first recorded access from `from` on that matches; -1 if none.
  static int Find(uint16_t port, int value, bool write = true, int from = 0) {
    const auto& ports = pc::RecordedPorts();
    for (int i = from; i < int(ports.size()); ++i)
      if (ports[i].port == port && ports[i].write == write &&
          (value < 0 || ports[i].value == value))
        return i;
    return -1;
  }
  static std::vector<uint8_t> Writes(uint16_t port) {
    std::vector<uint8_t> values;
    for (const pc::PortAccess& access : pc::RecordedPorts())
      if (access.port == port && access.write) values.push_back(access.value);
    return values;
  }
};

TEST_F(ModuleRunTest, SoundBlasterRunSetsUpLoadsStartsAndStopsInOrder) {
  ScriptedRun run{Key(0, 'y', Key(400, 27)), {}};
  run.record_ports = true;
  pc::FarPtr bios_vector{};
  uint32_t heap_at_start = 0;
  pc::FarPtr vector_in_menu{};
  bool lamp_lit_in_menu = false;
  std::vector<uint8_t> tables;  // the volume table and the step table as the menu starts
  run.at_frame = [&](uint64_t frame) {
    if (frame == 1) {
      heap_at_start = pc::HeapTotalFree();
      bios_vector = pc::GetInterruptVector(8);
    }
    if (frame >= 300 && frame < 400) lamp_lit_in_menu |= pc::DriveALampOn();
    if (frame == 300) {
      vector_in_menu = pc::GetInterruptVector(8);
      tables.resize(0x4100 + 0x1000);
      pc::CopyOut(tables.data(), program::PlayerDataSegment, 0, 0x4100);
      pc::CopyOut(tables.data() + 0x4100, program::PlayerDataSegment, player::kStepTableOffset,
                  0x1000);
    }
  };
  EXPECT_EQ(RunProgramWith(directory_, run), 0);
  EXPECT_EQ(program::StartupStatus, 0);

  // InitPlayer's DSP reset, LoadModule's masked timer line, the palette read
  // back through 0x3C7, StartPlayer's divisor, then at Esc StopPlayer's
  // speaker off before the lamp is put out for good.
  const int reset = Find(pc::kDspResetPort, 1);
  int load = reset;
  while ((load = Find(pc::kPicMaskPort, -1, true, load + 1)) >= 0 &&
         !(pc::RecordedPorts()[load].value & 1)) {
  }
  const int palette = Find(pc::kDacReadIndexPort, 1);
  const int start = Find(pc::kTimerModePort, 0x36);
  const int stop = Find(pc::kDspPort, pc::kDspSpeakerOff);
  ASSERT_GE(reset, 0);
  ASSERT_GE(load, 0);
  EXPECT_LT(load, palette);
  EXPECT_LT(palette, start);
  EXPECT_LT(start, stop);
  // Divisor 98 for 12000 Hz at the start; the stop (ShutdownPlayer repeats
  // it) writes 0xFFFF.
  const std::vector<uint8_t> divisors = Writes(pc::kTimer0Port);
  ASSERT_GE(divisors.size(), 4u);
  EXPECT_EQ(divisors[0], 98);
  EXPECT_EQ(divisors[1], 0);
  for (size_t i = 2; i < divisors.size(); ++i) EXPECT_EQ(divisors[i], 0xFF);
  EXPECT_EQ(Writes(pc::kFloppyOutputPort).back(), 0x08);
  EXPECT_GT(Find(pc::kFloppyOutputPort, -1, true, stop), stop);

  EXPECT_FALSE(vector_in_menu == bios_vector);
  EXPECT_TRUE(pc::GetInterruptVector(8) == bios_vector);
  EXPECT_TRUE(lamp_lit_in_menu);  // the third channel's notes reach the lamp
  ASSERT_FALSE(g_soundTicks.empty());
  EXPECT_FALSE(pc::SoundBlasterSpeakerOn());

  // Everything the run took from the heap went back, in one piece again.
  EXPECT_EQ(pc::HeapTotalFree(), heap_at_start);
  EXPECT_EQ(pc::HeapLargestFree(), heap_at_start);
  for (uint16_t count : player::PoolBlockCounts) EXPECT_EQ(count, 0);

  // The tables the menu ran with are those the builders make for 12000 and
  // 8000 Hz once the module is in.
  pc::PowerOn();
  pc::SetCurrentDirectory(directory_);
  ASSERT_EQ(player::InitPlayer(12000, player::kSoundBlaster), 0);
  uint16_t data_segment = 0, header_segment = 0;
  player::GetPlayerSegments(data_segment, header_segment);
  uint8_t name[] = {5, 'm', 'u', 's', 'i', 'c', 0};
  ASSERT_EQ(player::LoadModule(name), 0);
  player::BuildStepTable(player::kStepTableOffset, 12000, 8000);
  player::BuildVolumeTable();
  std::vector<uint8_t> expected(0x4100 + 0x1000);
  pc::CopyOut(expected.data(), data_segment, 0, 0x4100);
  pc::CopyOut(expected.data() + 0x4100, data_segment, player::kStepTableOffset, 0x1000);
  EXPECT_TRUE(tables == expected);
  player::ShutdownPlayer();
}

TEST_F(ModuleRunTest, NoLoadsTheMusicForTheLampButNeverStartsThePlayer) {
  ScriptedRun run{Key(0, 'n', Key(400, 27)), {}};
  run.record_ports = true;
  pc::FarPtr bios_vector{};
  bool vector_kept = true;
  uint32_t heap_at_start = 0;
  run.at_frame = [&](uint64_t frame) {
    if (frame == 1) {
      heap_at_start = pc::HeapTotalFree();
      bios_vector = pc::GetInterruptVector(8);
    }
    vector_kept &= pc::GetInterruptVector(8) == bios_vector;
  };
  EXPECT_EQ(RunProgramWith(directory_, run), 0);
  EXPECT_EQ(program::StartupStatus, 0);
  EXPECT_EQ(app::ChosenOutputDevice, 0);

  EXPECT_TRUE(vector_kept);
  EXPECT_EQ(Find(pc::kTimerModePort, 0x36), -1);
  EXPECT_TRUE(Writes(pc::kTimer0Port).empty());
  EXPECT_EQ(Find(pc::kDspPort, -1), -1);
  EXPECT_TRUE(g_soundTicks.empty());
  // The lamp is still updated once per menu pass; with no mixing it stays dark.
  const std::vector<uint8_t> lamp = Writes(pc::kFloppyOutputPort);
  EXPECT_GE(lamp.size(), 100u);
  for (uint8_t value : lamp) ASSERT_EQ(value, 0x08);
  EXPECT_EQ(pc::HeapTotalFree(), heap_at_start);
  for (uint16_t count : player::PoolBlockCounts) EXPECT_EQ(count, 0);
}

TEST_F(ModuleRunTest, EarlyStopWhileTheMusicPlaysGivesTheTimerAndTheDspBack) {
  ScriptedRun run{Key(0, 'y'), {}};
  pc::FarPtr bios_vector{};
  size_t sounds_before_stop = 0;
  run.at_frame = [&](uint64_t frame) {
    if (frame == 1) bios_vector = pc::GetInterruptVector(8);
    if (frame == 350) {
      sounds_before_stop = g_soundTicks.size();
      throw pc::ProgramStop{3, "stopped by the host"};
    }
  };
  EXPECT_THROW(RunProgramWith(directory_, run), pc::ProgramStop);
  pc::SetHostHooks({});
  EXPECT_GT(sounds_before_stop, 0u);

  EXPECT_TRUE(pc::GetInterruptVector(8) == bios_vector);
  EXPECT_EQ(pc::Timer0Divisor(), 0xFFFF);
  EXPECT_FALSE(pc::SoundBlasterSpeakerOn());
  EXPECT_EQ(pc::FloppyOutputRegister(), 0x08);
  // A second later the DSP has had no more bytes, and the BIOS handler is
  // counting the time of day again.
  const size_t sounds_at_stop = g_soundTicks.size();
  const uint16_t day_ticks = pc::PeekWord(0x40, 0x6C);
  pc::AdvanceTo(pc::Now() + pc::kTimerInputHz);
  EXPECT_EQ(g_soundTicks.size(), sounds_at_stop);
  EXPECT_GE(uint16_t(pc::PeekWord(0x40, 0x6C) - day_ticks), 18);
}

}  // namespace
