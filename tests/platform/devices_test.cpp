// The sound devices, the drive lamp and the keyboard.
#include <gtest/gtest.h>

#include <vector>

#include "platform/floppy.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/ports.h"
#include "platform/sound.h"
#include "platform/sound_blaster.h"
#include "platform/timer.h"

namespace {

struct Sound {
  pc::SoundKind kind;
  uint16_t value;
  uint64_t tick;
  friend bool operator==(const Sound&, const Sound&) = default;
};
std::vector<Sound> g_sounds;
void Collect(pc::SoundKind kind, uint16_t value, uint64_t tick) {
  g_sounds.push_back({kind, value, tick});
}

class DevicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pc::PowerOn();
    g_sounds.clear();
    pc::SetSoundSink(Collect);
  }
  void TearDown() override {
    pc::SetSoundSink(nullptr);
    pc::SetHostHooks({});
  }
};

// Holding reset at 1 then dropping it to 0 is the sequence after which the DSP must report ready,
// with the busy bit clear on a read of the DSP port.
TEST_F(DevicesTest, SoundBlasterPlaysTheByteAfterEachDirectOutputCommand) {
  pc::OutPort(pc::kDspResetPort, 1);
  pc::OutPort(pc::kDspResetPort, 0);
  EXPECT_EQ(pc::InPort(pc::kDspPort) & pc::kDspBusy, 0);
  pc::OutPort(pc::kDspPort, pc::kDspSpeakerOn);
  EXPECT_TRUE(pc::SoundBlasterSpeakerOn());
  // Time is moved to tick 300 before any output, so every sample below carries that tick.
  pc::AdvanceTo(300);
  // Traced pairwise: 0x10,128 plays 128; 0x10,0x10 plays 0x10; 0x10,0 plays 0; 0xD3 turns the
  // speaker off; 0x10,255 plays 255. That makes four samples.
  const uint8_t bytes[] = {0x10, 128, 0x10, 0x10, 0x10, 0, 0xD3, 0x10, 255};
  for (uint8_t b : bytes) pc::OutPort(pc::kDspPort, b);
  EXPECT_FALSE(pc::SoundBlasterSpeakerOn());
  // A command byte after 0x10 is data (0x10 itself here); 0xD3 mutes but the DAC is still fed.
  const std::vector<Sound> expected = {{pc::SoundKind::SoundBlaster, 128, 300},
                                       {pc::SoundKind::SoundBlaster, 0x10, 300},
                                       {pc::SoundKind::SoundBlaster, 0, 300},
                                       {pc::SoundKind::SoundBlaster, 255, 300}};
  EXPECT_EQ(g_sounds, expected);
}

// Port 0x43 selects the counter mode, 0x42 loads channel two and bits 0-1 of 0x61 form the gate.
// Only counts written while both bits are set reach the sink.
TEST_F(DevicesTest, SpeakerHearsChannelTwoCountsOnlyWithTheGateOpen) {
  // The player's set-up: mode 0 low/high, a count of 176, then low byte only.
  pc::OutPort(0x43, 0xB0);
  // 0xB0 low then 0x00 high gives the count of 176. With the later 0x90 mode, each single byte is
  // a whole count.
  pc::OutPort(0x42, 0xB0);
  pc::OutPort(0x42, 0x00);
  pc::OutPort(0x43, 0x90);
  pc::OutPort(0x42, 35);  // gate still closed: silent
  // ORing 3 opens the gate without disturbing the other bits of port 0x61. The 0xFC mask below
  // closes it again the same way.
  pc::OutPort(0x61, pc::InPort(0x61) | 3);
  EXPECT_TRUE(pc::SpeakerGateOpen());
  pc::OutPort(0x42, 3);
  pc::OutPort(0x42, 66);
  pc::OutPort(0x61, pc::InPort(0x61) & 0xFC);
  // Written after the gate closed, 40 is not heard. Only 3 and 66 are expected, at tick 0 because
  // time never moved.
  pc::OutPort(0x42, 40);
  const std::vector<Sound> expected = {{pc::SoundKind::Speaker, 3, 0},
                                       {pc::SoundKind::Speaker, 66, 0}};
  EXPECT_EQ(g_sounds, expected);
}

