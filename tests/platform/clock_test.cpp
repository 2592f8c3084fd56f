// The virtual clock: retrace edges seen through port 0x3DA, the timer's
// interrupt rate and the interrupt controller's latch.
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "platform/interrupts.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/memory.h"
#include "platform/ports.h"
#include "platform/video.h"

namespace {

// Each call to CountingHandler adds one to g_interrupts and records the tick it ran at in
// g_interruptTicks; SetUp clears both before every test.
int g_interrupts = 0;
std::vector<uint64_t> g_interruptTicks;
void CountingHandler() {
  ++g_interrupts;
  g_interruptTicks.push_back(pc::Now());
  // Writing 0x20 to port 0x20 is the interrupt controller's end-of-interrupt. Without it the timer
  // line stays in service, and later requests are latched instead of taken, as the
  // Block::InService case relies on.
  pc::OutPort(0x20, 0x20);
}
// This handler leaves the line in service on purpose. It is only installed for the
// Block::InService case.
void HandlerWithoutEoi() { ++g_interrupts; }

std::vector<uint64_t> g_retraces;
void RecordRetrace(uint64_t frame) { g_retraces.push_back(frame); }

class ClockTest : public ::testing::Test {
 protected:
  // PowerOn resets the emulated machine, but the file's globals are plain statics, so they are
  // cleared here too.
  void SetUp() override {
    pc::PowerOn();
    g_interrupts = 0;
    g_interruptTicks.clear();
    g_retraces.clear();
  }
  // Clearing the hooks keeps a retrace or pace hook set by one test from firing into the next
  // test's state.
  void TearDown() override { pc::SetHostHooks({}); }

