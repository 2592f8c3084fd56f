#include "host/run_outputs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ostream>
#include <system_error>
#include <vector>

#include "host/runner.h"
#include "host/snapshot.h"
#include "outputs/output_file.h"
#include "platform/dos_names.h"
#include "platform/machine.h"
#include "program/pack_files.h"

namespace host {
namespace {

namespace fs = std::filesystem;

// The files of the pack the run reads (and "txt", which the program writes).
std::vector<fs::path> PackFiles(const fs::path& pack) {
  std::vector<fs::path> files;
  const auto add = [&](const char* name) {
    const fs::path path = pc::FindDosName(pack, name);
    if (!path.empty()) files.push_back(path);
  };
  for (const char* name : program::kPackFileNames) add(name);
  add(program::kPlainTextName);
  return files;
}

// The pack's names as DOS keeps them, "TXT" included.
std::vector<std::string> PackNames() {
  std::vector<std::string> names;
  for (const char* name : program::kPackFileNames) names.push_back(pc::DosUpperCase(name));
  names.push_back(pc::DosUpperCase(program::kPlainTextName));
  return names;
}

// Whether `output`, not there yet, would be made as one of the pack's files
// in any spelling: a new "PAL" beside "pal" sorts first and is read instead.
// A symbolic link is followed one step, as the open would.
bool WouldBePackFile(const fs::path& output, const fs::path& pack) {
  const std::vector<std::string> names = PackNames();
  if (pc::IsDosNameIn(output, pack, names)) return true;
  std::error_code error;
  if (!fs::is_symlink(output, error)) return false;
  fs::path target = fs::read_symlink(output, error);
  if (error) return false;
  if (target.is_relative()) target = output.parent_path() / target;
  return pc::IsDosNameIn(target, pack, names);
}

// The file an output names, to compare two outputs: standard output as the
// file it is; false when there is none yet.
bool StatOutput(const fs::path& output, struct stat* info) {
  if (NamesStandardOutput(output)) return ::fstat(STDOUT_FILENO, info) == 0;
  return ::stat(output.c_str(), info) == 0;
}

// Whether two outputs are one file: by device and inode when it is there
// (standard output included), by their paths when it is not yet.
bool OneFile(const fs::path& a, const fs::path& b) {
  if (NamesStandardOutput(a) && NamesStandardOutput(b)) return true;
  struct stat first, second;
  const bool a_there = StatOutput(a, &first), b_there = StatOutput(b, &second);
  // A device (/dev/null twice) takes any number of writers.
  if (a_there && b_there)
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino &&
           !S_ISCHR(first.st_mode);
  if (a_there != b_there) return false;
  std::error_code error;
  const fs::path canonical_a = fs::weakly_canonical(a, error);
  const fs::path canonical_b = fs::weakly_canonical(b, error);
  return !error && canonical_a == canonical_b;
}

}  // namespace

RunOutputs::RunOutputs(const Options& options, std::ostream& err, VideoOpener open_video)
    : options_(options), err_(err), open_video_(open_video) {}

RunOutputs::~RunOutputs() {
  std::string ignored;
  CloseTrace(&ignored);
}

void RunOutputs::Notice(const std::string& text) { err_ << "quillrow: " << text << "\n"; }

int RunOutputs::Open() {
  std::string error;
  const struct {
    const char* option;
    const fs::path& path;
  } outputs[] = {{"--wav", options_.wav}, {"--trace", options_.trace}, {"--video", options_.video}};
  // An output that is one of the run's own files would destroy it, and two
  // outputs on one file mix into garbage: mistakes on the command line,
  // found before anything is written.
  const std::vector<fs::path> inputs = PackFiles(options_.pack);
  for (const auto& output : outputs) {
    if (output.path.empty()) continue;
    if (!NotAnInput(output.path, inputs, &error)) {
      Notice(error);
      return kExitBadCommandLine;
    }
    if (!NamesStandardOutput(output.path) && WouldBePackFile(output.path, options_.pack)) {
      Notice("the output " + Shown(output.path.string()) + " would be the pack's file \"" +
             pc::DosUpperCase(output.path.filename().string()) +
             "\" in another spelling; nothing is written");
      return kExitBadCommandLine;
    }
  }
  for (size_t i = 0; i < std::size(outputs); ++i)
    for (size_t k = i + 1; k < std::size(outputs); ++k)
      if (!outputs[i].path.empty() && !outputs[k].path.empty() &&
          OneFile(outputs[i].path, outputs[k].path)) {
        Notice(std::string("the outputs ") + outputs[i].option + " " +
               Shown(outputs[i].path.string()) + " and " + outputs[k].option + " " +
               Shown(outputs[k].path.string()) + " are one file; nothing is written");
        return kExitBadCommandLine;
      }

  // Outputs that cannot even be started stop the run before it begins.
  if (!options_.wav.empty() && !wav_.Open(options_.wav, &error)) {
    Notice(error);
    return kExitOutputFailed;
  }
  if (!options_.trace.empty()) {
    trace_ = OpenOutput(options_.trace, Streams::Allowed, &error).file;
    if (!trace_) {
      Notice(error);
      return kExitOutputFailed;
    }
  }
  if (!options_.snaps.frames.empty() || options_.snaps.at_end) {
    std::error_code code;
    fs::create_directories(options_.snap_dir, code);
    if (code) {
      Notice("cannot create directory " + Shown(options_.snap_dir.string()) + ": " +
             code.message());
      return kExitOutputFailed;
    }
  }
  if (!options_.video.empty()) {
    video_.reset(OpenVideo(options_.video, 0, &error));
    if (!video_) {
      Notice(error);
      return kExitOutputFailed;
    }
  }
  return 0;
}

void RunOutputs::Trace(uint64_t frame, bool graphics, bool lamp_on) {
  if (trace_ &&
      std::fprintf(trace_, "%llu %s %d\n", static_cast<unsigned long long>(frame),
                   graphics ? "13h" : "text", lamp_on ? 1 : 0) < 0 &&
      trace_error_ == 0)
    trace_error_ = errno;
}

bool RunOutputs::SaveSnap(const std::string& stem, bool asked) {
  std::string error;
  if (SaveScreen(options_.snap_dir, stem, &error)) return true;
  Notice(error);
  if (asked) failed_ = true;
  return false;
}

void RunOutputs::SnapsAt(uint64_t frame) {
  const auto& snaps = options_.snaps.frames;
  while (next_snap_ < snaps.size() && snaps[next_snap_] <= frame) {
    if (snaps[next_snap_] == frame) SaveSnap(FrameStem(frame), true);
    ++next_snap_;
  }
}

bool RunOutputs::Screenshot(uint64_t frame) {
  if (!SaveSnap(FrameStem(frame), false)) return false;
  Notice("screenshot " + (options_.snap_dir / (FrameStem(frame) + ".png")).string());
  return true;
}

VideoOutput* RunOutputs::OpenVideo(const fs::path& path, uint64_t frame, std::string* error) {
  if (!open_video_) {
    *error = "cannot write " + Shown(path.string()) + ": this build makes no videos";
    return nullptr;
  }
  return open_video_(path, pc::FrameStartTick(frame), error);
}

void RunOutputs::VideoFrame() {
  if (!has_video()) return;
  const bool same = !video_screen_.Update();
  video_screen_.ClearChanged();
  for (VideoOutput* video : {video_.get(), video_capture_.get()})
    if (video)
      video->Frame(video_screen_.pixels().data(), video_screen_.width(), video_screen_.height(),
                   same);
}

namespace {

// A recording the window's hotkeys start: STEM-NNNNNN.EXT in the snap
// directory, made if it is not there yet (a failure shows when it opens).
fs::path CapturePath(const fs::path& dir, const char* stem, uint64_t frame, const char* ext) {
  std::error_code ignored;
  fs::create_directories(dir, ignored);
  char name[40];
  std::snprintf(name, sizeof name, "%s-%06llu%s", stem, static_cast<unsigned long long>(frame),
                ext);
  return dir / name;
}

}  // namespace

void RunOutputs::ToggleVideoCapture(uint64_t frame) {
  std::string error;
  if (video_capture_) {
    const bool written = video_capture_->Close(&error);
    video_capture_.reset();
    Notice(written ? "video recording stopped" : error);
    return;
  }
  const fs::path path = CapturePath(options_.snap_dir, "video", frame, ".webm");
  video_capture_.reset(OpenVideo(path, frame, &error));
  if (!video_capture_) {
    Notice(error);
    return;
  }
  Notice("recording video to " + path.string());
  video_screen_.Invalidate();
}

void RunOutputs::ToggleSoundCapture(uint64_t frame) {
  std::string error;
  if (capture_.is_open()) {
    Notice(capture_.Close(&error) ? "sound recording stopped" : error);
    return;
  }
  const fs::path path = CapturePath(options_.snap_dir, "sound", frame, ".wav");
  if (capture_.Open(path, &error))
    Notice("recording sound to " + path.string());
  else
    Notice(error);
}

void RunOutputs::Record(pc::SoundKind kind, uint16_t value, uint32_t period) {
  if (wav_.is_open()) wav_.Add(kind, value, period);
  if (capture_.is_open()) capture_.Add(kind, value, period);
}

void RunOutputs::VideoSound(int16_t sample, uint32_t rate_hz, uint32_t period, uint64_t tick) {
  if (video_) video_->Sound(sample, rate_hz, period, tick);
  if (video_capture_) video_capture_->Sound(sample, rate_hz, period, tick);
}

std::string RunOutputs::BrokenPipe() const {
  const fs::path* broken = trace_error_ == EPIPE          ? &options_.trace
                           : wav_.error_number() == EPIPE ? &options_.wav
                                                          : nullptr;
  if (!broken) return {};
  // Its close says "Broken pipe"; this says why the run ends.
  return "the reader of " + Shown(broken->string()) + " went away";
}

bool RunOutputs::CloseTrace(std::string* error) {
  if (!trace_) return true;
  if (std::fflush(trace_) != 0 && trace_error_ == 0) trace_error_ = errno;
  if (std::ferror(trace_) && trace_error_ == 0) trace_error_ = EIO;
  if (std::fclose(trace_) != 0 && trace_error_ == 0) trace_error_ = errno;
  trace_ = nullptr;
  if (trace_error_ == 0) return true;
  *error = "cannot write " + Shown(options_.trace.string()) + ": " + std::strerror(trace_error_);
  return false;
}

bool RunOutputs::Close(uint64_t end_frame) {
  std::string error;
  if (options_.snaps.at_end) SaveSnap("frame-end", true);
  if (snaps_pending()) {
    const auto& frames = options_.snaps.frames;
    std::string list = frames.size() - next_snap_ == 1 ? "frame " : "frames ";
    for (size_t i = next_snap_; i < frames.size(); ++i)
      list += (i == next_snap_ ? "" : ", ") + std::to_string(frames[i]);
    Notice("no snap of " + list + ": the run ended at frame " + std::to_string(end_frame));
    next_snap_ = frames.size();
    failed_ = true;
  }
  // The screen the program left, as the window holds it: one frame more.
  VideoFrame();
  if (video_ && !video_->Close(&error)) {
    Notice(error);
    failed_ = true;
  }
  video_.reset();
  if (video_capture_ && !video_capture_->Close(&error)) Notice(error);
  video_capture_.reset();
  if (!wav_.Close(&error)) {
    Notice(error);
    failed_ = true;
  }
  if (!capture_.Close(&error)) Notice(error);
  if (!CloseTrace(&error)) {
    Notice(error);
    failed_ = true;
  }
  return !failed_;
}

}  // namespace host
