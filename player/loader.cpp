// The module loader: a four-channel module of 31 or 15 samples from a file
// into pool-2 blocks (header buffer, one pattern block, one block per sample)
// and the order and sample tables of PlayerData.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/interrupts.h"
#include "platform/machine.h"
#include "platform/ports.h"
#include "player/player_internal.h"

namespace player {

namespace {

// The name of the module file being loaded, for a runtime error report.
std::string LoadingFileName;

// A move of the file position that fails stops the program with a read error
// on the module file, as the runtime stops on any other file error.
void SeekModule(uint32_t offset) {
  if (!pc::DosSeek(State.fileHandle, offset)) pc::RunError(100, LoadingFileName);
}

void WriteSampleEntry(int k, uint16_t segment, uint8_t volume, uint16_t loopStart, uint16_t end,
                      uint16_t length) {
  SetDataWord(uint16_t(kSampleSegmentsOffset + 2 * k), segment);
  SetDataByte(uint16_t(kSampleVolumesOffset + 2 * k), volume);
  SetDataWord(uint16_t(kSampleLoopStartsOffset + 2 * k), loopStart);
  SetDataWord(uint16_t(kSampleEndsOffset + 2 * k), end);
  State.sampleLengths[k] = length;
}

// No data, volume 0, no loop, end 0.
void WriteEmptyEntry(int k) { WriteSampleEntry(k, 0, 0, kNoLoop, 0, 0); }

// The steps between opening and closing the file; returns the status.
PlayerStatus LoadOpenFile() {
  PlayerStatus status = ReadBlock(0, kModuleHeaderBytes, State.headerSegment);
  if (status != 0) return status;
  uint8_t header[kModuleHeaderBytes];
  pc::CopyOut(header, State.headerSegment, 0, kModuleHeaderBytes);

  // Whatever the module's header claims, the tag test picks the layout.
  const ModuleShape shape = ShapeOf(header);
  const ModuleLayout& layout = *shape.layout;
  State.sampleCount = layout.sampleCount;

  // Orders. A song length above 128 plays as 128: play stays in the table.
  State.songLength = shape.songLength > kOrderEntries ? kOrderEntries : shape.songLength;
  std::memcpy(DataBytes(kOrderTableOffset), header + layout.OrderTableOffset(), kOrderEntries);
  State.orderPatternCount = shape.storedPatterns;
  State.loadedPatternCount = shape.playedPatterns;
  const uint32_t sampleDataStart = shape.sampleDataStart;
  // Beyond the player's limits: refused as a module there is no room for.
  if (FitOf(shape) != ModuleFit::Fits) return 2;

  // Patterns: only those the song's positions play.
  uint16_t patternSegment = 0xFFFF;
  status = ReadBlock(layout.patternDataOffset, uint16_t(State.loadedPatternCount * kPatternBytes),
                     patternSegment);
  if (status != 0) return status;
  State.patternSegment = patternSegment;
  State.patternBlockBytes = uint32_t(State.loadedPatternCount) * kPatternBytes;

  // Samples, one block each, read on from the start of the sample data.
  State.sampleFilePosition = uint16_t(sampleDataStart);
  uint32_t filePosition = sampleDataStart;
  WriteEmptyEntry(0);
  for (int k = 1; k <= State.sampleCount; ++k) {
    const SampleHeader sample = ReadSampleHeader(header, k);
    const uint32_t bytes = sample.lengthBytes;
    if (bytes == 0) {
      WriteEmptyEntry(k);
      continue;
    }
    // A sample of volume 0 is loaded like any other (module_format.h).
    // A sample longer than 65535 bytes keeps its first 65535.
    uint16_t kept = uint16_t(bytes > kLongestSample ? kLongestSample : bytes);
    uint16_t segment = 0xFFFF;
    status = ReadBlock(State.sampleFilePosition, kept, segment);
    if (status != 0) return status;
    State.sampleFilePosition = 0xFFFF;
    filePosition += bytes;
    if (bytes > kept) SeekModule(filePosition);

    uint16_t repeatOffset = uint16_t(sample.repeatOffsetBytes);
    uint16_t loopStart = kNoLoop, end = uint16_t(kept - 1);
    // The repeat length alone never makes a sample loop.
    if (repeatOffset != 0) {
      loopStart = repeatOffset;
      end = uint16_t(repeatOffset + sample.repeatLengthBytes);
    }
    WriteSampleEntry(k, segment, sample.volume, loopStart, end, kept);
  }
  for (int k = State.sampleCount + 1; k < kSampleEntries; ++k) WriteEmptyEntry(k);
  return 0;
}

}  // namespace

void ForgetModuleBlocks() {
  State.patternBlockBytes = 0;
  for (uint16_t& length : State.sampleLengths) length = 0;
}

PlayerStatus ReadBlock(uint16_t fileOffset, uint16_t size, uint16_t& segment) {
  if (fileOffset != 0xFFFF) SeekModule(fileOffset);
  if (segment == 0xFFFF) segment = PoolAlloc(2, size);
  if (segment == 0) return 2;
  uint16_t got = 0;
  if (!pc::DosRead(State.fileHandle, segment, 0, size, &got)) return 3;
  // A file that ends early: the missing bytes read as 0.
  if (got < size) pc::FillBytes(segment, got, 0, size - got);
  return 0;
}

PlayerStatus LoadModule(uint8_t* name) {
  // Nothing to load into: interrupts, name, pools and mask stay as they are.
  if (!(State.playerFlags & kSetUp)) return 5;
  pc::DisableInterrupts();
  pc::OutPort(pc::kPicMaskPort, uint8_t(State.irqMask | 1));  // the timer line masked
  ResetSong();
  uint8_t nameLength = name[0];
  name[nameLength + 1] = 0;
  std::string fileName(reinterpret_cast<const char*>(name + 1), nameLength);
  LoadingFileName = fileName;

  PlayerStatus status = 0;
  // A repeated load starts from the ModuleHeader buffer alone: the previous
  // module's blocks (or the emptied pool of a failed load) make way first.
  if (PoolBlockCounts[1] != 1) {
    ForgetModuleBlocks();
    PoolFreeAll(2);
    State.headerSegment = PoolAlloc(2, kModuleHeaderBytes);
    if (State.headerSegment == 0) status = 2;
  }
  bool opened = false;
  if (status == 0) {
    uint16_t handle = 0;
    opened = pc::DosOpen(fileName, &handle);
    if (!opened) {
      status = 1;
    } else {
      State.fileHandle = handle;
      status = LoadOpenFile();
    }
  }
  if (opened) pc::DosClose(State.fileHandle);
  if (status != 0) {
    ForgetModuleBlocks();
    PoolFreeAll(2);
  } else {
    // The song position names the new module's first pattern, also for a
    // module loaded while the player runs.
    ResetSong();
  }
  pc::OutPort(pc::kPicMaskPort, State.irqMask);
  pc::EnableInterrupts();
  return status;
}

PlayerStatus LoadModuleByName(const std::string& name) {
  std::vector<uint8_t> buffer(name.size() + 2, 0);
  buffer[0] = uint8_t(name.size());
  std::copy(name.begin(), name.end(), buffer.begin() + 1);
  return LoadModule(buffer.data());
}

}  // namespace player