// Mode 0x36 loads channel zero low byte first. So 98 then 1 gives 98 + 1*256 = 354.
TEST_F(DevicesTest, ChannelZeroDivisorTakesLowThenHighByte) {
  EXPECT_EQ(pc::Timer0Divisor(), 0);  // 65536 at power-on
  pc::OutPort(pc::kTimerModePort, 0x36);
  pc::OutPort(pc::kTimer0Port, 98);
  EXPECT_EQ(pc::Timer0Divisor(), 0);  // half a count changes nothing yet
  pc::OutPort(pc::kTimer0Port, 1);
  EXPECT_EQ(pc::Timer0Divisor(), 354);
}

TEST_F(DevicesTest, PortDacsReportTheirSamples) {
  // Fitting the two DACs decides whether writes to 0x378 and to the 0x278 pair produce samples at
  // all.
  pc::InstallDac8(0x378);
  pc::InstallDac10(0x278);
  pc::OutPort(0x378, 200);
  // 10-bit value 0x2C1 = 705: low bits 01 in bits 6-7 strobed with 8, high 0xB0 with 2.
  const uint8_t writes[][2] = {{0x78, 0x40},
                               {0x7A, 8},
                               {0x78, 0xB0},
                               {0x7A, 2},
                               // silence (0x200): 0, then 128
                               {0x78, 0x00},
                               {0x7A, 8},
                               {0x78, 0x80},
                               {0x7A, 2},
                               // a strobe of 2 without its 8 completes nothing
                               {0x78, 0x55},
                               {0x7A, 2}};
  // ORing 0x200 puts each low byte on port 0x278 (data) or 0x27A (strobe). Traced: 0xB0*4 +
  // (0x40>>6) = 704 + 1 = 705, and 0x80*4 + 0 = 512.
  for (const auto& w : writes) pc::OutPort(uint16_t(0x200 | w[0]), w[1]);
  const std::vector<Sound> expected = {{pc::SoundKind::Dac8, 200, 0},
                                       {pc::SoundKind::Dac10, 705, 0},
                                       {pc::SoundKind::Dac10, 512, 0}};
  EXPECT_EQ(g_sounds, expected);
}

// This test relies on the PowerOn in SetUp removing any DAC an earlier test fitted. An unfitted
// port stays silent and reads 0xFF.
TEST_F(DevicesTest, NoPortDacBeforeOneIsFitted) {
  pc::OutPort(0x378, 1);
  EXPECT_TRUE(g_sounds.empty());
  EXPECT_EQ(pc::InPort(0x378), 0xFF);
}

TEST_F(DevicesTest, DriveLampFollowsMotorBitOfTheLastByte) {
  struct Case {
    uint8_t value;
    bool lamp;
  } cases[] = {{0x18, true}, {0x08, false}, {0x1C, true}, {0x0C, false}, {0x10, true}};
  EXPECT_FALSE(pc::DriveALampOn());
  for (const Case& c : cases) {
    pc::OutPort(0x3F2, c.value);
    EXPECT_EQ(pc::DriveALampOn(), c.lamp) << int(c.value);
    // The register reads back the whole byte written, not just the motor bit.
    EXPECT_EQ(pc::FloppyOutputRegister(), c.value);
  }
}

TEST_F(DevicesTest, UndecodedPortsFloatHighAndRecordingSeesEverything) {
  pc::SetPortRecording(true);
  EXPECT_EQ(pc::InPort(0x1234), 0xFF);
  pc::OutPort(0x3F2, 0x18);
  pc::SetPortRecording(false);
  pc::OutPort(0x3F2, 0x08);
  // An entry is written as the first field, the port, the value, then true for a write. The read
  // of an undecoded port is logged with its 0xFF, and the write after recording stops is not
  // logged.
  const std::vector<pc::PortAccess> expected = {{0, 0x1234, 0xFF, false}, {0, 0x3F2, 0x18, true}};
  EXPECT_EQ(pc::RecordedPorts(), expected);
}

