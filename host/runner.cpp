#include "host/runner.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <new>
#include <sstream>
#include <system_error>

#include "host/screen_converter.h"
#include "host/snapshot.h"
#include "outputs/output_file.h"
#include "outputs/sound_samples.h"
#include "outputs/stop_signals.h"
#include "outputs/wav_writer.h"
#include "platform/files.h"
#include "platform/floppy.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/sound.h"
#include "platform/timer.h"
#include "platform/video.h"
#include "program/pack_files.h"

namespace host {
namespace {

struct Session {
  Session(const Options& o, Frontend& f, std::ostream& e, VideoOpener v)
      : options(o), frontend(f), err(e), open_video(v) {}
  const Options& options;
  Frontend& frontend;
  std::ostream& err;
  VideoOpener open_video;
  size_t next_key = 0;            // index into options.keys.keys
  size_t next_snap = 0;           // index into options.snaps.frames
  uint64_t last_key_waiting = 0;  // the last frame that began with a key in the buffer
  std::FILE* trace = nullptr;
  int trace_error = 0;         // errno of the first failed trace write
  bool output_failed = false;  // an output asked for on the command line was not fully written
  SoundRecorder wav;           // --wav
  SoundRecorder capture;       // started and stopped by the hotkey
  std::unique_ptr<VideoOutput> video;          // --video
  std::unique_ptr<VideoOutput> video_capture;  // started and stopped by the hotkey
  ScreenConverter video_screen;                // the pictures of both
  std::vector<HostEvent> events;
  uint32_t sound_period = 0;   // the timer period of the last sample played
  uint32_t sound_rate_hz = 0;  // and its rate, worked out once per period
  // Whether each sound value is played (by a paced frontend) or put into a
  // video, as ChooseSoundSink last found: the sink reads them for every value.
  bool sound_played = false;
  bool sound_in_video = false;
};

// A minute of frames (70.086 per second).
constexpr uint64_t kQuietFrames = 4205;

// The hooks are plain function pointers, so the run in progress is global.
Session* current = nullptr;

void Notice(const std::string& text) { current->err << "quillrow: " << text << "\n"; }

void TypeScriptedKeys(uint64_t frame) {
  const auto& keys = current->options.keys.keys;
  while (current->next_key < keys.size() && keys[current->next_key].frame <= frame) {
    pc::TypeKey(keys[current->next_key].character, keys[current->next_key].scan_code);
    ++current->next_key;
  }
}

// A snap the command line asked for, or (`asked` false) a screenshot.
bool SaveSnap(const std::string& stem, bool asked = true) {
  std::string error;
  if (SaveScreen(current->options.snap_dir, stem, &error)) return true;
  Notice(error);
  if (asked) current->output_failed = true;
  return false;
}

void OnSound(pc::SoundKind kind, uint16_t value, uint64_t tick);

// The sound devices' values are taken only when something uses them: a
// headless run without --wav leaves them unheard.
void ChooseSoundSink() {
  Session& s = *current;
  s.sound_played = s.frontend.paced();
  s.sound_in_video = s.video || s.video_capture;
  const bool heard = s.wav.is_open() || s.capture.is_open() || s.sound_in_video || s.sound_played;
  pc::SetSoundSink(heard ? OnSound : nullptr);
}

VideoOutput* OpenVideo(const std::filesystem::path& path, uint64_t frame, std::string* error) {
  if (!current->open_video) {
    *error = "cannot write " + Shown(path.string()) + ": this build makes no videos";
    return nullptr;
  }
  return current->open_video(path, pc::FrameStartTick(frame), error);
}

// The screen as it stands becomes the next frame of every video being made.
void AddVideoFrame() {
  Session& s = *current;
  if (!s.video && !s.video_capture) return;
  const bool same = !s.video_screen.Update();
  s.video_screen.ClearChanged();
  for (VideoOutput* video : {s.video.get(), s.video_capture.get()})
    if (video)
      video->Frame(s.video_screen.pixels().data(), s.video_screen.width(), s.video_screen.height(),
                   same);
}

void ToggleVideoCapture(uint64_t frame) {
  Session& s = *current;
  std::string error;
  if (s.video_capture) {
    const bool written = s.video_capture->Close(&error);
    s.video_capture.reset();
    Notice(written ? "video recording stopped" : error);
    return;
  }
  std::error_code ec;
  std::filesystem::create_directories(s.options.snap_dir, ec);
  char name[40];
  std::snprintf(name, sizeof name, "video-%06llu.webm", static_cast<unsigned long long>(frame));
  const auto path = s.options.snap_dir / name;
  s.video_capture.reset(OpenVideo(path, frame, &error));
  if (!s.video_capture) {
    Notice(error);
    return;
  }
  Notice("recording video to " + path.string());
  s.video_screen.Invalidate();
}

void ToggleSoundCapture(uint64_t frame) {
  std::string error;
  if (current->capture.is_open()) {
    if (!current->capture.Close(&error))
      Notice(error);
    else
      Notice("sound recording stopped");
    return;
  }
  std::error_code ec;
  std::filesystem::create_directories(current->options.snap_dir, ec);
  char name[40];
  std::snprintf(name, sizeof name, "sound-%06llu.wav", static_cast<unsigned long long>(frame));
  const auto path = current->options.snap_dir / name;
  if (current->capture.Open(path, &error))
    Notice("recording sound to " + path.string());
  else
    Notice(error);
}

void HandleUserEvents(uint64_t frame) {
  current->events.clear();
  current->frontend.PollEvents(&current->events);
  for (const HostEvent& event : current->events) {
    switch (event.kind) {
      case HostEvent::Key:
        pc::TypeKey(event.character, event.scan_code);
        break;
      case HostEvent::Quit:
        throw pc::ProgramStop{0, ""};
      case HostEvent::Screenshot:
        if (SaveSnap(FrameStem(frame), false))
          Notice("screenshot " +
                 (current->options.snap_dir / (FrameStem(frame) + ".png")).string());
        break;
      case HostEvent::ToggleSoundCapture:
        ToggleSoundCapture(frame);
        ChooseSoundSink();
        break;
      case HostEvent::ToggleVideoCapture:
        ToggleVideoCapture(frame);
        ChooseSoundSink();
        break;
    }
  }
}

bool ScriptFinished(uint64_t frame) {
  const Options& o = current->options;
  return current->next_key == o.keys.keys.size() && frame >= o.keys.end_frame &&
         current->next_snap == o.snaps.frames.size();
}

// Without a keyboard, a program that waits for a key the script will never
// type would wait for ever.
void StopWhenWaitingForever(uint64_t frame) {
  Session& s = *current;
  if (pc::KeysQueued()) {
    s.last_key_waiting = frame;
    return;
  }
  if (!ScriptFinished(frame)) return;
  if (pc::WaitingForKey())
    throw pc::ProgramStop{kExitScriptEnded, "quillrow: the program waits for a key at frame " +
                                                std::to_string(frame) +
                                                ", after the end of the keys script"};
  // A program that neither reads nor tests the keyboard for a minute after
  // the script's end is taken to be waiting too, unless the run has its own
  // limit.
  const uint64_t quiet_since = std::max(s.last_key_waiting, s.options.keys.end_frame);
  if (s.options.max_frames == 0 && frame - quiet_since >= kQuietFrames)
    throw pc::ProgramStop{kExitScriptEnded,
                          "quillrow: the program has read no key for a minute after the end of "
                          "the keys script (frame " +
                              std::to_string(frame) + "); it is taken to wait for one"};
}

void OnRetrace(uint64_t frame) {
  Session& s = *current;
  if (const int signal = StopSignal())
    throw pc::ProgramStop{
        StopSignalExitCode(signal),
        "quillrow: stopped by " + StopSignalName(signal) + " at frame " + std::to_string(frame)};
  HandleUserEvents(frame);
  TypeScriptedKeys(frame);
  if (s.trace &&
      std::fprintf(s.trace, "%llu %s %d\n", static_cast<unsigned long long>(frame),
                   pc::VideoMode() == pc::kGraphicsMode ? "13h" : "text",
                   pc::DriveALampOn() ? 1 : 0) < 0 &&
      s.trace_error == 0)
    s.trace_error = errno;
  const auto& snaps = s.options.snaps.frames;
  while (s.next_snap < snaps.size() && snaps[s.next_snap] <= frame) {
    if (snaps[s.next_snap] == frame) SaveSnap(FrameStem(frame));
    ++s.next_snap;
  }
  AddVideoFrame();
  s.frontend.Present();
  if (s.options.max_frames != 0 && frame >= s.options.max_frames)
    throw pc::ProgramStop{kExitMaxFrames, "quillrow: stopped after frame " + std::to_string(frame) +
                                              " (--max-frames)"};
  if (!s.frontend.paced()) StopWhenWaitingForever(frame);
}

void OnPace(uint64_t tick) { current->frontend.Pace(tick); }

void OnSound(pc::SoundKind kind, uint16_t value, uint64_t tick) {
  Session& s = *current;
  const uint32_t period = pc::Timer0Divisor();
  if (s.wav.is_open()) s.wav.Add(kind, value, period);
  if (s.capture.is_open()) s.capture.Add(kind, value, period);
  if (!s.sound_played && !s.sound_in_video) return;
  if (period != s.sound_period || s.sound_rate_hz == 0) {
    s.sound_period = period;
    s.sound_rate_hz = InterruptRateHz(period);
  }
  const int16_t sample = PlaybackSample(kind, value, period);
  if (s.sound_played) s.frontend.Sound(sample, s.sound_rate_hz);
  if (s.video) s.video->Sound(sample, s.sound_rate_hz, period, tick);
  if (s.video_capture) s.video_capture->Sound(sample, s.sound_rate_hz, period, tick);
}

// The text screen for a terminal: blank rows around it and trailing blanks
// dropped, NUL cells shown as blanks.
std::string TerminalText(std::string text) {
  for (char& c : text)
    if (c == '\0') c = ' ';
  std::istringstream lines(text);
  std::vector<std::string> rows;
  for (std::string line; std::getline(lines, line);) {
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
    rows.push_back(line);
  }
  size_t first = 0, last = rows.size();
  while (first < last && rows[first].empty()) ++first;
  while (last > first && rows[last - 1].empty()) --last;
  std::string result;
  for (size_t i = first; i < last; ++i) result += rows[i] + "\n";
  return result;
}

// The files of the pack the run reads (and "txt", which the program writes):
// no output of the run may be one of them.
std::vector<std::filesystem::path> PackFiles(const std::filesystem::path& pack) {
  std::vector<std::filesystem::path> files;
  const auto add = [&](const char* name) {
    const std::filesystem::path path = pc::FindDosName(pack, name);
    if (!path.empty()) files.push_back(path);
  };
  for (const char* name : program::kPackFileNames) add(name);
  add(program::kPlainTextName);
  return files;
}

// The snaps asked for whose frame never came, as "frames 500, 600".
std::string SnapsNotTaken(const Session& s) {
  const auto& frames = s.options.snaps.frames;
  std::string list = frames.size() - s.next_snap == 1 ? "frame " : "frames ";
  for (size_t i = s.next_snap; i < frames.size(); ++i)
    list += (i == s.next_snap ? "" : ", ") + std::to_string(frames[i]);
  return list;
}

}  // namespace

// Closes the trace; false with the reason when any of it was lost.
static bool CloseTrace(Session& s, std::string* error) {
  if (!s.trace) return true;
  if (std::fflush(s.trace) != 0 && s.trace_error == 0) s.trace_error = errno;
  if (std::ferror(s.trace) && s.trace_error == 0) s.trace_error = EIO;
  if (std::fclose(s.trace) != 0 && s.trace_error == 0) s.trace_error = errno;
  s.trace = nullptr;
  if (s.trace_error == 0) return true;
  *error = "cannot write " + Shown(s.options.trace.string()) + ": " + std::strerror(s.trace_error);
  return false;
}

int RunMachine(const Options& options, Frontend& frontend, Program program, std::ostream& out,
               std::ostream& err, VideoOpener open_video) {
  Session session(options, frontend, err, open_video);
  std::string error;
  // An output that is one of the run's own files would destroy it: a
  // mistake on the command line, before anything is written.
  const std::vector<std::filesystem::path> inputs = PackFiles(options.pack);
  for (const std::filesystem::path* output : {&options.wav, &options.trace, &options.video}) {
    if (!output->empty() && !NotAnInput(*output, inputs, &error)) {
      err << "quillrow: " << error << "\n";
      return kExitBadCommandLine;
    }
  }
  // Outputs that cannot even be started stop the run before it begins.
  if (!options.wav.empty() && !session.wav.Open(options.wav, &error)) {
    err << "quillrow: " << error << "\n";
    return kExitOutputFailed;
  }
  if (!options.trace.empty()) {
    session.trace = OpenOutput(options.trace, Streams::Allowed, &error).file;
    if (!session.trace) {
      err << "quillrow: " << error << "\n";
      return kExitOutputFailed;
    }
  }
  if (!options.snaps.frames.empty() || options.snaps.at_end) {
    std::error_code ec;
    std::filesystem::create_directories(options.snap_dir, ec);
    if (ec) {
      err << "quillrow: cannot create directory " << Shown(options.snap_dir.string()) << ": "
          << ec.message() << "\n";
      CloseTrace(session, &error);
      return kExitOutputFailed;
    }
  }
  current = &session;
  if (!options.video.empty()) {
    session.video.reset(OpenVideo(options.video, 0, &error));
    if (!session.video) {
      err << "quillrow: " << error << "\n";
      CloseTrace(session, &error);
      current = nullptr;
      return kExitOutputFailed;
    }
  }

  pc::PowerOn();
  pc::SetCurrentDirectory(options.pack);
  pc::HostHooks hooks;
  hooks.on_retrace = OnRetrace;
  hooks.pace = frontend.paced() ? OnPace : nullptr;
  pc::SetHostHooks(hooks);
  ChooseSoundSink();

  int code = 0;
  bool ended_by_itself = false;
  try {
    TypeScriptedKeys(0);
    frontend.Present();  // the powered-on screen, at once rather than a frame later
    if (!options.snaps.frames.empty() && options.snaps.frames.front() == 0) {
      SaveSnap(FrameStem(0));
      session.next_snap = 1;
    }
    AddVideoFrame();
    code = program();
    ended_by_itself = true;
  } catch (const pc::RuntimeError& e) {
    err << e.what() << "\n";
    code = e.code;
    ended_by_itself = true;
  } catch (const pc::ProgramStop& stop) {
    if (!stop.message.empty()) err << stop.message << "\n";
    code = stop.exit_code;
  } catch (const std::system_error& e) {
    // A file or other system call of the host's that failed: its own words
    // say which and why (a filesystem error names the path).
    err << "quillrow: " << e.what() << "\n";
    code = kExitHostError;
  } catch (const std::bad_alloc&) {
    err << "quillrow: out of memory\n";
    code = kExitHostError;
  } catch (const std::exception& e) {
    err << "quillrow: internal error: " << e.what() << "\n";
    code = kExitHostError;
  }
  pc::SetHostHooks({});
  pc::SetSoundSink(nullptr);

  if (options.snaps.at_end) SaveSnap("frame-end");
  if (session.next_snap < options.snaps.frames.size()) {
    err << "quillrow: no snap of " << SnapsNotTaken(session) << ": the run ended at frame "
        << pc::CurrentFrame() << "\n";
    session.output_failed = true;
  }
  // The screen the program left, as the window holds it: one frame more.
  AddVideoFrame();
  if (session.video && !session.video->Close(&error)) {
    err << "quillrow: " << error << "\n";
    session.output_failed = true;
  }
  if (session.video_capture && !session.video_capture->Close(&error))
    err << "quillrow: " << error << "\n";
  if (!session.wav.Close(&error)) {
    err << "quillrow: " << error << "\n";
    session.output_failed = true;
  }
  if (!session.capture.Close(&error)) err << "quillrow: " << error << "\n";
  if (!CloseTrace(session, &error)) {
    err << "quillrow: " << error << "\n";
    session.output_failed = true;
  }
  if (session.output_failed) code = kExitOutputFailed;

  // A WAV or trace streamed to standard output keeps it to itself.
  const bool stdout_taken = NamesStandardOutput(options.wav) || NamesStandardOutput(options.trace);
  const std::string text =
      pc::VideoMode() == pc::kGraphicsMode || stdout_taken ? std::string() : pc::TextScreenUtf8();
  errno = 0;
  out << TerminalText(text);
  if (!out.flush()) {
    // Standard output is a full disk or closed: the screen is an output too.
    err << "quillrow: cannot write standard output: " << std::strerror(errno != 0 ? errno : EIO)
        << "\n";
    code = kExitOutputFailed;
  }
  if (ended_by_itself) frontend.HoldFinalScreen();
  current = nullptr;
  return code;
}

}  // namespace host
