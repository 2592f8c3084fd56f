// Which of the four face pictures a review shows: the viewer draws it and
// `quillrow-pack check` reports it, from this one function.
#pragma once

#include <cstdint>

#include "program/layout.h"

namespace review {

// Face 1 (the best) to 4 for the overall rating as the viewer holds it, a byte.
inline int FaceForRating(uint8_t overall) {
  int face = 4;
  for (int threshold : program::kFaceThresholds) face -= overall >= threshold;
  return face;
}

}  // namespace review