uint8_t g_testPortValue = 0;
// XORing the low port byte makes two ports that share one handler pair read differently. For
// example, base+1 after writing 0x0F gives 0x01^0x0F.
uint8_t ReadTestPort(uint16_t port) { return uint8_t(port) ^ g_testPortValue; }
void WriteTestPort(uint16_t, uint8_t value) { g_testPortValue = value; }
// Storing value+1 shows which write handler ran: a write of 0x0F leaves 0x10.
void WriteOtherTestPort(uint16_t, uint8_t value) { g_testPortValue = uint8_t(value + 1); }

// The ports below 0x400 hold their handlers in tables, those above in a
// list: both answer alike.
constexpr uint16_t kTestPortBases[] = {0x300, 0xF300};

TEST_F(DevicesTest, RegisteredHandlersAnswerUntilReplacedRemovedOrPoweredOff) {
  // Each base is checked both below 0x400 and above it, so both handler stores are covered.
  for (const uint16_t base : kTestPortBases) {
    SCOPED_TRACE(base);
    const uint16_t a = base, b = uint16_t(base + 1), c = uint16_t(base + 2);
    pc::RegisterPort(a, ReadTestPort, WriteTestPort);
    pc::RegisterPort(b, ReadTestPort, WriteTestPort);  // one pair on two ports
    pc::RegisterPort(c, nullptr, WriteOtherTestPort);
    pc::OutPort(a, 0x0F);
    EXPECT_EQ(pc::InPort(a), 0x00 ^ 0x0F);
    EXPECT_EQ(pc::InPort(b), 0x01 ^ 0x0F);
    pc::OutPort(c, 0x0F);  // write only: reads float high
    EXPECT_EQ(g_testPortValue, 0x10);
    EXPECT_EQ(pc::InPort(c), 0xFF);
    pc::RegisterPort(b, nullptr, WriteOtherTestPort);  // the later registration wins
    EXPECT_EQ(pc::InPort(b), 0xFF);
    pc::UnregisterPort(a);
    EXPECT_EQ(pc::InPort(a), 0xFF);
    // After unregistering, the write of 0x55 reaches no handler, so the shared value stays at
    // 0x10.
    pc::OutPort(a, 0x55);
    EXPECT_EQ(g_testPortValue, 0x10);
    EXPECT_EQ(pc::InPort(uint16_t(base + 3)), 0xFF);  // never registered
    pc::RegisterPort(a, ReadTestPort, WriteTestPort);
    // PowerOn drops every registered handler, so all three test ports float high again. Port 0x3F2
    // answers with its power-on 0x0C.
    pc::PowerOn();
    for (uint16_t port : {a, b, c}) EXPECT_EQ(pc::InPort(port), 0xFF) << port;
    EXPECT_EQ(pc::InPort(0x3F2), 0x0C);  // the machine's own devices are back
  }
}

TEST_F(DevicesTest, RecordingSeesPortsRegisteredWhileItRunsAndEndsCleanly) {
  for (const uint16_t base : kTestPortBases) {
    SCOPED_TRACE(base);
    pc::SetPortRecording(true);
    // The port is registered after recording starts, yet both its write and its read are logged.
    pc::RegisterPort(base, ReadTestPort, WriteTestPort);
    pc::OutPort(base, 0x0F);
    const uint8_t read = pc::InPort(base);
    pc::SetPortRecording(false);
    pc::SetPortRecording(false);  // twice off changes nothing
    pc::OutPort(base, 0x01);
    EXPECT_EQ(pc::InPort(base), uint8_t(base) ^ 0x01);
    const std::vector<pc::PortAccess> expected = {{0, base, 0x0F, true},
                                                  {0, base, uint8_t(uint8_t(base) ^ 0x0F), false}};
    EXPECT_EQ(read, uint8_t(base) ^ 0x0F);
    EXPECT_EQ(pc::RecordedPorts(), expected);
    pc::SetPortRecording(true);
    // Recording is switched on again only so that PowerOn has a recording to end. The write to
    // 0x3F2 that follows must then leave the log empty.
    pc::PowerOn();  // ends the recording and forgets it
    pc::OutPort(0x3F2, 0x1C);
    EXPECT_TRUE(pc::RecordedPorts().empty());
    EXPECT_TRUE(pc::DriveALampOn());
    pc::OutPort(0x3F2, 0x0C);
  }
}

