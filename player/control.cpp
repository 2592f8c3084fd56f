// The control calls: set up, start, stop and release the player, and tell the
// caller where PlayerData and the ModuleHeader buffer lie.
#include "platform/files.h"
#include "platform/interrupts.h"
#include "platform/machine.h"
#include "platform/ports.h"
#include "platform/sound_blaster.h"
#include "platform/timer.h"
#include "player/player_internal.h"

namespace player {

namespace {
// Stands in for PlayerData while none is allocated, so that no routine ever
// works through a null block.
uint8_t DetachedData[kPlayerDataBytes];

OutputKind KindOf(OutputDevice device) {
  if (device == kSoundBlaster) return OutputKind::SoundBlaster;
  if ((device >> 8) == 0) return OutputKind::Speaker;
  if ((device & 0x8000) == 0) return OutputKind::Dac8;
  return OutputKind::Dac10;
}

void PrepareOutput(OutputKind kind, OutputDevice device) {
  switch (kind) {
    case OutputKind::SoundBlaster:
      // The reset pulse; the two busy-wait delays of a real card take no
      // time on this machine, whose DSP answers at once.
      pc::OutPort(pc::kDspResetPort, 1);
      pc::OutPort(pc::kDspResetPort, 0);
      pc::OutPort(pc::kDspPort, pc::kDspSpeakerOn);
      break;
    case OutputKind::Speaker:
      pc::OutPort(pc::kTimerModePort, 0xB0);  // channel 2, low then high byte, mode 0
      pc::OutPort(pc::kTimer2Port, 0xB0);
      pc::OutPort(pc::kTimer2Port, 0x00);
      pc::OutPort(pc::kTimerModePort, 0x90);  // channel 2, low byte only, mode 0
      pc::OutPort(pc::kSpeakerGatePort, uint8_t(pc::InPort(pc::kSpeakerGatePort) | 3));
      break;
    case OutputKind::Dac8:
      break;
    case OutputKind::Dac10:
      pc::OutPort(uint16_t((device & 0x3FF) + 2), 2);
      break;
  }
}

// Points the handler at the routine of the output kind. A later InitPlayer
// with another kind installs that kind's head and tail, so that the output
// kind and the handler always agree; a running player is moved over at once.
void InstallHandler(OutputKind kind) {
  pc::FarPtr old{State.handlerEntry, State.handlerSegment};
  pc::FarPtr entry = pc::NativeAddress(HandlerFor(kind));
  State.outputKind = kind;
  State.handlerEntry = entry.offset;
  State.handlerSegment = entry.segment;
  if ((State.playerFlags & kRunning) && old.segment != 0 && !(old == entry) &&
      pc::GetInterruptVector(kTimerVector) == old)
    pc::SetInterruptVector(kTimerVector, entry);
}
}  // namespace

uint8_t* DataBlock = DetachedData;

void AttachPlayerData() {
  DataBlock = State.dataSegment != 0 ? &pc::Memory[pc::Linear(State.dataSegment, 0)] : DetachedData;
}

namespace {
// Power-on puts every player state word back to its program-start value
// (all 0), so that a set-up after it finds no blocks of an earlier run.
void ResetPlayerState() {
  State = PlayerState{};
  for (MixerChannel& mixer : Mixer) mixer = MixerChannel{};
  TickIncrement = 0;
  std::memset(DetachedData, 0, sizeof DetachedData);
  AttachPlayerData();
  for (MixerChannel& mixer : Mixer) SetMixerVolume(mixer, 0);
}
const pc::ProgramReset kReset(&ResetPlayerState);
}  // namespace

PlayerStatus InitPlayer(uint16_t rate, OutputDevice device) {
  pc::DisableInterrupts();
  State.irqMask = uint8_t(pc::InPort(pc::kPicMaskPort) & ~1);
  State.outputDevice = device;
  OutputKind kind = KindOf(device);
  PrepareOutput(kind, device);

  bool failed = false;
  if (!(State.playerFlags & kSetUp)) {
    // A failed earlier attempt may have left its ModuleHeader buffer behind:
    // the pools are started afresh, so a retry takes exactly what it needs.
    PoolFreeAll(3);
    PoolFreeAll(2);
    State.dataSegment = 0;
    AttachPlayerData();
    State.headerSegment = PoolAlloc(2, kModuleHeaderBytes);
    if (State.headerSegment == 0) {
      failed = true;
    } else {
      State.dataSegment = PoolAlloc(3, kPlayerDataBytes);
      if (State.dataSegment == 0) failed = true;
    }
    if (!failed) {
      // Zero-filled, so the channel fields that ResetSong leaves alone start at 0.
      AttachPlayerData();
      std::memset(DataBytes(0), 0, kPlayerDataBytes);
      ForgetModuleBlocks();
      State.playerFlags = kSetUp;
      InstallHandler(kind);
      State.savedTimerVector = pc::GetInterruptVector(kTimerVector);
    }
  } else if (kind != State.outputKind) {
    InstallHandler(kind);
  }

  if (failed) {
    pc::EnableInterrupts();
  } else {
    ComputeRateTables(rate);
    pc::EnableInterrupts();
    ResetSong();
    TickIncrement = 0;  // no ticks until the next ResetSong
  }
  pc::OutPort(pc::kPicMaskPort, State.irqMask);
  pc::EnableInterrupts();
  return failed ? 1 : 0;
}

void StartPlayer() {
  if (!(State.playerFlags & kSetUp)) return;
  pc::DisableInterrupts();
  State.playerFlags = kSetUp | kRunning;
  ResetSong();
  pc::OutPort(pc::kTimerModePort, 0x36);  // channel 0, low then high byte, mode 3
  pc::OutPort(pc::kTimer0Port, uint8_t(State.timerDivisor));
  pc::OutPort(pc::kTimer0Port, uint8_t(State.timerDivisor >> 8));
  pc::SetInterruptVector(kTimerVector, pc::FarPtr{State.handlerEntry, State.handlerSegment});
  pc::EnableInterrupts();
}

void StopPlayer() {
  if (!(State.playerFlags & kSetUp)) return;
  if (State.playerFlags & kRunning) {
    pc::DisableInterrupts();
    pc::OutPort(pc::kTimerModePort, 0x36);
    pc::OutPort(pc::kTimer0Port, 0xFF);  // a divisor of 0xFFFF
    pc::OutPort(pc::kTimer0Port, 0xFF);
    if ((State.outputDevice >> 8) == 0) {
      pc::OutPort(pc::kSpeakerGatePort, uint8_t(pc::InPort(pc::kSpeakerGatePort) & ~3));
    } else if (State.outputDevice == kSoundBlaster) {
      pc::OutPort(pc::kDspPort, pc::kDspSpeakerOff);
    }
  }
  pc::SetInterruptVector(kTimerVector, State.savedTimerVector);
  pc::EnableInterrupts();
}

void ShutdownPlayer() {
  StopPlayer();
  PoolFreeAll(2);
  PoolFreeAll(3);
  ForgetModuleBlocks();
  // Not set up any more: a later control call finds no blocks and does nothing.
  State.playerFlags = 0;
  for (MixerChannel& mixer : Mixer) mixer.enabled = false;
}

void GetPlayerSegments(uint16_t& dataSeg, uint16_t& headerSeg) {
  dataSeg = State.dataSegment;
  headerSeg = State.headerSegment;
}

PlayerStatus LoadForPlayback(const std::filesystem::path& module, uint16_t rate,
                             OutputDevice device, const char** failedCall) {
  pc::SetCurrentDirectory(module.has_parent_path() ? module.parent_path()
                                                   : std::filesystem::path("."));
  PlayerStatus status = InitPlayer(rate, device);
  if (status != 0) {
    if (failedCall) *failedCall = "InitPlayer";
    return status;
  }
  status = LoadModuleByName(module.filename().string());
  if (status != 0) {
    if (failedCall) *failedCall = "LoadModule";
    return status;
  }
  BuildStepTable(kStepTableOffset, rate, kStepBaseRate);
  BuildVolumeTable();
  return 0;
}

}  // namespace player
