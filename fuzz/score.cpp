#include "fuzz/targets.h"
#include "tools/pack/compose.h"
#include "tools/render/render.h"

namespace fuzz {

// Whatever the composer makes of a score, the player loads.
void FuzzScore(const uint8_t* data, size_t size) {
  const std::string score(reinterpret_cast<const char*>(data), size);
  pack::ComposedModule module;
  std::string why;
  if (!pack::ComposeModule(score, &module, &why)) {
    Check(!why.empty(), "a refused score is explained");
    return;
  }
  const std::string path = WriteScratch("music", module.bytes.data(), module.bytes.size());
  render::Length length;
  length.byInterrupts = true;
  length.interrupts = 1000;
  render::Sound sound;
  const player::PlayerStatus status =
      render::RenderToMemory(path, render::Device{}, 12000, length, &sound, &why);
  // A module the player's limits refuse is status 2, never a fault.
  Check(status == 0 || status == 2, "a composed module loads or is refused for its size");
}

}  // namespace fuzz
