// A review laid out for reading as page text: what the viewer shows of a
// review file, decoded by the viewer's own reading of it, as a heading, the
// five ratings and paragraphs. The browser edition's "Read as text" and its
// screen-reader line show it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pack {

struct ReviewReading {
  bool ok = false;
  std::string error;                    // UTF-8: why the viewer would stop on this review
  uint8_t ratings[5] = {};              // as the viewer shows them, in percent
  std::vector<std::string> header;      // the lines before the first empty or rule line
  std::vector<std::string> paragraphs;  // the body's wrapped lines joined again
};

// `plain` is the descrambled file as the viewer keeps it (code page 437).
// The reading ends where the viewer's does: its buffer and its 100 lines.
ReviewReading ReadReview(const std::string& plain);

}  // namespace pack
