/*
 * Writes the input as a module file and renders 3000 interrupts of it on each of four output
 * devices. Every device that loads the module must give one value per interrupt.
 */
#include "fuzz/targets.h"
#include "tools/render/render.h"

namespace fuzz {

void FuzzModule(const uint8_t* data, size_t size) {
  const std::string path = WriteScratch("music", data, size);
  constexpr uint64_t kInterrupts = 3000;
  static const char* const kDevices[] = {"sb", "speaker", "dac:0x378", "lpt:0x378"};
  render::Length length;
  length.byInterrupts = true;
  length.interrupts = kInterrupts;
  for (size_t d = 0; d < std::size(kDevices); ++d) {
    render::Device device;
    std::string why;
    Check(render::ParseDevice(kDevices[d], &device, &why), "the device parses");
    render::Sound direct;
    const player::PlayerStatus status =
        render::RenderToMemory(path, device, 12000, length, &direct, &why, render::Path::Direct);
    // A module the player refuses is skipped on that device, so only modules that load are
    // checked.
    if (status != 0) continue;
    Check(direct.values.size() == kInterrupts, "one value an interrupt");
    // One device a run also goes through the emulated timer and interrupt
    // controller, which must send the very same values.
    if (d != size % std::size(kDevices)) continue;
    // The device is picked by the input's size: a 10-byte input gives index 2, "dac:0x378", so the
    // machine path runs at most once for each input.
    render::Sound machine;
    Check(render::RenderToMemory(path, device, 12000, length, &machine, &why,
                                 render::Path::Machine) == status,
          "the machine path loads as the direct one");
    Check(machine.values == direct.values, "the machine path sends the direct path's values");
  }
}

}  // namespace fuzz
