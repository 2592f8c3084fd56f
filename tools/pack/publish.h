// The one-file disk: the browser edition's page with a pack inside it, a
// single HTML file that runs opened from a disk, with no server and no
// network.
#pragma once

#include <filesystem>
#include <string>

#include "tools/pack/pack_tool.h"

namespace pack {

// The page the web build makes for it, with the marker its pack replaces
// (formats/pack_records.h).
inline constexpr const char* kDiskPageName = "quillrow-disk.html";

// Where the disk's page is for a tool at `tool`: installed beside the tools'
// data (share/quillrow/web), or made by the web build of the tool's source
// tree (build-web/site beside the tool's build directory). Empty when
// neither has it.
std::filesystem::path FindDiskPage(const std::filesystem::path& tool);

// Writes OUT: the page with the pack of `pack_dir` in it, once the pack
// passes CheckPack. Nothing is written for a pack the program cannot run.
Report PublishPack(const std::filesystem::path& pack_dir, const std::filesystem::path& page,
                   const std::filesystem::path& out, ModuleLoader loader);

}  // namespace pack
