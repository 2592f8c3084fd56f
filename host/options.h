// The host's command line. The program itself reads none: these options set
// up the emulated machine and the window or headless run around it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>

#include "host/keys_script.h"

namespace host {

struct Options {
  std::filesystem::path pack = ".";  // stands for DOS's current directory
  bool pack_given = false;           // --pack on the command line
  bool headless = false;
  KeysScript keys;
  SnapList snaps;
  std::filesystem::path snap_dir = "snaps";
  std::filesystem::path wav;    // empty: no recording
  std::filesystem::path trace;  // empty: no trace
  std::filesystem::path video;  // empty: no video
  uint64_t max_frames = 0;      // 0: no limit
  int scale = 3;
  bool fullscreen = false;
  bool vsync = false;
  bool mute = false;
};

// Parses argv into *options. Returns an exit code when the run should not
// go on: 0 after --help (printed on `out`), 2 after a bad command line (a
// message on `err`); std::nullopt to run.
std::optional<int> ParseCommandLine(int argc, const char* const* argv, Options* options,
                                    std::ostream& out, std::ostream& err);

// The default pack that comes with the program, for someone who typed its
// name in a directory with no pack (none of a pack's files, in any
// spelling): `share/quillrow/pack` beside the `bin` that holds `executable`,
// or the build tree's `pack` beside it. Empty when --pack was given, when
// options.pack holds any pack file (a broken pack is still the one meant),
// or when there is none.
std::filesystem::path DefaultPack(const Options& options, const std::filesystem::path& executable);

// A private copy of a pack in a fresh temporary directory, removed again with
// this object: the program writes "txt" into its directory, and an installed
// pack is not writable.
class PackCopy {
 public:
  // Empty path() with `error` set when the copy failed.
  PackCopy(const std::filesystem::path& pack, std::string* error);
  ~PackCopy();
  PackCopy(const PackCopy&) = delete;
  PackCopy& operator=(const PackCopy&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace host
