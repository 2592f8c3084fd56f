/*
 * Writes the input as a PNG file and reads it as a title picture: success must give exactly
 * kPictureBytes pixels, and failure must give a reason.
 */
#include "fuzz/targets.h"
#include "tools/pack/picture.h"

namespace fuzz {

void FuzzPng(const uint8_t* data, size_t size) {
  const std::string path = WriteScratch("title.png", data, size);
  pack::Picture picture;
  std::string why;
  if (pack::ReadPicturePng(path, &picture, &why)) {
    Check(picture.pixels.size() == size_t(pack::kPictureBytes), "a picture of 320 x 200");
  } else {
    Check(!why.empty(), "a refused picture is explained");
  }
}

}  // namespace fuzz
