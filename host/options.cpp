/*
 * Reads the command line into Options, finds the installed default pack when the chosen directory
 * holds no pack, and copies that pack into a temporary directory the program can write into.
 * ParseCommandLine builds a CLI11 app. It turns --help into exit code 0 and any parse or
 * validation failure into exit code 2 with a message, and only then assigns *options. DefaultPack
 * decides whether a copy is needed. PackCopy makes the copy with CopyWholeFile, one call per
 * regular file, and removes the directory when copying fails or when the object is destroyed.
 */
#include "host/options.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <ostream>
#include <system_error>
#include <vector>

#include "host/video_output.h"
#include "outputs/output_file.h"
#include "outputs/whole_number.h"
#include "platform/files.h"
#include "program/pack_files.h"

namespace host {
namespace {

// Footer printed after the option list by --help.
constexpr const char* kHotkeys =
    "\n"
    "Keys in the window (none of them reaches the program):\n"
    "  Alt+Enter   fullscreen on/off\n"
    "  Ctrl+F5     screenshot into the snap directory\n"
    "  Ctrl+F6     start/stop recording the sound into the snap directory\n"
    "  Ctrl+F7     start/stop recording a video (.webm) into the snap directory\n"
    "  Ctrl+F8     mute on/off\n"
    "  Ctrl+F9     quit at once\n"
    "The mouse and gamepads type the program's keys:\n"
    "  mouse       wheel Up/Down, one per notch; double click or wheel press Enter;\n"
    "              back button Esc; a single click types nothing\n"
    "  gamepad     d-pad or left stick Up/Down (repeat while held), A Enter,\n"
    "              B Esc, Start y (sound on)\n"
    "\n"
    "Keys script tokens, separated by spaces or commas:\n"
    "  +N          move the script's clock N frames on\n"
    "  @N          set the script's clock to frame N\n"
    "  x           one printable character: that byte (y, Y, P, 2)\n"
    "  enter esc space tab backspace comma\n"
    "  up down left right home end pgup pgdn ins del f1 ... f10\n"
    "Frame N is the N-th vertical retrace (70 per second); keys at frame 0 wait\n"
    "before the program starts. Keys, snaps and --max-frames go up to frame\n"
    "6055430, a day of machine time. Headless, a program that waits for a key\n"
    "after the script's end stops with exit code 4; a trailing +N lets it run N\n"
    "frames more.\n"
    "\n"
    "Exit code: the program's own, a runtime error's number, 1 for a failure of the\n"
    "host (no display, too many open files), 2 for a bad command line (also an\n"
    "output that is one of the pack's files in any spelling, \"txt\" included, or\n"
    "two outputs that are one file), 3 after --max-frames, 4 when a headless\n"
    "script ran out of keys, 7 when an output asked for (--wav, --trace, --snap,\n"
    "--video, the snap directory, standard output) could not be fully written or a\n"
    "snap's frame never came; the reason is printed. A reader that goes away (a\n"
    "broken pipe) ends the run with 7, the other outputs whole. SIGINT, SIGTERM\n"
    "and SIGHUP end the run with its outputs whole and exit code 128 + the\n"
    "signal's number. --wav - and --trace - stream to standard output; a FIFO\n"
    "nothing reads is refused.\n";

}  // namespace

// Parses into a local Options, so *options keeps its old value on every early return. The checks
// run in a fixed order: CLI11 parsing, --max-frames, the --video suffix, the keys script, then the
// snap list. The first one that fails decides the message.
std::optional<int> ParseCommandLine(int argc, const char* const* argv, Options* options,
                                    std::ostream& out, std::ostream& err) {
  Options parsed;
  std::string keys_text, snaps_text;
  CLI::App app{"Quillrow: ten game reviews with music, on an emulated DOS PC.", "quillrow"};
  app.footer(kHotkeys);
  CLI::Option* pack =
      app.add_option("--pack", parsed.pack,
                     "Directory the program runs in (its DOS current directory); without it, "
                     "the current directory, or the installed default pack where that holds "
                     "no pack")
          ->check(CLI::ExistingDirectory)
          ->capture_default_str();
  app.add_flag("--headless", parsed.headless,
               "No window and no sound device; the clock jumps from event to event");
  app.add_option("--keys", keys_text, "Keys typed at given frames (see below)");
  app.add_option("--snap", snaps_text,
                 "Frames whose screen is saved, and \"end\" for the last screen");
  app.add_option("--snap-dir", parsed.snap_dir, "Where snaps and screenshots go")
      ->capture_default_str();
  app.add_option("--wav", parsed.wav, "Write everything the sound device is sent to this WAV file");
  app.add_option("--trace", parsed.trace, "Write one line per frame: frame, mode, drive A lamp");
  app.add_option("--video", parsed.video,
                 "Write what the screen showed and the sound played to this video file, "
                 "70.086 frames a second at 640x480: FILE.webm (VP9 and Opus) to share, "
                 "FILE.mkv (FFV1 and FLAC) to keep without loss");
  // Taken as text and checked below against 1..kMostFrames, so 0 or a value past a day is refused
  // with exit code 2.
  std::string max_frames_text;
  const CLI::Option* max_frames =
      app.add_option("--max-frames", max_frames_text,
                     "Stop after this frame with exit code 3 (at most 6055430, a day)");
  app.add_option("--scale", parsed.scale, "Window size: 320x240 times this")
      ->check(CLI::Range(1, 10))
      ->capture_default_str();
  app.add_flag("--fullscreen", parsed.fullscreen, "Start in fullscreen");
  app.add_flag("--vsync", parsed.vsync, "Present frames in step with the display");
  app.add_flag("--mute", parsed.mute, "Start with the sound muted (Ctrl+F8 toggles)");

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    out << app.help();
    return 0;
  } catch (const CLI::ParseError& e) {
    // The parser's words echo what was typed: control characters as \xNN.
    err << "quillrow: " << Shown(e.what()) << "\nRun 'quillrow --help' for the options.\n";
    return 2;
  }
  // Tells an explicit "--pack ." apart from the default ".", because DefaultPack never replaces an
  // explicitly given pack.
  parsed.pack_given = pack->count() > 0;
  std::string error;
  // count() tells whether the option appeared at all. Without it, max_frames stays 0, which means
  // no limit.
  if (max_frames->count() > 0 &&
      !ParseWholeNumber(max_frames_text, 1, kMostFrames, &parsed.max_frames)) {
    err << "quillrow: --max-frames: must be a whole number from 1 to " << kMostFrames
        << " (a day of machine time)\nRun 'quillrow --help' for the options.\n";
    return 2;
  }
  VideoKind video_kind;
  if (!parsed.video.empty() && !VideoKindForPath(parsed.video, &video_kind)) {
    err << "quillrow: --video: " << Shown(parsed.video.string()) << ": a video's name ends in "
        << kVideoExtensions << "\nRun 'quillrow --help' for the options.\n";
    return 2;
  }
  // The || short-circuits: when the keys script is bad, its error is reported and the snap list is
  // not parsed.
  if (!ParseKeysScript(keys_text, &parsed.keys, &error) ||
      !ParseSnapList(snaps_text, &parsed.snaps, &error)) {
    err << "quillrow: " << error << "\nRun 'quillrow --help' for the options.\n";
    return 2;
  }
  *options = std::move(parsed);
  return std::nullopt;
}

