// The review viewer: decoding a scrambled review file and the review screen.
#pragma once

#include <cstdint>
#include <string>

namespace review {

// The one 8-bit key the review files are scrambled with (exclusive-or).
inline constexpr uint8_t kScrambleKey = 0x5A;

extern uint8_t ReviewRatings[5];     // graphics, sound, playability, design, overall
extern std::string ReviewText[101];  // lines 1..100
extern int16_t ReviewLineCount;
// The line above the page on screen: 0 on the first page, then kPageLines more
// a page (review_limits.h).
extern int16_t PageTop;

void LoadReview(int16_t entry);
void ShowReview(int16_t entry);
void WriteTextAt(int16_t x, int16_t y, int16_t c, const std::string& text);

}  // namespace review
