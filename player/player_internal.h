// The player's internal interface: the PlayerData block (one 0x5500-byte
// block of the emulated heap, every item at a fixed offset), the 34-byte
// ChannelState records inside it, the host-side channel values
// (MixerChannel), the player's state words (PlayerState), and the routines
// the player's files call in one another.
//
// Where each channel's state lives, and why:
//
//   Field              Lives in                  Why there
//   positionFraction   ChannelState +0           the emulated record: the mixer reads it with
//   position           ChannelState +2             position as one 16.16 little-endian word
//   sampleSegment      ChannelState +4           the record's copy of the playing sample's
//                                                  segment (the mixer reads MixerChannel
//                                                  sampleBytes, made from the same segment)
//   loopStart          ChannelState +6           read by the mixer only at a sample's end
//   volumeMailbox      ChannelState +8           read and cleared by the drive light through
//   noteIndex          ChannelState +9             the PlayerData segment (offsets in player.h)
//   periodX4           ChannelState +10          rows and per-tick routines
//   tickEffect         ChannelState +12          which per-tick routine runs
//   effectMemory       ChannelState +14          slide value or vibrato position
//   enabled            MixerChannel              the values the mixer carries on the host,
//   step               MixerChannel                read on every output sample; the step is
//   volume             MixerChannel                one 16.16 word (integer part at most 255)
//   endOffset          MixerChannel
//   volumeRow          MixerChannel              made when volume changes: the mixer indexes
//                                                  the VolumeTable row without arithmetic
//   sampleBytes        MixerChannel              made when a note starts: the sample's bytes
//   sampleLength       MixerChannel                and how many were loaded (a fetch at or past
//                                                  that count reads 0)
//   fetchEnd           MixerChannel              made with endOffset and sampleLength: below
//                                                  it a position needs neither test
//   effectParameter    MixerChannel              the row's parameter for the per-tick routine
//
// Beside the channels: TickIncrement (the mixer's tick step), State (the
// player's state words and the host-side values of the whole player) and
// DataBlock (PlayerData as host bytes, reached only through the accessors
// below).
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
// kChannelStateOffset (0x4100, 4 records of kChannelStateBytes) is in player.h.
inline constexpr uint16_t kOrderTableOffset = 0x4200;        // 128 pattern numbers
inline constexpr uint16_t kSampleSegmentsOffset = 0x4280;    // word per sample
inline constexpr uint16_t kSampleVolumesOffset = 0x4300;     // byte per sample, stride 2
inline constexpr uint16_t kSampleLoopStartsOffset = 0x4380;  // 0xFFFF: no loop
inline constexpr uint16_t kSampleEndsOffset = 0x4400;
inline constexpr uint16_t kTickRateTableOffset = 0x4480;  // 16 words
// kStepTableOffset (0x44A0, 1024 StepEntry records of 4 bytes) is in player.h.
inline constexpr uint16_t kStepEntries = 1024;
inline constexpr uint16_t kStepEntryBytes = 4;
inline constexpr uint16_t kNotePointerTableOffset = 0x54A0;  // 40 words
inline constexpr uint16_t kNotePointers = kPeriodTableEntries;

inline constexpr int kChannels = kChannelStates;
inline constexpr int kSampleEntries = 32;
inline constexpr uint16_t kNoLoop = 0xFFFF;

// The items follow one another in this order without overlapping, and the
// last ends inside the block.
static_assert(kVolumeTableOffset + kVolumeRows * 256 <= kChannelStateOffset);
static_assert(kChannelStateOffset + kChannels * kChannelStateBytes <= kOrderTableOffset);
static_assert(kOrderTableOffset + kOrderEntries <= kSampleSegmentsOffset);
static_assert(kSampleSegmentsOffset + 2 * kSampleEntries <= kSampleVolumesOffset);
static_assert(kSampleVolumesOffset + 2 * kSampleEntries <= kSampleLoopStartsOffset);
static_assert(kSampleLoopStartsOffset + 2 * kSampleEntries <= kSampleEndsOffset);
static_assert(kSampleEndsOffset + 2 * kSampleEntries <= kTickRateTableOffset);
static_assert(kTickRateTableOffset + 2 * kTempoEntries <= kStepTableOffset);
static_assert(kStepTableOffset + kStepEntries * kStepEntryBytes <= kNotePointerTableOffset);
static_assert(kNotePointerTableOffset + 2 * kNotePointers <= kPlayerDataBytes);