// A match for any name in kPackFileNames, as FindDosName finds it, is enough to count the
// directory as a pack.
bool HoldsAnyPackFile(const std::filesystem::path& directory) {
  for (const char* name : program::kPackFileNames)
    if (!pc::FindDosName(directory, name).empty()) return true;
  return false;
}

std::filesystem::path DefaultPack(const Options& options, const std::filesystem::path& executable) {
  // A directory with any of a pack's files holds a pack, broken or not: the
  // program runs it and says what is wrong, rather than quietly another.
  if (options.pack_given || HoldsAnyPackFile(options.pack)) return {};
  // canonical resolves symlinks, so a link to the binary still looks beside the real one. If it
  // fails, there is no default pack. Example: /usr/bin/quillrow tries /usr/share/quillrow/pack,
  // then /usr/bin/pack.
  std::error_code error;
  std::filesystem::path bin = std::filesystem::canonical(executable, error).parent_path();
  if (error) return {};
  // The first candidate that holds the palette file wins, so the installed layout beats the build
  // tree's.
  for (const std::filesystem::path& candidate :
       {bin.parent_path() / "share" / "quillrow" / "pack", bin / "pack"})
    if (!pc::FindDosName(candidate, program::kPaletteFileName).empty()) return candidate;
  return {};
}

