// Where the menu and the review viewer draw on the title picture and which
// palette entries the viewer paints or fades: the program, `quillrow-pack
// check` and the pack format all take them from here.
#pragma once

namespace program {

// ---- The menu -------------------------------------------------------------
// Ten bands of 20 rows, entry n's from row 20 (n - 1).
inline constexpr int kBandRows = 20;
// The selector, 24 x 17 pixels over rows 1..17 of its band. The picture holds
// it at column 151; the menu draws it at column 148 plus its swing offset,
// which runs from 0 down to -17, so it covers columns 131..171.
inline constexpr int kSelectorWidth = 24;
inline constexpr int kSelectorRows = 17;
inline constexpr int kSelectorPictureColumn = 151;
inline constexpr int kSelectorColumn = 148;
inline constexpr int kSelectorSwing = 17;
inline constexpr int kSwingFirstColumn = kSelectorColumn - kSelectorSwing;
inline constexpr int kSwingLastColumn = kSelectorColumn + kSelectorWidth - 1;
// The label slid off to the right after Enter: 19 rows of 149 columns.
inline constexpr int kLabelColumn = 171;
inline constexpr int kLabelWidth = 149;
inline constexpr int kLabelRows = 19;

// ---- The viewer's palette entries --------------------------------------------
// The rating texts, set to black when a review opens and never restored.
inline constexpr int kRatingTextEntry = 17;
// The page text, two slots a colour from the top, faded in and out.
inline constexpr int kPageTextFirstEntry = 53;
inline constexpr int kPageTextLastEntry = 62;
// The ratings' gradient down each text row.
inline constexpr int kRatingGradientEntries[4] = {65, 69, 73, 77};
// The arrows, 74 on their centre line to 79 at the edges.
inline constexpr int kArrowFirstEntry = 74;
inline constexpr int kArrowLastEntry = 79;
// The panel frame's colour wave.
inline constexpr int kFrameWaveFirstEntry = 151;
inline constexpr int kFrameWaveLastEntry = 159;

// ---- The faces -----------------------------------------------------------
// The overall rating from which faces 3, 2 and 1 show (below the first, face 4).
inline constexpr int kFaceThresholds[3] = {30, 50, 75};

}  // namespace program
