// Loading a pack's module through the real player, on a PC of its own.
#include <exception>
#include <string>

#include "platform/machine.h"
#include "player/load_failure.h"
#include "program/pack_files.h"
#include "tools/pack/pack_tool.h"

namespace pack {

// Powers on a fresh emulated PC and loads the pack's module as the player would, at rate 12000
// with device word 0. It returns the player's status with its explanation in meaning; an exception
// gives 255 instead.
int LoadWithPlayer(const std::filesystem::path& dir, std::string* meaning) {
  try {
    pc::PowerOn();
    const char* failed = "";
    const player::PlayerStatus status =
        player::LoadForPlayback(dir / program::kModuleFileName, 12000, 0, &failed);
    *meaning = player::LoadFailureText(failed, status, dir / program::kModuleFileName);
    // Only a failed InitPlayer gets its name put in front of the explanation.
    if (status != 0 && std::string(failed) == "InitPlayer") *meaning = "InitPlayer: " + *meaning;
    player::ShutdownPlayer();
    return status;
  } catch (const std::exception& e) {
    *meaning = std::string("the player stopped: ") + e.what();
  } catch (...) {
    *meaning = "the player stopped";
  }
  return 255;
}

}  // namespace pack
