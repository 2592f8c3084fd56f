// The files a run writes: the trace, the snaps, the WAV and the video asked
// for on the command line, and the window's own recordings. Each is closed
// whole however the run ends; one asked for that was not fully written makes
// the run's exit 7.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iosfwd>
#include <memory>
#include <string>

#include "host/options.h"
#include "host/screen_converter.h"
#include "host/video_output.h"
#include "outputs/wav_writer.h"
#include "platform/sound.h"

namespace host {

class RunOutputs {
 public:
  RunOutputs(const Options& options, std::ostream& err, VideoOpener open_video);
  ~RunOutputs();  // whatever is still open is closed, without a report
  RunOutputs(const RunOutputs&) = delete;
  RunOutputs& operator=(const RunOutputs&) = delete;

  // Checks the outputs asked for and starts them, before the run: 0, or the
  // exit code with the reason printed: 2 for an output that is one of the
  // pack's files (by any name, spelling or link, "txt" included) or another
  // output, 7 for one that cannot be started. Nothing is written on a 2.
  int Open();

  // One line of the trace.
  void Trace(uint64_t frame, bool graphics, bool lamp_on);
  // The snaps asked for at `frame`, and those of frames already gone by.
  void SnapsAt(uint64_t frame);
  bool snaps_pending() const { return next_snap_ < options_.snaps.frames.size(); }
  // A screenshot of the window's hotkey; false when it failed.
  bool Screenshot(uint64_t frame);
  // The screen as it stands becomes the next frame of every video.
  void VideoFrame();
  void ToggleSoundCapture(uint64_t frame);
  void ToggleVideoCapture(uint64_t frame);

  // Whether any output takes the sound devices' values, and where.
  bool records_sound() const { return wav_.is_open() || capture_.is_open(); }
  bool has_video() const { return video_ || video_capture_; }
  void Record(pc::SoundKind kind, uint16_t value, uint32_t period);
  void VideoSound(int16_t sample, uint32_t rate_hz, uint32_t period, uint64_t tick);

  // Why the run must end now, when an output's reader went away (a broken
  // pipe); empty while none has.
  std::string BrokenPipe() const;

  // Takes the last snaps, ends every output, and reports what was lost; false
  // when an output asked for was not fully written. `end_frame` is the frame
  // the run ended at.
  bool Close(uint64_t end_frame);

 private:
  bool SaveSnap(const std::string& stem, bool asked);
  VideoOutput* OpenVideo(const std::filesystem::path& path, uint64_t frame, std::string* error);
  bool CloseTrace(std::string* error);
  void Notice(const std::string& text);

  const Options& options_;
  std::ostream& err_;
  VideoOpener open_video_;
  std::FILE* trace_ = nullptr;
  int trace_error_ = 0;                         // errno of the first failed trace write
  size_t next_snap_ = 0;                        // index into options.snaps.frames
  bool failed_ = false;                         // an output asked for was not fully written
  SoundRecorder wav_;                           // --wav
  SoundRecorder capture_;                       // started and stopped by the hotkey
  std::unique_ptr<VideoOutput> video_;          // --video
  std::unique_ptr<VideoOutput> video_capture_;  // started and stopped by the hotkey
  ScreenConverter video_screen_;                // the pictures of both
};

}  // namespace host
