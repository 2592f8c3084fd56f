// What the program and its page (host/web/page) say to each other in
// numbers and names. The page reads them from page-constants.js, which the
// web build writes from this file: one declaration a line, a number or a
// string, so that the two can never disagree.
#pragma once

#include <cstdint>

namespace host::page {

// Modifier bits the page sends with each key.
inline constexpr int kModifierShift = 1;
inline constexpr int kModifierCtrl = 2;
inline constexpr int kModifierAlt = 4;
inline constexpr int kModifierMeta = 8;
inline constexpr int kModifierAltGraph = 16;

// What the page asks of the program between frames.
inline constexpr int kActionNone = 0;
inline constexpr int kActionCapture = 1;
inline constexpr int kActionRestart = 2;

// What the program reports besides a run's exit code.
inline constexpr int kReportRunBegins = -2;
inline constexpr int kReportHolding = -1;
inline constexpr int kReportHostError = 2;

// A picture of the screen is named this and the frame, in six digits.
inline constexpr char kSnapshotStem[] = "frame-";

// A gamepad's stick, of full travel 32768: past kStickEngage it types a
// direction, which holds until the stick comes inside kStickRelease (a
// quarter, which worn sticks rest within) or crosses to the other side.
inline constexpr int kStickFullTravel = 32768;
inline constexpr int kStickEngage = 16384;
inline constexpr int kStickRelease = 8000;

}  // namespace host::page
