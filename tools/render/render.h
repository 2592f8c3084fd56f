// Rendering a module to what a sound device is sent, and writing that as a
// WAV file by the rules of the program's --wav.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/sound.h"
#include "player/player.h"

namespace render {

struct Device {
  player::OutputDevice word = player::kSoundBlaster;
  enum Dac { None, Dac8, Dac10 } dac = None;
  uint16_t port = 0;
};

// "sb", "speaker", "dac:PORT" (an 8-bit DAC at PORT) or "lpt:PORT" (a 10-bit
// DAC on the parallel port whose data port is PORT); PORT decimal or 0x hex.
bool ParseDevice(const std::string& text, Device* device, std::string* error);

struct Sound {
  pc::SoundKind kind = pc::SoundKind::SoundBlaster;
  uint32_t periodTicks = 0;      // timer ticks between interrupts
  std::vector<uint16_t> values;  // one per interrupt
};

// Either a number of interrupts, or seconds of sound at the interrupt rate.
struct Length {
  uint64_t interrupts = 0;
  double seconds = 60.0;
  bool byInterrupts = false;
};

// Powers the emulated PC on, sets the player up for the device, loads the
// module from its directory, builds the tables, starts the player and runs
// the interrupts. Returns the player's status (0 = played); on failure
// *failedCall names the call that failed.
player::PlayerStatus Render(const std::filesystem::path& module, const Device& device,
                            uint16_t rate, const Length& length, Sound* sound,
                            std::string* failedCall);

// A mono WAV at the interrupt rate: the Sound Blaster's and 8-bit DAC's data
// bytes exactly; the speaker's counts and 10-bit DAC's values as 16-bit
// samples of the sound they make.
bool WriteWav(const std::filesystem::path& path, const Sound& sound, std::string* error);

}  // namespace render
