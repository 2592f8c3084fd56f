// Rendering a module to what a sound device is sent, and writing that as a
// WAV file by the rules of the program's --wav.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/sound.h"
#include "player/player.h"

namespace render {

struct Device {
  player::OutputDevice word = player::kSoundBlaster;
  enum Dac { None, Dac8, Dac10 } dac = None;
  uint16_t port = 0;
  pc::SoundKind Kind() const;
  // The Sound Blaster and the 8-bit DAC are sent bytes, the others wider values.
  bool SendsBytes() const;
};

// "sb", "speaker", "dac:PORT" (an 8-bit DAC at PORT) or "lpt:PORT" (a 10-bit
// DAC on the parallel port whose data port is PORT: 0x278, 0x378 or 0x3BC);
// PORT decimal or 0x hex.
bool ParseDevice(const std::string& text, Device* device, std::string* error);

// Either a number of interrupts, or seconds of sound at the interrupt rate.
struct Length {
  uint64_t interrupts = 0;
  double seconds = 60.0;
  bool byInterrupts = false;
};

// How the interrupts are run: the mixer straight into the values (fast), the
// mixer straight into data bytes (a device that is sent bytes; the others as
// Direct), the handler with its port traffic, or the emulated timer and
// interrupt controller calling the handler as in the program. All give the
// same values.
enum class Path { Direct, Bytes, Handler, Machine };

// Receives the values the device is sent, in order, a chunk at a time.
using ValueSink = std::function<void(const uint16_t* values, size_t count)>;
// Receives them as data bytes, on the Bytes path.
using ByteSink = std::function<void(const uint8_t* bytes, size_t count)>;

// Powers the emulated PC on, sets the player up for the device, loads the
// module from its directory, builds the tables, starts the player and runs
// the interrupts, handing their values to `sink`. *periodTicks is the timer
// period of the interrupts (1193181 / rate), known before the first value.
// A stop signal (outputs/stop_signals.h) ends the values early, after a whole
// chunk. Returns the player's status (0 = played); on failure *failedCall names the
// call that failed and nothing reached the sink. On the Bytes path, with a
// device that is sent bytes, `bytes` receives them when given, and `sink`
// otherwise.
player::PlayerStatus Render(const std::filesystem::path& module, const Device& device,
                            uint16_t rate, const Length& length, uint32_t* periodTicks,
                            const std::function<void()>& started, const ValueSink& sink,
                            std::string* failedCall, Path path = Path::Direct,
                            const ByteSink& bytes = nullptr);

// All of a render's values in memory.
struct Sound {
  pc::SoundKind kind = pc::SoundKind::SoundBlaster;
  uint32_t periodTicks = 0;
  std::vector<uint16_t> values;
};
player::PlayerStatus RenderToMemory(const std::filesystem::path& module, const Device& device,
                                    uint16_t rate, const Length& length, Sound* sound,
                                    std::string* failedCall, Path path = Path::Direct);

}  // namespace render