  // The program's retrace wait: out of any retrace under way, then into the next.
  static void WaitRetrace() {
    // Bit 3 of port 0x3DA is the vertical retrace flag. Waiting first for it to clear means a wait
    // begun during a retrace still returns at the next frame start, not at once.
    while (pc::InPort(0x3DA) & 8) {
    }
    while (!(pc::InPort(0x3DA) & 8)) {
    }
  }
  static void SetDivisor(uint16_t divisor) {
    // 0x36 selects channel 0, low byte then high byte, mode 3. The divisor bytes must follow in
    // that order on port 0x40.
    pc::OutPort(0x43, 0x36);
    pc::OutPort(0x40, uint8_t(divisor));
    pc::OutPort(0x40, uint8_t(divisor >> 8));
  }
  static void InstallCounter(pc::NativeRoutine routine = CountingHandler) {
    // Vector 8 is the timer's interrupt, IRQ 0.
    pc::SetInterruptVector(8, pc::NativeAddress(routine));
  }
};

TEST_F(ClockTest, FrameStartsFollowTheSeventyHertzScan) {
  // The start ticks are floored: frame 2 is 2386362000 / 70086 = 34049.05, so 34049.
  EXPECT_EQ(pc::FrameStartTick(0), 0u);
  EXPECT_EQ(pc::FrameStartTick(1), 17024u);  // 1193181000 / 70086 = 17024.6
  EXPECT_EQ(pc::FrameStartTick(70086), 1193181000u);
  EXPECT_EQ(pc::FrameStartTick(2), 34049u);
}

TEST_F(ClockTest, WaitRetraceReturnsAtFrameStartsOneFrameApart) {
  // The hooks are on_retrace then pace; only retraces are recorded here.
  pc::SetHostHooks({RecordRetrace, nullptr});
  WaitRetrace();
  EXPECT_EQ(pc::Now(), pc::FrameStartTick(1));
  EXPECT_EQ(pc::CurrentFrame(), 1u);
  EXPECT_TRUE(pc::InVerticalRetrace());
  WaitRetrace();
  EXPECT_EQ(pc::Now(), pc::FrameStartTick(2));
  // After 98 more waits the clock is at frame 100, with exactly one retrace call per frame,
  // numbered 1 to 100.
  for (int i = 0; i < 98; ++i) WaitRetrace();
  EXPECT_EQ(pc::Now(), pc::FrameStartTick(100));
  ASSERT_EQ(g_retraces.size(), 100u);
  EXPECT_EQ(g_retraces.front(), 1u);
  EXPECT_EQ(g_retraces.back(), 100u);
}

TEST_F(ClockTest, RetraceBitIsSetOnlyForAShortTimeAfterEachFrameStart) {
  // The flag is set for 76 ticks: from the start tick through start + 75.
  const uint64_t start = pc::FrameStartTick(5);
  struct Case {
    uint64_t tick;
    bool retrace;
  } cases[] = {{start - 1, false}, {start, true}, {start + 75, true}, {start + 76, false}};
  for (const Case& c : cases) {
    pc::AdvanceTo(c.tick);
    EXPECT_EQ(pc::InVerticalRetrace(), c.retrace) << c.tick - start;
  }
}

TEST_F(ClockTest, SingleStatusReadsDoNotMoveTime) {
  // Tick 2000 is past frame 0's 76-tick retrace and before frame 1 at 17024, so the bit reads
  // clear. Now stays at 2000 because the second read does not advance time.
  pc::AdvanceTo(1000);
  pc::InPort(0x3DA);
  pc::AdvanceTo(2000);  // time moved on between the reads: not a poll
  EXPECT_EQ(pc::InPort(0x3DA) & 8, 0);
  EXPECT_EQ(pc::Now(), 2000u);
}

TEST_F(ClockTest, TimeOnlyMovesWhileTheProgramWaits) {
  // A palette port write, a mask read and a video memory poke leave the clock where it was.
  pc::AdvanceTo(500);
  pc::OutPort(0x3C8, 1);
  pc::InPort(0x21);
  pc::PokeByte(0xA000, 0, 1);
  EXPECT_EQ(pc::Now(), 500u);
}

TEST_F(ClockTest, PaceHookSeesEachTargetBeforeTheClockMoves) {
  // It is static so the capture-free lambda below can reach it.
  static std::vector<std::pair<uint64_t, uint64_t>> paces;  // (now, target)
  paces.clear();
  pc::SetHostHooks({nullptr, [](uint64_t tick) { paces.emplace_back(pc::Now(), tick); }});
  pc::AdvanceTo(100);
  pc::AdvanceTo(50000);
  ASSERT_EQ(paces.size(), 2u);
  // The pace hook runs while Now is still the old tick, so it sees each step's start and target.
  EXPECT_EQ(paces[0], std::make_pair(uint64_t(0), uint64_t(100)));
  EXPECT_EQ(paces[1], std::make_pair(uint64_t(100), uint64_t(50000)));
}

TEST_F(ClockTest, TimerRaisesItsInterruptAtTheInputRateOverTheDivisor) {
  struct Case {
    uint16_t divisor;
    int per_second;
  } cases[] = {{98, 12175}, {0, 18}, {0xFFFF, 18}, {1193, 1000}};
  for (const Case& c : cases) {
    pc::PowerOn();
    InstallCounter();
    g_interrupts = 0;
    SetDivisor(c.divisor);
    pc::AdvanceTo(pc::kTimerInputHz);
    EXPECT_EQ(g_interrupts, c.per_second) << c.divisor;
  }
}

TEST_F(ClockTest, InterruptsRunAtTheirOwnTimesBetweenRetraces) {
  InstallCounter();
  SetDivisor(98);
  // With divisor 98, interrupts fall at 98, 196, ... 980: ten by tick 1000.
  pc::AdvanceTo(1000);
  ASSERT_EQ(g_interruptTicks.size(), 10u);
  for (size_t i = 0; i < g_interruptTicks.size(); ++i)
    EXPECT_EQ(g_interruptTicks[i], 98 * (i + 1)) << i;
  // Five more interrupts end the clock on the 15th interrupt's tick, 1470.
  pc::RunTimerInterrupts(5);
  EXPECT_EQ(g_interrupts, 15);
  EXPECT_EQ(pc::Now(), 98u * 15);
}

TEST_F(ClockTest, BiosHandlerCountsTheTimeOfDay) {
  pc::AdvanceTo(pc::kTimerInputHz * 10ull);
  // Ten seconds at the power-on rate give floor(10 × 18.2) = 182 BIOS ticks. The BIOS handler also
  // leaves the line acknowledged.
  EXPECT_EQ(pc::PeekWord(0x40, 0x6C), 182);  // 18.2 per second
  EXPECT_FALSE(pc::TimerLineInService());
}

// A day is 0x1800B0 interrupts of the BIOS's 18.2 a second: the count goes
// back to 0 and the roll-over flag at 0040:0070 is set.
TEST_F(ClockTest, BiosHandlerRollsTheTimeOfDayOverAtMidnight) {
  // The count starts at 0x001800AE. The first interrupt makes it 0x1800AF; the second reaches
  // 0x1800B0, so the count wraps to zero and the flag is set.
  pc::PokeWord(0x40, 0x6C, 0x00AE);
  pc::PokeWord(0x40, 0x6E, 0x0018);
  pc::AdvanceTo(65536);
  EXPECT_EQ(pc::PeekWord(0x40, 0x6C), 0x00AF);
  EXPECT_EQ(pc::PeekByte(0x40, 0x70), 0);
  pc::AdvanceTo(65536 * 2);
  EXPECT_EQ(pc::PeekWord(0x40, 0x6C), 0);
  EXPECT_EQ(pc::PeekWord(0x40, 0x6E), 0);
  EXPECT_EQ(pc::PeekByte(0x40, 0x70), 1);
}

// The three ways a due timer request can be held off.
enum class Block { Disabled, Masked, InService };

TEST_F(ClockTest, BlockedRequestIsLatchedOnceAndTakenWhenAllowed) {
  for (Block block : {Block::Disabled, Block::Masked, Block::InService}) {
    pc::PowerOn();
    g_interrupts = 0;
    // The EOI-less handler takes the interrupt at tick 100 and leaves the line in service.
    InstallCounter(block == Block::InService ? HandlerWithoutEoi : CountingHandler);
    SetDivisor(100);
    if (block == Block::InService) {
      pc::AdvanceTo(100);  // the handler leaves the line in service
      ASSERT_EQ(g_interrupts, 1);
      ASSERT_TRUE(pc::TimerLineInService());
      g_interrupts = 0;
    } else if (block == Block::Disabled) {
      pc::DisableInterrupts();
    } else {
      // Setting bit 0 of the mask register at port 0x21 masks IRQ 0.
      pc::OutPort(0x21, pc::InPort(0x21) | 1);
    }
    pc::AdvanceTo(1000);  // nine or ten requests fall due, all blocked
    EXPECT_EQ(g_interrupts, 0);
    // CountingHandler is reinstalled so the latched request's tick is recorded.
    InstallCounter();
    if (block == Block::Disabled) pc::EnableInterrupts();
    if (block == Block::Masked) pc::OutPort(0x21, pc::InPort(0x21) & 0xFE);
    if (block == Block::InService) pc::OutPort(0x20, 0x20);
    // However many requests fell due, exactly one runs. It runs as soon as the block lifts, at
    // tick 1000, not at the tick it fell due.
    EXPECT_EQ(g_interrupts, 1) << int(block);
    ASSERT_EQ(g_interruptTicks.size(), 1u);
    EXPECT_EQ(g_interruptTicks[0], 1000u);
    g_interruptTicks.clear();
  }
}

TEST_F(ClockTest, HandlerRunsWithInterruptsDisabledAndReturnsThemEnabled) {
  // The capture-free lambda can write only statics like this one.
  static bool enabledInside = true;
  pc::SetInterruptVector(8, pc::NativeAddress([] {
                           enabledInside = pc::InterruptsEnabled();
                           pc::OutPort(0x20, 0x20);
                         }));
  // With the power-on divisor, the first interrupt comes at 65536.
  pc::AdvanceTo(65536);
  EXPECT_FALSE(enabledInside);
  EXPECT_TRUE(pc::InterruptsEnabled());
}

TEST_F(ClockTest, VectorNamingNoRoutineActsAsAcknowledgingReturn) {
  // 1234:5678 names no native routine, so taking the interrupt acts as a return that also
  // acknowledges. That is why the line is not left in service.
  pc::SetInterruptVector(8, pc::FarPtr{0x1234, 0x5678});
  pc::AdvanceTo(65536 * 3);
  EXPECT_FALSE(pc::TimerLineInService());
  InstallCounter();
  pc::AdvanceTo(65536 * 4);
  // One interrupt falls between 3 × 65536 and 4 × 65536, and it reaches the counter.
  EXPECT_EQ(g_interrupts, 1);
}

TEST_F(ClockTest, VectorWrittenStraightIntoMemoryIsFollowed) {
  static int calls = 0;
  calls = 0;
  const pc::FarPtr ours = pc::NativeAddress([] {
    ++calls;
    pc::OutPort(0x20, 0x20);
  });
  SetDivisor(100);
  // Vector 8 sits at 0000:0020, offset first and segment at 0x22. Poking memory directly, without
  // SetInterruptVector, is enough for it to be followed.
  pc::PokeWord(0, 0x20, ours.offset);
  pc::PokeWord(0, 0x22, ours.segment);
  // With divisor 100, calls come at ticks 100, 200 and 300.
  pc::AdvanceTo(300);
  EXPECT_EQ(calls, 3);
  // The next routine's address, named before any routine stands there.
  const pc::FarPtr next{uint16_t(ours.offset + 16), ours.segment};
  pc::PokeWord(0, 0x20, next.offset);
  // The requests at 400 and 500 find no routine at next.
  pc::AdvanceTo(500);  // two acknowledging returns
  EXPECT_EQ(calls, 3);
  EXPECT_FALSE(pc::TimerLineInService());
  static int laterCalls = 0;
  laterCalls = 0;
  // The test requires the next routine registered to land exactly at next. From then on the vector
  // already in memory reaches it.
  ASSERT_EQ(pc::NativeAddress([] {
              ++laterCalls;
              pc::OutPort(0x20, 0x20);
            }),
            next);
  // The requests at 600 and 700 reach the new routine.
  pc::AdvanceTo(700);
  EXPECT_EQ(laterCalls, 2);
  EXPECT_EQ(calls, 3);
}

// Without a pace hook the tool's loop is its own; with one it goes through
// AdvanceTo. Both run the same events at the same times, a retrace that
// starts with the last interrupt included.
struct ClockEvent {
  // For a retrace, number holds the frame; for an interrupt, number holds the handler's count.
  bool retrace;
  uint64_t number;  // interrupt count or frame
  uint64_t tick;
  friend bool operator==(const ClockEvent&, const ClockEvent&) = default;
  friend std::ostream& operator<<(std::ostream& out, const ClockEvent& e) {
    return out << (e.retrace ? "retrace " : "interrupt ") << e.number << " at " << e.tick;
  }
};

TEST_F(ClockTest, RunningInterruptsByCountMatchesAdvancingToEach) {
  using Event = ClockEvent;
  static std::vector<Event> events;
  static uint64_t count = 0;
  auto run = [](uint64_t n, bool paced) {
    pc::PowerOn();
    events.clear();
    count = 0;
    pc::HostHooks hooks;
    hooks.on_retrace = [](uint64_t frame) { events.push_back({true, frame, pc::Now()}); };
    // A no-op pace hook is enough to send RunTimerInterrupts through AdvanceTo.
    if (paced) hooks.pace = [](uint64_t) {};
    pc::SetHostHooks(hooks);
    pc::SetInterruptVector(8, pc::NativeAddress([] {
                             events.push_back({false, ++count, pc::Now()});
                             pc::OutPort(0x20, 0x20);
                           }));
    // 128 × 133 = 17024, so the 128th interrupt and frame 1 fall on the same tick.
    SetDivisor(133);  // frame 1 starts at tick 17024, with the 128th interrupt
    pc::RunTimerInterrupts(n);
    // A closing entry records the frame reached and the final time.
    events.push_back({false, pc::CurrentFrame(), pc::Now()});
    return events;
  };
  // 127, 128 and 129 fall just before, on and just after frame 1's start. 300 runs to 39900, past
  // frame 2 at 34049.
  for (uint64_t n : {1, 127, 128, 129, 300}) {
    const std::vector<Event> own = run(n, false);
    EXPECT_EQ(own, run(n, true)) << n;
    EXPECT_EQ(own.back().tick, 133 * n) << n;
    uint64_t frames = 0;
    while (pc::FrameStartTick(frames + 1) <= 133 * n) ++frames;
    EXPECT_EQ(own.back().number, frames) << n;
  }
}

// A handler that waits lets time run on inside it: a request that falls due
// meanwhile is latched once and taken as the handler returns, at the time it
// returns, and a frame that starts meanwhile starts inside the wait; after
// it every event still comes in time order.
TEST_F(ClockTest, EventsDueWhileTheHandlerWaitsComeInTimeOrder) {
  static std::vector<ClockEvent> events;
  events.clear();
  pc::HostHooks hooks;
  hooks.on_retrace = [](uint64_t frame) { events.push_back({true, frame, pc::Now()}); };
  pc::SetHostHooks(hooks);
  pc::SetInterruptVector(8, pc::NativeAddress([] {
                           events.push_back({false, 0, pc::Now()});
                           // Through frame 1's start (17024) and the request at 18000.
                           if (pc::Now() == 17000) pc::AdvanceTo(18500);
                           pc::OutPort(0x20, 0x20);
                         }));
  SetDivisor(1000);
  pc::AdvanceTo(40000);
  std::vector<ClockEvent> expected;
  // The request due at 18000 runs instead at 18500. Frame 2, at 34049, comes between the
  // interrupts at 34000 and 35000.
  for (uint64_t tick = 1000; tick <= 40000; tick += 1000) {
    if (tick == 18000) {
      expected.push_back({true, 1, pc::FrameStartTick(1)});
      expected.push_back({false, 0, 18500});
      continue;
    }
    if (tick == 35000) expected.push_back({true, 2, pc::FrameStartTick(2)});
    expected.push_back({false, 0, tick});
  }
  EXPECT_EQ(events, expected);
  EXPECT_EQ(pc::Now(), 40000u);
}

TEST_F(ClockTest, VectorsHoldFarPointersAtTheStartOfMemory) {
  // After PowerOn, vector 8 holds the BIOS handler.
  pc::FarPtr bios = pc::GetInterruptVector(8);
  EXPECT_EQ(pc::PeekWord(0, 0x20), bios.offset);
  EXPECT_EQ(pc::PeekWord(0, 0x22), bios.segment);
  pc::FarPtr ours = pc::NativeAddress(CountingHandler);
  EXPECT_NE(ours, bios);
  // The same routine always gets the same address.
  EXPECT_EQ(pc::NativeAddress(CountingHandler), ours);
  pc::SetInterruptVector(8, ours);
  EXPECT_EQ(pc::GetInterruptVector(8), ours);
  pc::SetInterruptVector(8, bios);
  // With the BIOS vector restored, the interrupts at 65536 and 131072 bring the day count to 2.
  pc::AdvanceTo(65536 * 2);
  EXPECT_EQ(pc::PeekWord(0x40, 0x6C), 2);
}

TEST_F(ClockTest, RuntimeErrorReportNamesTheErrorAndTheFile) {
  struct Case {
    int code;
    const char* file;
    const char* text;
  } cases[] = {
      {100, "intro", "Runtime error 100: read error on \"intro\""},
      {2, "PAL", "Runtime error 2: file not found on \"PAL\""},
      {106, "TXT", "Runtime error 106: invalid numeric format on \"TXT\""},
      {203, "", "Runtime error 203: heap overflow"},
  };
  for (const Case& c : cases) {
    try {
      // RunError must throw. The message is "Runtime error N: text", with the quoted file name
      // added when one is given. FAIL catches a return.
      pc::RunError(c.code, c.file);
      FAIL() << c.code;
    } catch (const pc::RuntimeError& error) {
      EXPECT_STREQ(error.what(), c.text);
      EXPECT_EQ(error.code, c.code);
    }
  }
}

}  // namespace
