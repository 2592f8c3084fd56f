// The emulated PC powered on over a fresh temporary directory, in mode 13h,
// with the title picture and palette the viewer goes back to, and review
// files written in code.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace reviewtest {

class ReviewFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes `plain` scrambled with the key under `name` ("REV1".."REVA").
  void WriteReview(const std::string& name, const std::string& plain);
  std::string ReadFile(const std::string& name);

  std::filesystem::path directory_;
};

// The title picture's pixel, as the fixture fills OffscreenPicture.
uint8_t PicturePixel(int row, int column);

uint8_t ScreenPixel(int row, int column);

// The whole screen as the panel's run from offset 48001 and the closing of
// the frame (row 150's first pixel from its second, row 199 a copy of row
// 150) leave it, on black.
std::vector<uint8_t> PanelOnScreen();

// Runs ShowReview(entry) while typing keys: key k of `keys` (character, scan
// code) arrives at the k-th `spacing` frames after the start, and `observe` is
// called as each of those retraces begins, before its key is typed; a last
// Esc follows the keys. Stops the test's run with a failure after `limit`
// frames.
struct ViewerRun {
  std::vector<std::pair<uint8_t, uint8_t>> keys;
  uint64_t spacing = 200;
  std::function<void(int key_index)> observe;  // key_index = keys typed so far
  std::function<void(uint64_t frame)> every_frame;
  uint64_t limit = 20000;
};
void RunViewer(int16_t entry, ViewerRun& run);

}  // namespace reviewtest
