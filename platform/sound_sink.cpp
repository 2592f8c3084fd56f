// Where the sound devices deliver what they play: one sink, set by the host,
// kept across power-on like the host's other connections.
#include "platform/internal.h"
#include "platform/sound.h"

namespace pc {

namespace {
SoundSink g_sink = nullptr;
}

void SetSoundSink(SoundSink sink) { g_sink = sink; }

namespace detail {
void EmitSound(SoundKind kind, uint16_t value) {
  if (g_sink) g_sink(kind, value, g_now);
}
}  // namespace detail

}  // namespace pc
