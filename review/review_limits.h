// What a review file may hold and how much of it the viewer shows: the
// viewer reads within these limits and the pack tool checks and builds
// against them.
#pragma once

#include <cstdint>

namespace review {

// The viewer's buffer: a larger file keeps its first 10000 bytes.
inline constexpr uint32_t kReviewBufferBytes = 10000;
// Lines kept: a longer text keeps its first 100.
inline constexpr int kMaxLines = 100;
// Lines on a page; Page Down moves on by a page while lines lie past it.
inline constexpr int kPageLines = 17;
// Text cells of 8 x 8 pixels across the screen in mode 13h.
inline constexpr int kScreenColumns = 40;
// A page line starts at column 0 and is drawn from cell 1, so 39 of its
// characters show.
inline constexpr int kDrawnColumns = kScreenColumns - 1;

}  // namespace review
