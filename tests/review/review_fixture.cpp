/*
 * Sets up each review test on a freshly powered-on emulated PC, working in its own temporary
 * directory, with a known title picture and palette already in place. SetUp must run before
 * WriteReview and ReadFile, since both build their paths from directory_. RunViewer points the
 * file-scope current_run at the caller's ViewerRun and installs OnRetrace as the retrace hook.
 * From there OnRetrace types the run's keys at fixed frame spacings, then an Esc, and throws
 * ProgramStop once the frame limit passes. TearDown clears the hooks and deletes the directory.
 */
#include "tests/review/review_fixture.h"

#include <unistd.h>

#include <fstream>
#include <sstream>

#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/memory.h"
#include "platform/video.h"
#include "program/screen.h"
#include "program/state.h"
#include "review/art.h"
#include "review/review.h"

namespace reviewtest {

namespace {

// Set only while RunViewer is inside ShowReview; OnRetrace dereferences it without a check, so the
// hook must never fire outside that window.
ViewerRun* current_run = nullptr;
uint64_t run_start_frame = 0;

void OnRetrace(uint64_t frame) {
  ViewerRun& run = *current_run;
  // Frames counted from the start of RunViewer, so the timing does not depend on how many frames
  // earlier tests or SetUp used.
  const uint64_t since = frame - run_start_frame;
  if (run.every_frame) run.every_frame(since);
  // With spacing 200 and two keys: frame 200 gives index 0 (first key), 400 index 1, and 600 index
  // 2, which equals keys.size() and types Esc. Observe sees 0, 1, 2 before each key, and later
  // multiples do nothing.
  if (since > 0 && since % run.spacing == 0) {
    const uint64_t index = since / run.spacing - 1;
    if (index <= run.keys.size()) {
      if (run.observe) run.observe(int(index));
      if (index < run.keys.size()) {
        pc::TypeKey(run.keys[index].first, run.keys[index].second);
      } else {
        pc::TypeKey(27, 1);
      }
    }
  }
  // Ends a viewer that ignores the final Esc, rather than letting the test spin forever.
  if (since > run.limit) throw pc::ProgramStop{3, "the viewer did not leave"};
}

}  // namespace

void ReviewFixture::SetUp() {
  pc::PowerOn();
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  // Parameterised test names contain '/', which is replaced so the name stays a single path
  // component.
  std::string name = std::string(info->test_suite_name()) + "-" + info->name();
  for (char& c : name)
    if (c == '/') c = '_';
  // The process id keeps concurrent runs of the suite from sharing a directory.
  directory_ = std::filesystem::temp_directory_path() /
               ("quillrow-review-" + std::to_string(getpid()) + "-" + name);
  // Clears leftovers from an earlier run with the same pid and name before the test writes files.
  std::filesystem::remove_all(directory_);
  std::filesystem::create_directories(directory_);
  pc::SetCurrentDirectory(directory_);
  pc::SetVideoMode(0x13);

  // A title picture and a palette to go back to.
  ASSERT_TRUE(pc::HeapAllocate(64000, &program::OffscreenPicture));
  std::vector<uint8_t> picture(64000);
  for (int row = 0; row < 200; ++row)
    for (int column = 0; column < 320; ++column)
      picture[size_t(row * 320 + column)] = PicturePixel(row, column);
  pc::CopyIn(program::OffscreenPicture.segment, program::OffscreenPicture.offset, picture.data(),
             picture.size());
  // Entries 1 to 250 get red = entry % 64, green = 63 - red and blue = 40; entry 70, for example,
  // becomes 6, 57, 40. Entry 0 and entries 251 to 255 are left untouched. Target, current and DAC
  // are all set alike.
  for (int entry = 1; entry <= 250; ++entry) {
    const uint8_t level = uint8_t(entry % 64);
    program::TargetPalette.red[entry] = program::CurrentPalette.red[entry] = level;
    program::TargetPalette.green[entry] = program::CurrentPalette.green[entry] =
        uint8_t(63 - level);
    program::TargetPalette.blue[entry] = program::CurrentPalette.blue[entry] = 40;
    program::WriteDacEntry(uint8_t(entry), level, uint8_t(63 - level), 40);
  }
}

void ReviewFixture::TearDown() {
  pc::SetHostHooks({});
  std::error_code error;
  // Owner permissions are restored before removal so a test that narrowed them cannot block
  // cleanup; the error_code overloads keep failures from throwing out of TearDown.
  std::filesystem::permissions(directory_, std::filesystem::perms::owner_all, error);
  std::filesystem::remove_all(directory_, error);
}

void ReviewFixture::WriteReview(const std::string& name, const std::string& plain) {
  std::string scrambled = plain;
  // XOR with the key is its own inverse, so the viewer descrambles by applying the same step.
  for (char& c : scrambled) c = char(uint8_t(c) ^ review::kScrambleKey);
  std::ofstream out(directory_ / name, std::ios::binary);
  out << scrambled;
}

std::string ReviewFixture::ReadFile(const std::string& name) {
  std::ifstream in(directory_ / name, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Yields colours 100 to 189, away from black, so any pixel the viewer fails to restore shows.
uint8_t PicturePixel(int row, int column) { return uint8_t((row * 7 + column) % 90 + 100); }

uint8_t ScreenPixel(int row, int column) {
  return pc::PeekByte(pc::kVideoSegment, uint16_t(row * 320 + column));
}

std::vector<uint8_t> PanelOnScreen() {
  review::BuildReviewPictures();
  std::vector<uint8_t> screen(64000, 0);
  // k from 0 to 15998 fills offsets 48001 to 63999, which is 15999 bytes. Offset 48000 (row 150,
  // column 0) is never written, hence the next line.
  for (int k = 0; k <= 15998; ++k) screen[size_t(48001 + k)] = review::RatingPanel[k];
  screen[150 * 320] = screen[150 * 320 + 1];
  // Row 199 repeats row 150 as the bottom edge of the frame.
  for (int x = 0; x < 320; ++x) screen[size_t(199 * 320 + x)] = screen[size_t(150 * 320 + x)];
  return screen;
}

void RunViewer(int16_t entry, ViewerRun& run) {
  current_run = &run;
  run_start_frame = pc::CurrentFrame();
  pc::HostHooks hooks;
  hooks.on_retrace = OnRetrace;
  pc::SetHostHooks(hooks);
  review::ShowReview(entry);
  // Skipped if ShowReview throws, for example ProgramStop; TearDown clears the hooks in that case
  // too.
  pc::SetHostHooks({});
  current_run = nullptr;
}

}  // namespace reviewtest
