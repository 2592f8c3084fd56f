/*
 * Renders a module to the values the emulated sound device receives, one per timer interrupt.
 * ParseDevice turns the --device text into a Device: its word is handed to the player, and its dac
 * installs an 8- or 10-bit DAC on the emulated PC. Render powers the PC on, loads and starts the
 * player, works out the interrupt count and calls started once. It then feeds chunks to the sinks
 * along one of the paths, and finally stops and shuts the player down. RenderToMemory collects the
 * same values into a Sound.
 */
#include "tools/render/render.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>

#include "outputs/output_file.h"
#include "outputs/stop_signals.h"
#include "outputs/wav_writer.h"
#include "platform/files.h"
#include "platform/machine.h"
#include "platform/timer.h"

namespace render {

pc::SoundKind Device::Kind() const {
  if (dac == Dac8) return pc::SoundKind::Dac8;
  if (dac == Dac10) return pc::SoundKind::Dac10;
  return word == player::kSoundBlaster ? pc::SoundKind::SoundBlaster : pc::SoundKind::Speaker;
}

bool Device::SendsBytes() const {
  // Only the 8-bit DAC and the Sound Blaster take one byte per interrupt, so only these can use
  // the byte path.
  return dac == Dac8 || (dac == None && word == player::kSoundBlaster);
}

bool ParseDevice(const std::string& text, Device* device, std::string* error) {
  *device = Device{};
  if (text == "sb") return true;
  if (text == "speaker") {
    device->word = 0;
    return true;
  }
  const size_t colon = text.find(':');
  const std::string kind = text.substr(0, colon);
  if (colon == std::string::npos || (kind != "dac" && kind != "lpt")) {
    *error = "unknown device \"" + host::Shown(text) + "\" (sb, speaker, dac:PORT or lpt:PORT)";
    return false;
  }
  unsigned long port = 0;
  const std::string number = text.substr(colon + 1);
  try {
    size_t used = 0;
    // Base 0 accepts decimal, 0x hex and a leading 0 as octal; std::stoul would also take a sign,
    // which the check below refuses, along with any trailing text.
    port = std::stoul(number, &used, 0);
    if (used != number.size() || number[0] == '-' || number[0] == '+')
      throw std::invalid_argument(text);
  } catch (const std::exception&) {
    *error = "bad port in \"" + host::Shown(text) + "\"";
    return false;
  }
  if (kind == "dac") {
    // Ports below 0x100 select the speaker, and exactly 0x22C the Sound Blaster.
    if (port < 0x100 || port > 0x7FFF || port == player::kSoundBlaster) {
      *error = "an 8-bit DAC needs a port from 0x100 to 0x7FFF other than 0x22C";
      return false;
    }
    device->word = player::OutputDevice(port);
    device->dac = Device::Dac8;
  } else {
    // The printer ports a PC has; at any other the DAC's control port would
    // be another device's, and the player's rate for it makes no sense.
    if (port != 0x278 && port != 0x378 && port != 0x3BC) {
      *error = "a parallel port's data port is 0x278, 0x378 or 0x3BC, not \"" +
               host::Shown(number) + "\"";
      return false;
    }
    device->word = player::OutputDevice(0x8000 | port);
    device->dac = Device::Dac10;
  }
  device->port = uint16_t(port);
  return true;
}

namespace {
// Values handed over at a time; data bytes go in larger chunks, which
// keeps the writes to the file few.
constexpr size_t kChunk = 16384;
constexpr size_t kByteChunk = 1 << 16;

// The device's values through the sound sink, for the two paths that use
// the ports.
uint16_t* g_next = nullptr;
uint16_t* g_end = nullptr;
void KeepValue(pc::SoundKind, uint16_t value, uint64_t) {
  // Values past the chunk's end are dropped; Render learns how many arrived from where g_next
  // stopped.
  if (g_next != g_end) *g_next++ = value;
}
}  // namespace

player::PlayerStatus Render(const std::filesystem::path& module, const Device& device,
                            uint16_t rate, const Length& length, uint32_t* periodTicks,
                            const std::function<void()>& started, const ValueSink& sink,
                            std::string* failedCall, Path path, const ByteSink& bytes) {
  pc::PowerOn();
  if (device.dac == Device::Dac8) pc::InstallDac8(device.port);
  if (device.dac == Device::Dac10) pc::InstallDac10(device.port);
  const char* failed = "";
  player::PlayerStatus status = player::LoadForPlayback(module, rate, device.word, &failed);
  if (status != 0) {
    *failedCall = failed;
    player::ShutdownPlayer();
    return status;
  }
  player::StartPlayer();

  *periodTicks = pc::Timer0Divisor();
  uint64_t interrupts = length.interrupts;
  if (!length.byInterrupts)
    interrupts = uint64_t(std::floor(length.seconds * pc::kTimerInputHz / *periodTicks));
  // started runs only once the divisor is known, because the WAV sink in main uses periodTicks to
  // choose its format.
  if (started) started();

  // The byte path uses up all the interrupts, leaving the count at zero so the value loop below
  // does nothing; without a byte sink, the bytes are widened to values for sink.
  if (path == Path::Bytes && device.SendsBytes()) {
    // Left uninitialised: the mixer writes every byte handed over.
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[kByteChunk]);
    std::vector<uint16_t> widened;
    while (interrupts > 0 && !host::StopSignal()) {
      const size_t n = interrupts < kByteChunk ? size_t(interrupts) : kByteChunk;
      player::RenderDeviceBytes(buffer.get(), n);
      if (bytes) {
        bytes(buffer.get(), n);
      } else {
        widened.assign(buffer.get(), buffer.get() + n);
        sink(widened.data(), n);
      }
      interrupts -= n;
    }
  }
  std::vector<uint16_t> chunk(interrupts < kChunk ? size_t(interrupts) : kChunk);
  // Through the handler or the whole machine, values reach KeepValue through the sound sink, which
  // is cleared again once the loop ends.
  if (path == Path::Handler || path == Path::Machine) pc::SetSoundSink(KeepValue);
  while (interrupts > 0 && !host::StopSignal()) {
    const size_t n = interrupts < kChunk ? size_t(interrupts) : kChunk;
    size_t got = n;
    if (path == Path::Direct || path == Path::Bytes) {
      player::RenderDeviceValues(chunk.data(), n);
    } else {
      g_next = chunk.data();
      g_end = g_next + n;
      if (path == Path::Handler)
        player::RunPlayerInterrupts(n);
      else
        pc::RunTimerInterrupts(n);
      // got can be less than n when fewer values arrived than interrupts ran.
      got = size_t(g_next - chunk.data());
    }
    sink(chunk.data(), got);
    interrupts -= n;
  }
  pc::SetSoundSink(nullptr);
  player::StopPlayer();
  player::ShutdownPlayer();
  return 0;
}

player::PlayerStatus RenderToMemory(const std::filesystem::path& module, const Device& device,
                                    uint16_t rate, const Length& length, Sound* sound,
                                    std::string* failedCall, Path path) {
  sound->kind = device.Kind();
  sound->values.clear();
  return Render(
      module, device, rate, length, &sound->periodTicks, nullptr,
      [sound](const uint16_t* values, size_t count) {
        sound->values.insert(sound->values.end(), values, values + count);
      },
      failedCall, path);
}

}  // namespace render