// One VolumeTable row per volume 0..64; one entry of each sample table per
// sample number 1..31 (entry 0 unused); one ChannelState per module channel.
static_assert(kVolumeRows == kLoudestVolume + 1);
static_assert(kSampleEntries == kMostSamples + 1);
static_assert(kChannels == kModuleChannels);

// A StepEntry: the step's fraction (word), its integer part (byte), and the
// note index of the period (byte).
inline constexpr uint16_t kStepEntryFraction = 0;
inline constexpr uint16_t kStepEntryInteger = 2;
inline constexpr uint16_t kStepEntryNote = 3;
static_assert(kStepEntryInteger == kStepEntryFraction + 2 &&
              kStepEntryNote == kStepEntryInteger + 1);
static_assert(kStepEntryNote < kStepEntryBytes);
// A StepEntry for every period a cell can hold (10 bits).
static_assert(kStepEntries == 1024);
// The note byte of a StepEntry (at most kNotes) indexes the NotePointerTable,
// and every NotePointerTable entry names the StepEntry of a PeriodTable
// period, inside the table.
static_assert(kNotes < kNotePointers);
constexpr bool PeriodsHaveStepEntries() {
  for (uint16_t period : PeriodTable)
    if (period >= kStepEntries) return false;
  return true;
}
static_assert(PeriodsHaveStepEntries());

// ChannelState fields, offsets inside one record (kVolumeMailbox and
// kNoteIndex, which the drive light reads, are in player.h).
inline constexpr uint16_t kPositionFraction = 0;  // 16-bit
inline constexpr uint16_t kPosition = 2;          // 16-bit
inline constexpr uint16_t kSampleSegment = 4;     // 16-bit
inline constexpr uint16_t kLoopStart = 6;         // 16-bit, 0xFFFF: no loop
inline constexpr uint16_t kPeriodX4 = 10;         // 16-bit
inline constexpr uint16_t kTickEffect = 12;       // 16-bit
inline constexpr uint16_t kEffectMemory = 14;     // 16-bit
// The mixer reads position:positionFraction as one little-endian 16.16 word.
static_assert(kPosition == kPositionFraction + 2);
static_assert(kSampleSegment >= kPosition + 2 && kLoopStart >= kSampleSegment + 2);
static_assert(kVolumeMailbox >= kLoopStart + 2 && kNoteIndex == kVolumeMailbox + 1);
static_assert(kPeriodX4 >= kNoteIndex + 1 && kTickEffect >= kPeriodX4 + 2);
static_assert(kEffectMemory >= kTickEffect + 2 && kEffectMemory + 2 <= kChannelStateBytes);

// Which per-tick routine runs on a channel between rows, as the 16-bit value
// kept in its record's tickEffect field.
enum TickEffect : uint16_t { None, Arpeggio, SlideUp, SlideDown, TonePortamento, Vibrato };

// A channel's host-side values (see the map above).
struct MixerChannel {
  uint32_t step = 0;  // 16.16: the StepEntry's integer byte and fraction word
  bool enabled = false;
  uint8_t volume = 0;
  // The end offset is a 16-bit word of the player's, held in 32 bits so that
  // the mixer compares a position with it as it stands. Set with
  // sampleLength through SetMixerBounds, which keeps fetchEnd.
  uint32_t endOffset = 0;
  const int8_t* volumeRow = nullptr;  // VolumeTable row of volume (above 64: row 64)
  const uint8_t* sampleBytes = nullptr;
  uint32_t sampleLength = 0;
  // The lesser of sampleLength and endOffset: a position below it passes
  // both of the mixer's tests at once.
  uint32_t fetchEnd = 0;
  uint8_t effectParameter = 0;
};

enum class OutputKind : uint8_t { SoundBlaster, Speaker, Dac8, Dac10 };

// The player's state words, the fields of the emulated player first, then
// the host-side values of the whole player.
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

  // Host-side: the segment the handler's entry lies in and the output kind
  // it serves; the bytes of the pattern block that hold loaded patterns
  // (rows are read only from there; 0 while no module is loaded); how many
  // bytes of each sample were loaded.
  uint16_t handlerSegment = 0;
  OutputKind outputKind = OutputKind::SoundBlaster;
  uint32_t patternBlockBytes = 0;
  uint16_t sampleLengths[kSampleEntries] = {};
};

