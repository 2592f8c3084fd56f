// Tiny modules built in code, and a fixture that powers the emulated PC on
// with a temporary directory as its current directory.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace player_test {

// One cell: period, sample number, effect, parameter.
struct Cell {
  uint16_t period = 0;
  uint8_t sample = 0;
  uint8_t effect = 0;
  uint8_t parameter = 0;
};

struct Pattern {
  std::array<uint8_t, 1024> bytes{};
  void Set(int row, int channel, Cell cell);
};

struct Sample {
  std::vector<uint8_t> data;  // its length must be even for a true header
  uint8_t volume = 64;
  uint16_t repeatOffsetWords = 0;
  uint16_t repeatLengthWords = 1;
  uint16_t lengthWords = 0xFFFF;  // 0xFFFF: data.size() / 2
};

struct Module {
  bool thirtyOne = true;
  std::array<uint8_t, 4> tag{'M', '.', 'K', '.'};
  uint8_t songLength = 1;
  std::array<uint8_t, 128> orders{};
  std::vector<Pattern> patterns{Pattern{}};  // stored patterns
  std::vector<Sample> samples;               // samples 1..n, the rest empty
  std::vector<uint8_t> Bytes() const;
};

// The offset of the first sample's data in a module's file.
size_t SampleDataOffset(const Module& module);

class PlayerTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::filesystem::path Write(const std::string& name, const std::vector<uint8_t>& bytes);
  // InitPlayer, LoadModule by name and the two table builders; the status.
  uint8_t InitAndLoad(const std::string& name, uint16_t device = 0x22C);
  uint8_t Load(const std::string& name);
  uint8_t LoadBytes(const std::vector<uint8_t>& bytes, uint16_t device = 0x22C);

  std::filesystem::path directory_;
};

}  // namespace player_test
