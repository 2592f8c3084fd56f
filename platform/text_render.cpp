// What the monitor shows. In mode 13h the picture is the video memory bytes
// seen through the DAC. In text mode the adapter draws each cell of the text
// page as an 8x16 glyph: the attribute's low nibble is the foreground colour,
// bits 4-6 the background (bit 7 would blink; the adapter here ignores it),
// and each colour goes through the attribute controller's default mapping and
// then the DAC. The cursor is drawn steady, not blinking, so every frame of a
// run is the same picture.
#include <cstring>

#include "platform/internal.h"
#include "platform/memory.h"
#include "platform/video.h"

namespace pc {

namespace {
constexpr int kColumns = kTextColumns, kRows = kTextRows;
constexpr uint8_t kAttributeMapping[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};

// The scan lines of a 16-line cell the cursor covers. The BIOS keeps cursor
// shapes in the 8-line terms of older adapters (6-7 by default) and the
// adapter stretches them to the taller cell.
bool CursorLines(int* first, int* last) {
  uint8_t start, end;
  detail::CursorShape(&start, &end);
  if (start & 0x20) return false;  // hidden
  start &= 0x1F;
  end &= 0x1F;
  if (start > end) return false;
  if (end < 8) {
    *first = start * 2 + 1;
    *last = end * 2 + 1;
  } else {
    *first = start;
    *last = end;
  }
  if (*first > 15) return false;
  if (*last > 15) *last = 15;
  return true;
}
}  // namespace

ScreenImage CaptureScreen() {
  ScreenImage image;
  const uint8_t(*dac)[3] = detail::DacTable();
  for (int i = 0; i < 256; ++i)
    for (int c = 0; c < 3; ++c) image.palette[i][c] = EightBitLevel(dac[i][c]);
  if (VideoMode() == kGraphicsMode) {
    image.width = kGraphicsWidth;
    image.height = kGraphicsHeight;
    image.indexed = true;
    image.pixels.resize(kGraphicsBytes);
    CopyOut(image.pixels.data(), kVideoSegment, 0, kGraphicsBytes);
    return image;
  }
  image.width = kTextWidth;
  image.height = kTextHeight;
  image.pixels.assign(size_t(image.width) * image.height * 3, 0);
  int cursorRow, cursorColumn, cursorFirst = 0, cursorLast = -1;
  detail::CursorPosition(&cursorRow, &cursorColumn);
  if (!CursorLines(&cursorFirst, &cursorLast)) cursorRow = -1;
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      uint16_t cell = uint16_t((row * kColumns + column) * 2);
      uint8_t character = PeekByte(kTextSegment, cell);
      uint8_t attribute = PeekByte(kTextSegment, uint16_t(cell + 1));
      const uint8_t* fg = image.palette[kAttributeMapping[attribute & 0x0F]];
      const uint8_t* bg = image.palette[kAttributeMapping[(attribute >> 4) & 0x07]];
      const uint8_t* glyph = detail::kFont8x16[character];
      bool cursorHere = row == cursorRow && column == cursorColumn;
      for (int y = 0; y < kTextGlyphHeight; ++y) {
        uint8_t bits = glyph[y];
        if (cursorHere && y >= cursorFirst && y <= cursorLast) bits = 0xFF;
        uint8_t* out = &image.pixels[((size_t(row) * kTextGlyphHeight + y) * image.width +
                                      column * kGlyphWidth) *
                                     3];
        for (int x = 0; x < kGlyphWidth; ++x, out += 3)
          std::memcpy(out, (bits & (0x80 >> x)) ? fg : bg, 3);
      }
    }
  }
  return image;
}

std::string TextScreenUtf8() {
  if (VideoMode() == 0x13) return {};
  std::string text;
  for (int row = 0; row < kRows; ++row) {
    std::string line(kColumns, ' ');
    for (int column = 0; column < kColumns; ++column)
      line[column] = char(PeekByte(kTextSegment, uint16_t((row * kColumns + column) * 2)));
    text += Cp437ToUtf8(line);
    text += '\n';
  }
  return text;
}

}  // namespace pc
