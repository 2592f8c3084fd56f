// Placeholder, replaced by the generated glyphs.
#include "platform/internal.h"
namespace pc::detail {
const uint8_t kFont8x16[256][16] = {};
}
