// Why a player call failed, in words, for the tools' messages. The status
// numbers stay the player's own; this only tells apart the causes one number
// stands for: LoadModule's 2 is "too many patterns", "sample data too far
// into the file" and "no memory" alike, and the module's header says which.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "player/player.h"

namespace player {

// `call` is the call that failed ("InitPlayer" or "LoadModule", as
// LoadForPlayback names it), `module` the module file it was loading; a name
// is looked up as DOS looks it up in the file's folder.
std::string LoadFailureText(std::string_view call, PlayerStatus status,
                            const std::filesystem::path& module);

}  // namespace player
