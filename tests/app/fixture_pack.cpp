/*
 * Builds the test pack on disk: WritePack writes a 250-entry text palette, a 320×200
 * one-byte-per-pixel picture drawn by PicturePixel, and ten scrambled review files. TinyModule
 * returns a module image in memory, and the remaining helpers read, write and scramble bytes or
 * give a test an empty folder.
 */
#include "tests/app/fixture_pack.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "review/review.h"

namespace fixture {

// The tests run in order, so the selector wins where it overlaps the label band: (5, 160) gives
// 200 + 5 = 205, and so does (5, 172).
uint8_t PicturePixel(int row, int column) {
  if (row == 0 && column < 24) return uint8_t(1 + column);
  if (row % 20 >= 1 && row % 20 <= 17 && row < 20 && column >= 151 && column <= 174)
    return uint8_t(200 + row % 10);
  // The label band: its left-most column in the entry's colour, the rest varied.
  if (row % 20 <= 18 && column >= 171)
    return column == 171 ? uint8_t(100 + row / 20 + 1) : uint8_t(60 + column % 20);
  return uint8_t((row + column) % 40 + 30);
}

std::string TinyModule() {
  // 1084 header bytes come first, then one 1024-byte pattern (64 rows × 4 channels × 4 bytes),
  // then the 64 sample bytes.
  std::string module(1084, '\0');
  char* sample1 = &module[20];  // 30-byte headers after the 20-byte title
  sample1[23] = 32;             // length in words, big-endian
  sample1[25] = 64;             // volume
  sample1[29] = 32;             // the loop: from word 0, 32 words
  module[950] = 1;              // song length; order 0 plays pattern 0
  module[951] = 127;
  module.replace(1080, 4, "M.K.");
  std::string pattern(1024, '\0');
  for (int row = 0; row < 64; row += 16) {
    // Offset 4 * 2 puts the note in the third channel of the row.
    char* cell = &pattern[16 * row + 4 * 2];
    cell[0] = char(428 >> 8);  // sample high bits 0, period high bits
    cell[1] = char(428 & 0xFF);
    cell[2] = 0x10;  // sample 1, no effect
  }
  // Sample 1's 64 bytes are 32 high then 32 low: one square-wave cycle, matching the 32-word
  // length and loop.
  std::string data = std::string(32, char(0x40)) + std::string(32, char(0xC0));
  return module + pattern + data;
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

// XOR with a fixed key, so scrambling twice gives the text back.
std::string Scramble(std::string text) {
  for (char& c : text) c = char(uint8_t(c) ^ review::kScrambleKey);
  return text;
}

std::filesystem::path TempDirectory(const std::string& name) {
  auto directory = std::filesystem::path(::testing::TempDir()) / name;
  // Clearing first means a rerun does not find a previous run's files.
  std::filesystem::remove_all(directory);
  std::filesystem::create_directories(directory);
  return directory;
}

void WritePack(const std::filesystem::path& directory, int lines) {
  std::filesystem::create_directories(directory);
  std::ostringstream palette;
  for (int entry = 1; entry <= 250; ++entry)
    palette << entry << ' ' << entry % 64 << ' ' << (entry * 3) % 64 << ' ' << (entry * 7) % 64
            << "\r\n";
  WriteFile(directory / "PAL", palette.str());

  std::string picture(64000, '\0');
  for (int row = 0; row < 200; ++row)
    for (int column = 0; column < 320; ++column)
      picture[row * 320 + column] = char(PicturePixel(row, column));
  WriteFile(directory / "intro", picture);

  const char* names[] = {"REV1", "REV2", "REV3", "REV4", "REV5",
                         "REV6", "REV7", "REV8", "REV9", "REVA"};
  for (int n = 1; n <= 10; ++n) {
    std::ostringstream text;
    text << 10 * n << "\r\n20 30\r\n40\r\n" << 10 * n << "\r\n";
    for (int k = 1; k <= lines; ++k) text << "Line " << k << " of review " << n << "\r\n";
    WriteFile(directory / names[n - 1], Scramble(text.str()));
  }
}

}  // namespace fixture