namespace {

// Where temporary files go: $TMPDIR, or /tmp where it is unset or empty, as
// the C library takes it.
std::filesystem::path TemporaryDirectory() {
  const char* tmpdir = std::getenv("TMPDIR");
  return tmpdir && *tmpdir ? std::filesystem::path(tmpdir) : std::filesystem::path("/tmp");
}

// Copies the regular file `from` to the new file `to`; 0, or the errno of
// the call that failed, so that a full disk says "No space left on device".
int CopyWholeFile(const std::filesystem::path& from, const std::filesystem::path& to) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return errno;
  // O_EXCL makes the copy fail instead of overwriting a file that already exists at `to`.
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (out < 0) {
    const int failure = errno;
    ::close(in);
    return failure;
  }
  int failure = 0;
  char buffer[65536];
  for (;;) {
    // A read interrupted by a signal is retried. Any other read error keeps its errno, and 0 means
    // end of file.
    ssize_t got = ::read(in, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) failure = errno;
    if (got <= 0) break;
    // Loops over short writes. A write that returns 0 counts as ENOSPC, so the loop cannot spin
    // forever.
    for (ssize_t done = 0; done < got && failure == 0;) {
      const ssize_t n = ::write(out, buffer + done, size_t(got - done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) failure = n < 0 ? errno : ENOSPC;
      if (n > 0) done += n;
    }
    if (failure != 0) break;
  }
  // Closing the output can report a write error that showed up late, so that error is kept unless
  // an earlier one was already recorded. The result of closing the input is ignored.
  if (::close(out) != 0 && failure == 0) failure = errno;
  ::close(in);
  return failure;
}

}  // namespace

PackCopy::PackCopy(const std::filesystem::path& pack, std::string* error) {
  const std::filesystem::path temp = TemporaryDirectory();
  std::string name = (temp / "quillrow-XXXXXX").string();
  // mkdtemp replaces the XXXXXX inside name's own buffer and creates a directory with a unique
  // name.
  if (mkdtemp(name.data()) == nullptr) {
    *error = "cannot make a temporary directory for the default pack in " + Shown(temp.string()) +
             ": " + std::strerror(errno);
    return;
  }
  std::filesystem::path directory = name;
  std::error_code code;
  std::string failure;
  // A listing that fails half way is an error too, not an exception.
  for (std::filesystem::directory_iterator it(pack, code), end; !code && it != end;
       it.increment(code)) {
    std::error_code unknown;
    // Only regular files are copied. Subdirectories, other kinds of entry and entries whose type
    // cannot be read are skipped.
    if (!it->is_regular_file(unknown)) continue;
    const std::filesystem::path copy = directory / it->path().filename();
    if (const int copied = CopyWholeFile(it->path(), copy); copied != 0) {
      failure = Shown(copy.string()) + ": " + std::strerror(copied);
      break;
    }
  }
  // Only the listing sets code, because a failed copy breaks out before the next increment.
  if (code) failure = code.message();
  if (!failure.empty()) {
    *error = "cannot copy the default pack " + Shown(pack.string()) + " to " +
             Shown(directory.string()) + ": " + failure;
    // The partial copy is removed and its result ignored. path_ stays empty, which is how the
    // caller learns of the failure.
    std::filesystem::remove_all(directory, code);
    return;
  }
  path_ = directory;
}

PackCopy::~PackCopy() {
  std::error_code ignored;
  // Removes the whole copy, including anything the program wrote into it, but only for a copy that
  // succeeded.
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

}  // namespace host