// The timer's interrupt vector, which the running player's handler takes.
inline constexpr uint8_t kTimerVector = 8;

inline constexpr uint8_t kSetUp = 1;
inline constexpr uint8_t kRunning = 2;

extern PlayerState State;
extern MixerChannel Mixer[kChannels];
extern uint16_t TickIncrement;
// PlayerData as host bytes: the block at dataSegment:0, or a zeroed stand-in
// while none is allocated, so no routine ever works through a null block.
extern uint8_t* DataBlock;

// Constant tables the player carries (PeriodTable and TempoTable are in
// module_format.h).
extern const uint8_t VibratoTable[32];
extern const uint8_t ArpeggioSelector[5];  // 0 high nibble, 1 low nibble, 2 nothing

// PlayerData access: the one way the player reads and writes its block.
inline uint8_t* DataBytes(uint16_t offset) { return DataBlock + offset; }
inline uint8_t DataByte(uint16_t offset) { return DataBlock[offset]; }
inline void SetDataByte(uint16_t offset, uint8_t value) { DataBlock[offset] = value; }
inline uint16_t DataWord(uint16_t offset) {
  uint16_t value;
  std::memcpy(&value, DataBlock + offset, 2);
  return value;
}
inline void SetDataWord(uint16_t offset, uint16_t value) {
  std::memcpy(DataBlock + offset, &value, 2);
}
inline uint8_t* ChannelRecord(int channel) { return DataBytes(ChannelStateField(channel, 0)); }
inline uint16_t ChannelWord(int channel, uint16_t field) {
  return DataWord(ChannelStateField(channel, field));
}
inline void SetChannelWord(int channel, uint16_t field, uint16_t value) {
  SetDataWord(ChannelStateField(channel, field), value);
}
inline uint8_t ChannelByte(int channel, uint16_t field) {
  return DataByte(ChannelStateField(channel, field));
}
inline void SetChannelByte(int channel, uint16_t field, uint8_t value) {
  SetDataByte(ChannelStateField(channel, field), value);
}
// position:positionFraction of a record as one 16.16 word.
inline uint32_t RecordFixedPosition(const uint8_t* record) {
  uint32_t fixed;
  std::memcpy(&fixed, record + kPositionFraction, 4);
  return fixed;
}
inline void SetRecordFixedPosition(uint8_t* record, uint32_t fixed) {
  std::memcpy(record + kPositionFraction, &fixed, 4);
}
inline uint16_t RecordLoopStart(const uint8_t* record) {
  uint16_t loopStart;
  std::memcpy(&loopStart, record + kLoopStart, 2);
  return loopStart;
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
  channel.volumeRow = reinterpret_cast<const int8_t*>(
      DataBytes(uint16_t(kVolumeTableOffset + (volume > 64 ? 64 : volume) * 256)));
}
// Sets a channel's end offset and how many of its sample's bytes were loaded.
inline void SetMixerBounds(MixerChannel& channel, uint16_t endOffset, uint32_t sampleLength) {
  channel.endOffset = endOffset;
  channel.sampleLength = sampleLength;
  channel.fetchEnd = sampleLength < endOffset ? sampleLength : endOffset;
}
// Sets a channel's step from the StepEntry at a PlayerData offset.
inline void SetMixerStep(MixerChannel& channel, uint16_t entryOffset) {
  channel.step = uint32_t(DataByte(uint16_t(entryOffset + kStepEntryInteger))) << 16 |
                 DataWord(uint16_t(entryOffset + kStepEntryFraction));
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
// error). Bytes past the end of the file read as 0. A move of the file
// position that fails stops the program with runtime error 100.
PlayerStatus ReadBlock(uint16_t fileOffset, uint16_t size, uint16_t& segment);
// Forgets the loaded patterns and sample bytes, so nothing reads freed blocks.
void ForgetModuleBlocks();

// The interrupt handler (mixer.cpp): the routine for each output kind.
pc::NativeRoutine HandlerFor(OutputKind kind);
void MixOneSample();  // the mixer and the tick, without head and tail

}  // namespace player
