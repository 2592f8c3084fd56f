// The player's working data: the PlayerData block (one 0x5500-byte block of
// the emulated heap, every item at a fixed offset), the 34-byte ChannelState
// records inside it, the values the mixer carries per channel (MixerChannel),
// and the player's state words (PlayerState). The routines of the other
// player files that work on them are declared here too.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "platform/interrupts.h"
#include "platform/memory.h"
#include "player/module_format.h"
#include "player/player.h"

namespace player {

static_assert(std::endian::native == std::endian::little,
              "PlayerData words are read as little-endian host words");

// PlayerData, offsets from the start of the block.
inline constexpr uint16_t kPlayerDataBytes = 0x5500;
inline constexpr uint16_t kVolumeTableOffset = 0x0000;  // 65 rows of 256 signed bytes
inline constexpr uint16_t kVolumeRows = 65;
inline constexpr uint16_t kChannelStateOffset = 0x4100;  // 4 records of 34 bytes
inline constexpr uint16_t kChannelStateBytes = 34;
inline constexpr uint16_t kOrderTableOffset = 0x4200;        // 128 pattern numbers
inline constexpr uint16_t kSampleSegmentsOffset = 0x4280;    // word per sample
inline constexpr uint16_t kSampleVolumesOffset = 0x4300;     // byte per sample, stride 2
inline constexpr uint16_t kSampleLoopStartsOffset = 0x4380;  // 0xFFFF: no loop
inline constexpr uint16_t kSampleEndsOffset = 0x4400;
inline constexpr uint16_t kTickRateTableOffset = 0x4480;  // 16 words
// kStepTableOffset (0x44A0, 1024 StepEntry records of 4 bytes) is in player.h.
inline constexpr uint16_t kStepEntries = 1024;
inline constexpr uint16_t kNotePointerTableOffset = 0x54A0;  // 40 words

inline constexpr int kChannels = 4;
inline constexpr int kSampleEntries = 32;
inline constexpr uint16_t kNoLoop = 0xFFFF;

// ChannelState fields, offsets inside one record.
inline constexpr uint16_t kPositionFraction = 0;  // 16-bit; with position one 16.16 word
inline constexpr uint16_t kPosition = 2;          // 16-bit
inline constexpr uint16_t kSampleSegment = 4;     // 16-bit
inline constexpr uint16_t kLoopStart = 6;         // 16-bit, 0xFFFF: no loop
inline constexpr uint16_t kVolumeMailbox = 8;     // 8-bit
inline constexpr uint16_t kNoteIndex = 9;         // 8-bit
inline constexpr uint16_t kPeriodX4 = 10;         // 16-bit
inline constexpr uint16_t kTickEffect = 12;       // 16-bit
inline constexpr uint16_t kEffectMemory = 14;     // 16-bit

// Which per-tick routine runs on a channel between rows, as the 16-bit value
// kept in its record's tickEffect field.
enum TickEffect : uint16_t { None, Arpeggio, SlideUp, SlideDown, TonePortamento, Vibrato };

// The per-channel values the mixer carries. stepFraction and stepInteger sit
// like the first three bytes of a StepEntry, so the mixer reads the whole
// 16.16 step with one 32-bit load (the fourth byte stays 0).
struct MixerChannel {
  uint16_t stepFraction = 0;
  uint8_t stepInteger = 0;
  uint8_t stepHigh = 0;  // always 0: the high byte of the 32-bit step
  bool enabled = false;
  uint8_t volume = 0;
  uint16_t endOffset = 0;
  // Carried beside volume and the sample: the VolumeTable row the volume
  // selects (a volume above 64 uses row 64), the playing sample's bytes and
  // how many of them were loaded (a fetch at or past that count reads 0).
  const int8_t* volumeRow = nullptr;
  const uint8_t* sampleBytes = nullptr;
  uint32_t sampleLength = 0;
};

enum class OutputKind : uint8_t { SoundBlaster, Speaker, Dac8, Dac10 };

// The player's state words, in the order they are listed for the player.
struct PlayerState {
  uint16_t headerSegment = 0;
  uint16_t dataSegment = 0;
  uint8_t rowCounter = 0;
  uint8_t orderPosition = 0;
  uint8_t songLength = 0;
  // The two pattern counts are whole numbers up to 256 (an order entry of
  // 255 needs 256 patterns); they do not wrap at 8 bits.
  uint16_t orderPatternCount = 0;
  uint16_t loadedPatternCount = 0;
  uint8_t sampleCount = 0;
  uint16_t lastMix = 0;
  pc::FarPtr savedTimerVector{};
  uint16_t tickAccumulator = 0;
  uint16_t outputDevice = 0;
  uint8_t playerFlags = 0;  // bit 0 set up, bit 1 running
  uint16_t sampleFilePosition = 0;
  uint16_t fileHandle = 0;
  uint8_t irqMask = 0;
  uint8_t tickCounter = 0;
  uint16_t patternStart = 0;
  uint16_t rowPointer = 0;
  uint16_t patternSegment = 0;
  uint16_t timerDivisor = 0;
  uint16_t handlerEntry = 0;
  // Beside the words above: the segment the handler's entry lies in, the
  // output kind the installed handler serves, the loaded pattern bytes, each
  // channel's effect parameter
  // for its per-tick routine, and how many bytes of each sample were loaded.
  uint16_t handlerSegment = 0;
  OutputKind outputKind = OutputKind::SoundBlaster;
  // Bytes of the pattern block that hold loaded patterns: rows are read only
  // from there (0 while no module is loaded).
  uint32_t patternBlockBytes = 0;
  uint8_t effectParameters[kChannels] = {};
  uint16_t sampleLengths[kSampleEntries] = {};
};

inline constexpr uint8_t kSetUp = 1;
inline constexpr uint8_t kRunning = 2;

extern PlayerState State;
extern MixerChannel Mixer[kChannels];
extern uint16_t tickIncrement;
// PlayerData as host bytes: the first byte of the block at dataSegment:0.
extern uint8_t* DataBlock;

// Constant tables the player carries (PeriodTable and TempoTable are in
// module_format.h).
extern const uint8_t VibratoTable[32];
extern const uint8_t ArpeggioSelector[5];  // 0 high nibble, 1 low nibble, 2 nothing

// PlayerData access.
inline uint16_t DataWord(uint16_t offset) {
  uint16_t value;
  std::memcpy(&value, DataBlock + offset, 2);
  return value;
}
inline void SetDataWord(uint16_t offset, uint16_t value) {
  std::memcpy(DataBlock + offset, &value, 2);
}
inline uint8_t* ChannelRecord(int channel) {
  return DataBlock + kChannelStateOffset + kChannelStateBytes * channel;
}
inline uint16_t ChannelWord(int channel, uint16_t field) {
  return DataWord(uint16_t(kChannelStateOffset + kChannelStateBytes * channel + field));
}
inline void SetChannelWord(int channel, uint16_t field, uint16_t value) {
  SetDataWord(uint16_t(kChannelStateOffset + kChannelStateBytes * channel + field), value);
}
inline uint8_t ChannelByte(int channel, uint16_t field) { return ChannelRecord(channel)[field]; }
inline void SetChannelByte(int channel, uint16_t field, uint8_t value) {
  ChannelRecord(channel)[field] = value;
}

// The pools' tables (pools.cpp): each block as the heap returned it and the
// amount asked for it, pool n at index n - 1.
extern pc::FarPtr PoolBlocks[3][36];
extern uint32_t PoolBlockSizes[3][36];

// Points DataBlock at the block of State.dataSegment.
void AttachPlayerData();

// Sets a channel's volume and the VolumeTable row that goes with it.
inline void SetMixerVolume(MixerChannel& channel, uint8_t volume) {
  channel.volume = volume;
  channel.volumeRow = reinterpret_cast<const int8_t*>(DataBlock + kVolumeTableOffset +
                                                      (volume > 64 ? 64 : volume) * 256);
}
// Sets a channel's step from the StepEntry at a PlayerData offset.
inline void SetMixerStep(MixerChannel& channel, uint16_t entryOffset) {
  channel.stepFraction = DataWord(entryOffset);
  channel.stepInteger = DataBlock[entryOffset + 2];
}

// Tables (tables.cpp).
void ComputeRateTables(uint16_t rate);  // TickRateTable and timerDivisor
void FillNotePointerTable();
uint16_t TimerDivisorFor(uint16_t rate);

// Rows and effects (rows.cpp).
void ProcessTick();
void ProcessRow();
void NextOrderPosition(uint8_t rowCounterValue);
void ResetSong();

// The loader (loader.cpp): reads size bytes from the file offset (0xFFFF: from
// where the file stands) into the block at segment (0xFFFF: a new pool-2
// block, whose segment is stored back). Returns 0, 2 (no block) or 3 (read
// error). Bytes past the end of the file read as 0.
PlayerStatus ReadBlock(uint16_t fileOffset, uint16_t size, uint16_t& segment);
// Forgets the loaded patterns and sample bytes, so nothing reads freed blocks.
void ForgetModuleBlocks();

// The interrupt handler (mixer.cpp): the routine for each output kind.
pc::NativeRoutine HandlerFor(OutputKind kind);
void MixOneSample();  // the mixer and the tick, without head and tail

}  // namespace player
