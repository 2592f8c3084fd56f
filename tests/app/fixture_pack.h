// A small pack made by the tests: a palette, a title picture with a marked
// selector and labels, the ten reviews, and on request a tiny module.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace fixture {

// The fixture picture's pixel at (row, column): row 0 columns 0..23 hold the
// selector background 1..24; the selector at rows 1..17, columns 151..174 is
// colour 200 + (row % 10); a label band row is 100 + entry at column 171 and
// 60 + column % 20 right of it; the rest is
// (row + column) % 40 + 30.
uint8_t PicturePixel(int row, int column);

// Writes PAL, intro and REV1..REVA into `directory` (created). Review n has
// ratings 10n, 20, 30, 40, 10n and `lines` lines "Line k of review n".
void WritePack(const std::filesystem::path& directory, int lines = 20);

// A four-channel module of one pattern: sample 1, a 64-byte square wave at
// volume 64 that loops whole, struck with period 428 on the third channel
// (the one the drive lamp follows) at rows 0, 16, 32 and 48.
std::string TinyModule();

void WriteFile(const std::filesystem::path& path, const std::string& bytes);
std::string ReadFile(const std::filesystem::path& path);
std::string Scramble(std::string text);

// A fresh empty directory under the test temp directory.
std::filesystem::path TempDirectory(const std::string& name);

}  // namespace fixture
