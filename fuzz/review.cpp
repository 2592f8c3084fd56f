/*
 * Writes the input as REV1 and loads it through the viewer on a powered-on machine. It then
 * compares the viewer's stop, ratings and lines with what DecodeReview makes of the descrambled
 * bytes.
 */
#include "review/review.h"

#include <algorithm>

#include "formats/pack_text.h"
#include "fuzz/targets.h"
#include "platform/files.h"
#include "platform/machine.h"
#include "review/review_limits.h"

namespace fuzz {

// The viewer and `quillrow-pack check` must read a review file alike: the
// same stop, ratings and lines.
void FuzzReview(const uint8_t* data, size_t size) {
  WriteScratch("REV1", data, size);
  // The machine is powered on before the directory is set, and LoadReview(1) then opens REV1 from
  // the scratch directory.
  pc::PowerOn();
  pc::SetCurrentDirectory(ScratchDirectory());
  int stop = 0;
  try {
    review::LoadReview(1);
  } catch (const pc::RuntimeError& error) {
    stop = error.code;
  }
  // Only the bytes the viewer's buffer holds are decoded, the same cut that ReadReview makes.
  const size_t kept = std::min(size, size_t(review::kReviewBufferBytes));
  const pack::DecodedReview decoded =
      pack::DecodeReview(pack::Scramble(std::string(reinterpret_cast<const char*>(data), kept)));
  if (!decoded.ok) {
    Check(stop == 106, "a rating that is no number stops the viewer with error 106");
    return;
  }
  Check(stop == 0, "the viewer reads what check reads");
  for (int k = 0; k < 5; ++k) {
    Check(review::ReviewRatings[k] == uint8_t(decoded.ratings[k]), "the same ratings");
  }
  const size_t lines = std::min(decoded.lines.size(), size_t(review::kMaxLines));
  Check(review::ReviewLineCount == int16_t(lines), "the same number of lines");
  for (size_t i = 0; i < lines; ++i) {
    Check(review::ReviewText[i + 1] == decoded.lines[i], "the same lines");
  }
}

}  // namespace fuzz
