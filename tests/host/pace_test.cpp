#include "host/pace.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "platform/machine.h"

namespace host {
namespace {

using Clock = PaceClock::Clock;
using std::chrono::milliseconds;

// Virtual time given in milliseconds of the timer's input clock.
uint64_t Ticks(double ms) { return uint64_t(ms * pc::kTimerInputHz / 1000.0); }
double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

TEST(PaceClock, HoldsVirtualTimeToTheWallClock) {
  PaceClock pace;
  const Clock::time_point t0{};
  const uint64_t start = 5000;
  EXPECT_EQ(pace.Deadline(start, t0), t0);  // the first call anchors
  EXPECT_NEAR(Ms(pace.Deadline(start + Ticks(14.3), t0) - t0), 14.3, 0.01);
  EXPECT_NEAR(Ms(pace.Deadline(start + pc::kTimerInputHz, t0) - t0), 1000.0, 0.01);
}

TEST(PaceClock, SpeedChangesKeepTheMappingContinuous) {
  PaceClock pace;
  const Clock::time_point t0{};
  pace.Deadline(0, t0);
  const uint64_t at = Ticks(500);
  const auto before = pace.Deadline(at, t0);
  pace.SetSpeed(0.99, at, t0);
  EXPECT_EQ(pace.Deadline(at, t0), before);
  // Slower machine: one more virtual second takes longer on the wall.
  EXPECT_NEAR(Ms(pace.Deadline(at + Ticks(1000), t0) - before), 1000.0 / 0.99, 0.01);
}

TEST(PaceClock, FallingFarBehindStartsAfreshInsteadOfRacing) {
  PaceClock pace;
  const Clock::time_point t0{};
  pace.Deadline(0, t0);
  // The host stalled for a second; the machine is only 20 ms on.
  const Clock::time_point late = t0 + milliseconds(1000);
  EXPECT_EQ(pace.Deadline(Ticks(20), late), late);
  EXPECT_NEAR(Ms(pace.Deadline(Ticks(34.3), late) - late), 14.3, 0.01);
  // A small lag is caught up, not forgotten.
  const Clock::time_point slightly = late + milliseconds(50);
  EXPECT_NEAR(Ms(pace.Deadline(Ticks(20 + 40), slightly) - late), 40.0, 0.01);
}

TEST(FillSteer, SteersTowardsTheTarget) {
  const struct {
    double fill;
    double low, high;  // expected speed range
  } cases[] = {
      {0.060, 1.0, 1.0},     // on target: real time
      {0.0, 1.005, 1.05},    // empty: hurry
      {0.040, 1.001, 1.01},  // low: hurry a little
      {0.080, 0.99, 0.999},  // too full: slow down
      {1.0, 0.95, 0.99},     // far too full: slow down, within bounds
  };
  for (const auto& c : cases) {
    FillSteer steer(0.060);
    const double speed = steer.Update(c.fill);
    EXPECT_GE(speed, c.low - 1e-12) << c.fill;
    EXPECT_LE(speed, c.high + 1e-12) << c.fill;
  }
}

TEST(FillSteer, ReactsToTheTrendNotToOneFramesJitter) {
  FillSteer steer(0.060);
  for (int i = 0; i < 200; ++i) steer.Update(0.060);
  // One frame's burst of samples barely moves it...
  EXPECT_GT(steer.Update(0.120), 0.999);
  // ...a lasting excess slows the machine clearly.
  double speed = 1.0;
  for (int i = 0; i < 300; ++i) speed = steer.Update(0.120);
  EXPECT_LT(speed, 0.99);
}

TEST(FillSteer, FollowsASoundCardOffItsRateForAnHour) {
  // A card off its nominal rate drains or floods the buffer unless the
  // machine follows it; the fill must stay near the target all hour.
  const double target = 0.060, frame = 1 / 70.086;
  for (double card_speed : {0.96, 0.999, 1.0, 1.002, 1.04}) {
    FillSteer steer(target);
    double fill = target, speed = 1.0, lowest = 1, highest = 0;
    for (int i = 0; i < 70 * 3600; ++i) {
      // A frame's samples arrive at once; the card takes them evenly.
      fill += frame * speed - frame * card_speed;
      speed = steer.Update(fill);
      if (i > 70 * 120) {
        lowest = std::min(lowest, fill);
        highest = std::max(highest, fill);
      }
    }
    EXPECT_GT(lowest, 0.5 * target) << card_speed;   // never near running dry
    EXPECT_LT(highest, 1.5 * target) << card_speed;  // no growing latency
    EXPECT_NEAR(speed, card_speed, 0.001) << card_speed;
  }
}

TEST(SampleRing, PrimesBeforeGivingAndCountsUnderrunsOnlyWhenSoundGoesOn) {
  SampleRing ring(100, 4);
  int16_t out[8];
  const int16_t in[] = {1, 2, 3};
  ring.Push(in, 3);
  EXPECT_EQ(ring.Pop(out, 2), 0u);  // still priming
  ring.Push(in, 3);
  ASSERT_EQ(ring.Pop(out, 2), 2u);
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(out[1], 2);
  EXPECT_EQ(ring.Pop(out, 8), 4u);  // ran dry
  EXPECT_TRUE(ring.priming());
  EXPECT_EQ(ring.underruns(), 0u);  // the sound may simply have stopped...
  ring.Push(in, 1);
  EXPECT_EQ(ring.underruns(), 1u);  // ...but it went on: that was an underrun
  ring.Clear();
  ring.Push(in, 3);
  EXPECT_EQ(ring.underruns(), 1u);
}

TEST(SampleRing, WrapsAroundAndDropsWhatDoesNotFit) {
  SampleRing ring(5, 0);
  std::vector<int16_t> in(4);
  std::iota(in.begin(), in.end(), 10);
  int16_t out[5];
  ring.Push(in.data(), 4);
  ASSERT_EQ(ring.Pop(out, 3), 3u);
  ring.Push(in.data(), 4);  // 1 + 4 = 5: fits across the end
  EXPECT_EQ(ring.dropped(), 0u);
  ring.Push(in.data(), 2);
  EXPECT_EQ(ring.dropped(), 2u);
  ASSERT_EQ(ring.Pop(out, 5), 5u);
  EXPECT_EQ(std::vector<int16_t>(out, out + 5), (std::vector<int16_t>{13, 10, 11, 12, 13}));
}

}  // namespace
}  // namespace host