TEST_F(DevicesTest, ExtendedKeysGiveZeroThenTheirScanCode) {
  // An extended key is typed with character 0. It reads as two bytes, 0 and then its scan code, so
  // the expected list has six bytes for four keys.
  pc::TypeKey('y', 0x15);
  pc::TypeKey(0, pc::kScanDown);
  pc::TypeKey(13, 0x1C);
  pc::TypeKey(0, pc::kScanF1);
  const uint8_t expected[] = {'y', 0, 'P', 13, 0, 59};
  for (uint8_t byte : expected) {
    EXPECT_TRUE(pc::KeyPressed());
    EXPECT_EQ(pc::ReadKey(), byte);
  }
  EXPECT_FALSE(pc::KeyPressed());
  // All keys were already queued, so ReadKey never advanced time.
  EXPECT_EQ(pc::Now(), 0u);  // nothing waited
}

TEST_F(DevicesTest, ReadKeyWaitsRetraceByRetraceUntilAKeyComes) {
  // The hook lambda has no captures, so it reports back through a static. The static is reset here
  // because it outlives each run.
  static bool waitingSeen = false;
  waitingSeen = false;
  // The hook runs once per frame while ReadKey waits. It records the waiting flag and types Esc at
  // frame 3, which ends the wait at the start of that frame.
  pc::SetHostHooks({[](uint64_t frame) {
                      waitingSeen = pc::WaitingForKey();
                      if (frame == 3) pc::TypeKey(27, 1);
                    },
                    nullptr});
  EXPECT_FALSE(pc::WaitingForKey());
  EXPECT_EQ(pc::ReadKey(), 27);
  EXPECT_TRUE(waitingSeen);
  EXPECT_FALSE(pc::WaitingForKey());
  EXPECT_EQ(pc::CurrentFrame(), 3u);
  EXPECT_EQ(pc::Now(), pc::FrameStartTick(3));
}

TEST_F(DevicesTest, PollingAnEmptyBufferCountsAsWaitingForAKey) {
  // KeysQueued is the host's look and leaves the flag alone, whereas KeyPressed on an empty buffer
  // sets it. Typing a key or reading one clears it.
  EXPECT_FALSE(pc::KeysQueued());  // the host's look changes nothing
  EXPECT_FALSE(pc::WaitingForKey());
  EXPECT_FALSE(pc::KeyPressed());
  EXPECT_TRUE(pc::WaitingForKey());
  pc::TypeKey('2', 3);
  EXPECT_FALSE(pc::WaitingForKey());
  EXPECT_TRUE(pc::KeyPressed());
  EXPECT_EQ(pc::ReadKey(), '2');
  EXPECT_FALSE(pc::WaitingForKey());
}

TEST_F(DevicesTest, AStopThrownWhileWaitingForAKeyEndsTheWait) {
  // A ProgramStop thrown from the frame hook must pass out through ReadKey and still clear the
  // waiting flag.
  pc::SetHostHooks({[](uint64_t) { throw pc::ProgramStop{4, "no more keys"}; }, nullptr});
  EXPECT_THROW(pc::ReadKey(), pc::ProgramStop);
  EXPECT_FALSE(pc::WaitingForKey());
}

}  // namespace
