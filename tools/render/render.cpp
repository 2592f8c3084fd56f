#include "tools/render/render.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "host/wav_writer.h"
#include "platform/files.h"
#include "platform/machine.h"

namespace render {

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
    *error = "unknown device \"" + text + "\" (sb, speaker, dac:PORT or lpt:PORT)";
    return false;
  }
  unsigned long port = 0;
  const std::string number = text.substr(colon + 1);
  try {
    size_t used = 0;
    port = std::stoul(number, &used, 0);
    if (used != number.size() || number[0] == '-' || number[0] == '+')
      throw std::invalid_argument(text);
  } catch (const std::exception&) {
    *error = "bad port in \"" + text + "\"";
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
    if (port > 0x3FD) {
      *error = "a parallel port's data port lies at 0x3FD or below";
      return false;
    }
    device->word = player::OutputDevice(0x8000 | port);
    device->dac = Device::Dac10;
  }
  device->port = uint16_t(port);
  return true;
}

namespace {
// The values the device is sent go straight into the caller's buffer.
Sound* g_sound = nullptr;
uint16_t* g_next = nullptr;
uint16_t* g_end = nullptr;
void KeepValue(pc::SoundKind kind, uint16_t value, uint64_t) {
  if (g_next == g_end) return;
  g_sound->kind = kind;
  *g_next++ = value;
}
}  // namespace

player::PlayerStatus Render(const std::filesystem::path& module, const Device& device,
                            uint16_t rate, const Length& length, Sound* sound,
                            std::string* failedCall) {
  pc::PowerOn();
  player::ClearPlayerState();
  if (device.dac == Device::Dac8) pc::InstallDac8(device.port);
  if (device.dac == Device::Dac10) pc::InstallDac10(device.port);
  pc::SetCurrentDirectory(module.has_parent_path() ? module.parent_path()
                                                   : std::filesystem::path("."));
  for (uint16_t& count : player::PoolBlockCounts) count = 0;

  player::PlayerStatus status = player::InitPlayer(rate, device.word);
  if (status != 0) {
    *failedCall = "InitPlayer";
    return status;
  }
  const std::string fileName = module.filename().string();
  std::vector<uint8_t> name(fileName.size() + 2, 0);
  name[0] = uint8_t(fileName.size());
  std::copy(fileName.begin(), fileName.end(), name.begin() + 1);
  status = player::LoadModule(name.data());
  if (status != 0) {
    *failedCall = "LoadModule";
    player::ShutdownPlayer();
    return status;
  }
  player::BuildStepTable(player::kStepTableOffset, rate, 8000);
  player::BuildVolumeTable();
  player::StartPlayer();

  sound->periodTicks = pc::SpeakerPeriodTicks();
  uint64_t interrupts = length.interrupts;
  if (!length.byInterrupts)
    interrupts = uint64_t(std::floor(length.seconds * pc::kTimerInputHz / sound->periodTicks));
  sound->values.assign(size_t(interrupts), 0);
  g_sound = sound;
  g_next = sound->values.data();
  g_end = g_next + sound->values.size();
  pc::SetSoundSink(KeepValue);
  // The handler straight from here: the same runs as the timer's, without
  // the machine's event loop around each one.
  player::RunPlayerInterrupts(interrupts);
  pc::SetSoundSink(nullptr);
  sound->values.resize(size_t(g_next - sound->values.data()));
  player::StopPlayer();
  player::ShutdownPlayer();
  return 0;
}

namespace {
void PutLe(unsigned char* at, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}
}  // namespace

bool WriteWav(const std::filesystem::path& path, const Sound& sound, std::string* error) {
  const bool bytes = sound.kind == pc::SoundKind::SoundBlaster || sound.kind == pc::SoundKind::Dac8;
  const int sampleBytes = bytes ? 1 : 2;
  std::vector<unsigned char> data(sound.values.size() * sampleBytes);
  if (bytes) {
    for (size_t i = 0; i < sound.values.size(); ++i) data[i] = uint8_t(sound.values[i]);
  } else {
    for (size_t i = 0; i < sound.values.size(); ++i)
      PutLe(&data[2 * i],
            uint16_t(host::PlaybackSample(sound.kind, sound.values[i], sound.periodTicks)), 2);
  }
  const uint64_t size64 = data.size();
  const uint32_t dataBytes = uint32_t(size64 > 0xFFFFFFFFull - 64 ? 0xFFFFFFFFull - 64 : size64);
  if (dataBytes & 1) data.push_back(0);  // RIFF pads chunks to an even size
  const uint32_t rate = host::InterruptRateHz(sound.periodTicks);
  unsigned char header[44];
  std::memcpy(header, "RIFF", 4);
  PutLe(header + 4, 36 + dataBytes + (dataBytes & 1), 4);
  std::memcpy(header + 8, "WAVEfmt ", 8);
  PutLe(header + 16, 16, 4);
  PutLe(header + 20, 1, 2);  // PCM
  PutLe(header + 22, 1, 2);  // mono
  PutLe(header + 24, rate, 4);
  PutLe(header + 28, rate * sampleBytes, 4);
  PutLe(header + 32, uint32_t(sampleBytes), 2);
  PutLe(header + 34, uint32_t(8 * sampleBytes), 2);
  std::memcpy(header + 36, "data", 4);
  PutLe(header + 40, dataBytes, 4);

  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) {
    *error = "cannot create " + path.string() + ": " + std::strerror(errno);
    return false;
  }
  bool ok = std::fwrite(header, 1, sizeof header, file) == sizeof header &&
            std::fwrite(data.data(), 1, data.size(), file) == data.size();
  ok = (std::fclose(file) == 0) && ok;
  if (!ok) *error = "cannot write " + path.string() + ": " + std::strerror(errno);
  return ok;
}

}  // namespace render
