// The review screen's two pictures: the rating panel and the face pictures,
// built from the text art in review/art/.
#pragma once

#include <cstdint>

namespace review {

// 60 stored rows of 320 palette indices, drawn as one run from screen offset
// 48001: stored (r, c) shows at screen (150 + r, c + 1), and stored column
// 319 at (151 + r, 0), where it forms the frame's left edge.
inline constexpr int kPanelBytes = 19200;
extern uint8_t RatingPanel[kPanelBytes];

// 200 x 50, row-major: a grid in index 4 and four 48 x 48 faces; face k
// starts at column 49 x (k - 1).
inline constexpr int kFacesWidth = 200;
inline constexpr int kFacesHeight = 50;
extern uint8_t FacePictures[kFacesHeight * kFacesWidth];

// Fills both pictures; later calls do nothing.
void BuildReviewPictures();

// The text art the pictures come from (generated from review/art/*.txt).
extern const char kFacesArt[];
extern const char kPanelFontArt[];

}  // namespace review
