// Where the sound devices deliver what they play: one sink, set by the host,
// kept across power-on like the host's other connections.
#include "platform/internal.h"
#include "platform/sound.h"

namespace pc {

namespace detail {
SoundSink g_soundSink = nullptr;
}

void SetSoundSink(SoundSink sink) { detail::g_soundSink = sink; }

}  // namespace pc
