// The module player's calls as the program driver and the tools use them.
// Status bytes (PlayerStatus): 0 success; from InitPlayer 1 = no memory; from
// LoadModule 1 = the file did not open, 2 = no memory for the pattern block
// or a sample (or a module beyond the player's limits), 3 = read error,
// 5 = the player is not set up. player/load_failure.h puts them in words.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace player {

using PlayerStatus = uint8_t;

// Exactly 0x22C is the Sound Blaster at 0x220; 0..0xFF the PC speaker;
// 0x100..0x7FFF an 8-bit DAC at that port; top bit set a 10-bit DAC on the
// parallel port (value AND 0x3FF).
using OutputDevice = uint16_t;
inline constexpr OutputDevice kSoundBlaster = 0x22C;

inline constexpr uint16_t kStepTableOffset = 0x44A0;  // inside PlayerData

// The four ChannelState records inside PlayerData, and the two bytes of each
// that the drive light reads (and clears) through the PlayerData segment.
inline constexpr uint16_t kChannelStateOffset = 0x4100;
inline constexpr uint16_t kChannelStateBytes = 34;
inline constexpr uint16_t kVolumeMailbox = 8;  // 8-bit: the volume last posted, 0 = none
inline constexpr uint16_t kNoteIndex = 9;      // 8-bit: the PeriodTable index of the last note
// The PlayerData offset of a field of channel 0..3's record.
constexpr uint16_t ChannelStateField(int channel, uint16_t field) {
  return uint16_t(kChannelStateOffset + kChannelStateBytes * channel + field);
}

// Memory pools (numbered 1 to 3).
extern uint16_t PoolBlockCounts[3];
uint16_t PoolAlloc(uint16_t pool, uint16_t size);  // segment, 0 = none
void PoolFreeAll(uint16_t pool);

PlayerStatus InitPlayer(uint16_t rate, OutputDevice device);
void StartPlayer();
void StopPlayer();
void ShutdownPlayer();
void GetPlayerSegments(uint16_t& dataSeg, uint16_t& headerSeg);

// `name` is a length-prefixed string (a length byte, then the characters)
// with one byte of room after the name, where the call writes a zero byte.
// A move of the file position that fails is no status: it stops the program
// with runtime error 100 (pc::RuntimeError), as any other file error does.
PlayerStatus LoadModule(uint8_t* name);
// LoadModule with the name as text (at most 255 characters).
PlayerStatus LoadModuleByName(const std::string& name);

void BuildStepTable(uint16_t tableOffset, uint16_t rate, uint16_t baseRate);
void BuildVolumeTable();

// Runs the player's interrupt handler `count` times back to back, as that
// many timer interrupts would, without moving the machine's clock: for tools
// that want only the sound. Does nothing unless the player runs and the timer
// vector points at its handler.
void RunPlayerInterrupts(uint64_t count);

// The same runs without the port bus: stores in values[i] what the i-th run
// would send its device (the Sound Blaster's and 8-bit DAC's data byte, the
// speaker's count, the 10-bit DAC's value), the music going on exactly as
// through the handler. Does nothing unless the player runs.
void RenderDeviceValues(uint16_t* values, uint64_t count);
// The same as data bytes, for the devices that are sent bytes (the Sound
// Blaster and the 8-bit DAC): bytes[i] is values[i] of RenderDeviceValues.
// Returns false, writing nothing, for the speaker and the 10-bit DAC.
bool RenderDeviceBytes(uint8_t* bytes, uint64_t count);

// The base rate the program builds its StepTable with.
inline constexpr uint16_t kStepBaseRate = 8000;

// The program's start-up steps for playing a module, for the tools, test
// fixtures and benchmarks, on a machine just powered on: the current
// directory set to the module's folder, InitPlayer, LoadModule with the
// file's name and, when it loaded, the two table builders. StartPlayer is
// left to the caller. On failure *failedCall (when given) names the call that
// failed ("InitPlayer" or "LoadModule"), and the player stays as it left it.
PlayerStatus LoadForPlayback(const std::filesystem::path& module, uint16_t rate,
                             OutputDevice device, const char** failedCall = nullptr);

}  // namespace player
