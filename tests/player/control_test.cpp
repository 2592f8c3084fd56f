// The control calls' port traffic, vectors and memory, read from the port bus.
#include <gtest/gtest.h>

#include "platform/interrupts.h"
#include "platform/machine.h"
#include "platform/memory.h"
#include "platform/ports.h"
#include "platform/sound.h"
#include "platform/timer.h"
#include "player/player.h"
#include "player/player_internal.h"
#include "tests/player/player_fixture.h"

namespace player_test {
namespace {

using namespace player;

// Checks the player's control calls by recording every port access they make, along with interrupt
// vector 8, the timer divisor, heap totals and the player's State. Traffic wraps a call in port
// recording and turns the log into Access values, which compare with == and are built by W and R.
// The tests follow the order the calls expect. InitPlayer picks an output kind from the device
// number and allocates blocks, StartPlayer programs timer 0 and hooks vector 8, StopPlayer undoes
// that, and ShutdownPlayer frees the blocks. Calls made out of order are checked to do nothing or
// only part of their work.
struct Access {
  uint16_t port;
  uint8_t value;
  bool write;
  friend bool operator==(const Access&, const Access&) = default;
};
// Prints R or W, then the port in hex and the value, for failure messages.
std::ostream& operator<<(std::ostream& out, const Access& a) {
  return out << (a.write ? "W " : "R ") << std::hex << a.port << " " << int(a.value);
}

class ControlTest : public PlayerTest {
 protected:
  // Records only the port accesses made inside call, clearing any earlier log first.
  template <typename Call>
  std::vector<Access> Traffic(Call call) {
    pc::ClearRecordedPorts();
    pc::SetPortRecording(true);
    call();
    pc::SetPortRecording(false);
    std::vector<Access> out;
    for (const pc::PortAccess& a : pc::RecordedPorts()) out.push_back({a.port, a.value, a.write});
    return out;
  }
  static Access W(uint16_t port, uint8_t value) { return {port, value, true}; }
  static Access R(uint16_t port, uint8_t value) { return {port, value, false}; }
  // Offset comes first, as FarPtr orders its fields.
  pc::FarPtr Handler() { return {State.handlerEntry, State.handlerSegment}; }
};

TEST_F(ControlTest, InitPlayerPreparesEachOutputKind) {
  // The gate byte before set-up, which the speaker case reads back and then writes with its low
  // two bits set.
  const uint8_t gate = pc::InPort(0x61);
  struct Case {
    uint16_t device;
    OutputKind kind;
    std::vector<Access> traffic;
  };
  // Every case reads port 0x21 first and writes 0xB8 to it last. Device 0 and 0x00FF both pick the
  // speaker, 0x24C and 0x100 the 8-bit DAC, and both values whose low bits are 0x378 the 10-bit
  // DAC.
  const Case cases[] = {
      {0x22C,
       OutputKind::SoundBlaster,
       {R(0x21, 0xB8), W(0x226, 1), W(0x226, 0), W(0x22C, 0xD1), W(0x21, 0xB8)}},
      {0,
       OutputKind::Speaker,
       {R(0x21, 0xB8), W(0x43, 0xB0), W(0x42, 0xB0), W(0x42, 0), W(0x43, 0x90), R(0x61, gate),
        W(0x61, uint8_t(gate | 3)), W(0x21, 0xB8)}},
      {0x00FF,
       OutputKind::Speaker,
       {R(0x21, 0xB8), W(0x43, 0xB0), W(0x42, 0xB0), W(0x42, 0), W(0x43, 0x90), R(0x61, gate),
        W(0x61, uint8_t(gate | 3)), W(0x21, 0xB8)}},
      {0x24C, OutputKind::Dac8, {R(0x21, 0xB8), W(0x21, 0xB8)}},  // not a Sound Blaster at 0x240
      {0x100, OutputKind::Dac8, {R(0x21, 0xB8), W(0x21, 0xB8)}},
      {0x8000 + 0x378, OutputKind::Dac10, {R(0x21, 0xB8), W(0x37A, 2), W(0x21, 0xB8)}},
      {0xFC00 + 0x378, OutputKind::Dac10, {R(0x21, 0xB8), W(0x37A, 2), W(0x21, 0xB8)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.device);
    // Each case starts on a fresh fixture and tears it down before the next.
    SetUp();
    std::vector<Access> traffic = Traffic([&] { EXPECT_EQ(InitPlayer(12000, c.device), 0); });
    EXPECT_EQ(traffic, c.traffic);
    EXPECT_EQ(State.outputKind, c.kind);
    EXPECT_EQ(State.playerFlags, 1);
    // With integer division, 12000 Hz gives 1193181 / 12000 - 1 = 99 - 1 = 98.
    EXPECT_EQ(State.timerDivisor, 98);
    EXPECT_EQ(TickIncrement, 0);  // no ticks until the next ResetSong
    // Set-up saves the timer vector but leaves it in place until StartPlayer.
    EXPECT_EQ(pc::GetInterruptVector(8), State.savedTimerVector);
    EXPECT_TRUE(pc::InterruptsEnabled());
    TearDown();
  }
}

TEST_F(ControlTest, SegmentsAreZeroBeforeSetUp) {
  // Seeded with 1 so that a write of zero shows.
  uint16_t data = 1, header = 1;
  GetPlayerSegments(data, header);
  EXPECT_EQ(data, 0);
  EXPECT_EQ(header, 0);
  ASSERT_EQ(InitPlayer(12000, kSoundBlaster), 0);
  GetPlayerSegments(data, header);
  EXPECT_NE(data, 0);
  EXPECT_NE(header, 0);
  EXPECT_EQ(data, State.dataSegment);
  EXPECT_EQ(header, State.headerSegment);
  // PlayerData starts zero-filled apart from what set-up writes.
  EXPECT_EQ(pc::PeekWord(data, kOrderTableOffset), 0);
  EXPECT_EQ(pc::PeekWord(data, uint16_t(kChannelStateOffset + kEffectMemory)), 0);
}

TEST_F(ControlTest, StartAndStopTheSoundBlaster) {
  ASSERT_EQ(InitPlayer(12000, kSoundBlaster), 0);
  const pc::FarPtr bios = pc::GetInterruptVector(8);
  // Start writes 0x36 to port 0x43, then the divisor's low byte and high byte to port 0x40.
  EXPECT_EQ(Traffic(StartPlayer), (std::vector<Access>{W(0x43, 0x36), W(0x40, 98), W(0x40, 0)}));
  EXPECT_EQ(State.playerFlags, 3);
  EXPECT_EQ(pc::GetInterruptVector(8), Handler());
  EXPECT_EQ(Handler(), pc::NativeAddress(HandlerFor(OutputKind::SoundBlaster)));
  EXPECT_EQ(pc::Timer0Divisor(), 98u);
  // Stop sets the divisor back to 0xFFFF and, for this kind, writes 0xD3 to the card's port.
  const std::vector<Access> stop{W(0x43, 0x36), W(0x40, 0xFF), W(0x40, 0xFF), W(0x22C, 0xD3)};
  EXPECT_EQ(Traffic(StopPlayer), stop);
  EXPECT_EQ(pc::GetInterruptVector(8), bios);
  EXPECT_EQ(pc::Timer0Divisor(), 0xFFFFu);
  EXPECT_EQ(State.playerFlags, 3);       // both bits stay
  EXPECT_EQ(Traffic(StopPlayer), stop);  // a second stop repeats it all
}

TEST_F(ControlTest, StopTheSpeakerClosesItsGate) {
  ASSERT_EQ(InitPlayer(12000, 0), 0);
  StartPlayer();
  const uint8_t gate = pc::InPort(0x61);
  // The speaker stop ends by clearing the low two bits of the gate byte it has just read.
  EXPECT_EQ(Traffic(StopPlayer), (std::vector<Access>{W(0x43, 0x36), W(0x40, 0xFF), W(0x40, 0xFF),
                                                      R(0x61, gate), W(0x61, uint8_t(gate & ~3))}));
  EXPECT_FALSE(pc::SpeakerGateOpen());
}

TEST_F(ControlTest, StopBeforeStartOnlyRestoresTheVector) {
  ASSERT_EQ(InitPlayer(12000, 0), 0);
  const pc::FarPtr saved = pc::GetInterruptVector(8);
  pc::SetInterruptVector(8, pc::FarPtr{0x1234, 0x5678});
  // Restores the vector saved by InitPlayer over the one planted above, with no port access.
  EXPECT_TRUE(Traffic(StopPlayer).empty());
  EXPECT_EQ(pc::GetInterruptVector(8), saved);
  EXPECT_TRUE(pc::SpeakerGateOpen());  // the gate opened at set-up stays open
}

TEST_F(ControlTest, CallsBeforeSetUpDoNothing) {
  const pc::FarPtr bios = pc::GetInterruptVector(8);
  EXPECT_TRUE(Traffic(StartPlayer).empty());
  EXPECT_TRUE(Traffic(StopPlayer).empty());
  EXPECT_EQ(pc::GetInterruptVector(8), bios);
  EXPECT_EQ(State.playerFlags, 0);
}

TEST_F(ControlTest, SecondInitPlayerKeepsBlocksHandlerAndVector) {
  ASSERT_EQ(InitPlayer(12000, kSoundBlaster), 0);
  const PlayerState first = State;
  const uint32_t freeBytes = pc::HeapTotalFree();
  StartPlayer();
  // The same device gives the same traffic as the first set-up and takes no new heap blocks.
  EXPECT_EQ(Traffic([] { EXPECT_EQ(InitPlayer(12000, kSoundBlaster), 0); }),
            (std::vector<Access>{R(0x21, 0xB8), W(0x226, 1), W(0x226, 0), W(0x22C, 0xD1),
                                 W(0x21, 0xB8)}));
  EXPECT_EQ(pc::HeapTotalFree(), freeBytes);
  EXPECT_EQ(State.dataSegment, first.dataSegment);
  EXPECT_EQ(State.headerSegment, first.headerSegment);
  EXPECT_EQ(Handler(), (pc::FarPtr{first.handlerEntry, first.handlerSegment}));
  EXPECT_EQ(State.savedTimerVector, first.savedTimerVector);
  EXPECT_EQ(State.tickCounter, 5);
  ASSERT_EQ(InitPlayer(24000, kSoundBlaster), 0);
  // 24000 Hz gives 49 - 1 = 48.
  EXPECT_EQ(State.timerDivisor, 1193181 / 24000 - 1);
}

TEST_F(ControlTest, SecondInitPlayerWithAnotherKindMovesTheHandler) {
  pc::InstallDac8(0x300);
  ASSERT_EQ(InitPlayer(12000, kSoundBlaster), 0);
  StartPlayer();
  ASSERT_EQ(InitPlayer(12000, 0x300), 0);
  EXPECT_EQ(State.outputKind, OutputKind::Dac8);
  EXPECT_EQ(pc::GetInterruptVector(8), pc::NativeAddress(HandlerFor(OutputKind::Dac8)));
  std::vector<Access> run = Traffic([] { pc::RunTimerInterrupts(1); });
  ASSERT_FALSE(run.empty());
  // The first timer tick after the move runs the 8-bit DAC handler, whose first access writes 128
  // to its port.
  EXPECT_EQ(run.front(), W(0x300, 128));
}

TEST_F(ControlTest, ShutdownFreesEverythingAndLeavesThePlayerNotSetUp) {
  const uint32_t freeBytes = pc::HeapTotalFree();
  Write("music", Module{}.Bytes());
  ASSERT_EQ(InitAndLoad("music"), 0);
  StartPlayer();
  pc::RunTimerInterrupts(100);
  const pc::FarPtr bios = State.savedTimerVector;
  ShutdownPlayer();
  // Both pool counts drop to zero, and the heap gets back every byte taken since the test began.
  EXPECT_EQ(PoolBlockCounts[1], 0);
  EXPECT_EQ(PoolBlockCounts[2], 0);
  EXPECT_EQ(pc::HeapTotalFree(), freeBytes);
  EXPECT_EQ(pc::GetInterruptVector(8), bios);
  EXPECT_EQ(State.playerFlags, 0);
  EXPECT_TRUE(Traffic(StartPlayer).empty());
  EXPECT_TRUE(Traffic(StopPlayer).empty());
  // Load returns 5 once the player is no longer set up.
  EXPECT_EQ(Load("music"), 5);
  // And it can be set up again from scratch.
  EXPECT_EQ(InitAndLoad("music"), 0);
}

TEST_F(ControlTest, FailedInitPlayerAndItsRetry) {
  const uint32_t freeBytes = pc::HeapTotalFree();
  pc::FarPtr hog;
  const uint32_t hogBytes = pc::HeapLargestFree() - 5000;  // room for the header, not PlayerData
  ASSERT_TRUE(pc::HeapAllocate(hogBytes, &hog));
  std::vector<Access> traffic = Traffic([] { EXPECT_EQ(InitPlayer(12000, kSoundBlaster), 1); });
  EXPECT_EQ(traffic.back(), W(0x21, 0xB8));  // the timer line is enabled all the same
  EXPECT_EQ(State.playerFlags, 0);
  EXPECT_EQ(State.dataSegment, 0);
  EXPECT_EQ(PoolBlockCounts[1], 1);  // the header buffer stays
  EXPECT_TRUE(pc::InterruptsEnabled());
  uint16_t data = 1, header = 1;
  GetPlayerSegments(data, header);
  EXPECT_EQ(data, 0);
  pc::HeapFree(hog, hogBytes);
  // A retry takes exactly one header buffer and one PlayerData block.
  EXPECT_EQ(InitPlayer(12000, kSoundBlaster), 0);
  // The header buffer left by the failed call is reused, so its count stays at 1.
  EXPECT_EQ(PoolBlockCounts[1], 1);
  EXPECT_EQ(PoolBlockCounts[2], 1);
  ShutdownPlayer();
  // Shutdown returns all of it, including that reused header buffer.
  EXPECT_EQ(pc::HeapTotalFree(), freeBytes);
}

}  // namespace
}  // namespace player_test
