// Loading a pack's module through the real player, on a PC of its own.
#include <cstring>
#include <exception>

#include "platform/files.h"
#include "platform/machine.h"
#include "player/player.h"
#include "tools/pack/pack_tool.h"

namespace pack {

int LoadWithPlayer(const std::filesystem::path& dir, std::string* meaning) {
  try {
    pc::PowerOn();
    pc::SetCurrentDirectory(dir);
    player::PlayerStatus status = player::InitPlayer(12000, 0);
    if (status != 0) {
      *meaning = std::string("InitPlayer: ") + player::PlayerStatusText(status);
      return status;
    }
    uint8_t name[66] = {5};  // length-prefixed, with room for the loader's zero byte
    std::memcpy(name + 1, "music", 5);
    status = player::LoadModule(name);
    *meaning = player::PlayerStatusText(status);
    if (status == 0) player::ShutdownPlayer();
    return status;
  } catch (const std::exception& e) {
    *meaning = std::string("the player stopped: ") + e.what();
  } catch (...) {
    *meaning = "the player stopped";
  }
  return 255;
}

}  // namespace pack
