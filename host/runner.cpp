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

#include "host/run_outputs.h"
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
      : options(o), frontend(f), err(e), outputs(o, e, v) {}
  const Options& options;
  Frontend& frontend;
  std::ostream& err;
  RunOutputs outputs;
  size_t next_key = 0;            // index into options.keys.keys
  uint64_t last_key_waiting = 0;  // the last frame that began with a key in the buffer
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

void TypeScriptedKeys(uint64_t frame) {
  const auto& keys = current->options.keys.keys;
  while (current->next_key < keys.size() && keys[current->next_key].frame <= frame) {
    pc::TypeKey(keys[current->next_key].character, keys[current->next_key].scan_code);
    ++current->next_key;
  }
}

void OnSound(pc::SoundKind kind, uint16_t value, uint64_t tick);

// The sound devices' values are taken only when something uses them: a
// headless run without --wav leaves them unheard.
void ChooseSoundSink() {
  Session& s = *current;
  s.sound_played = s.frontend.paced();
  s.sound_in_video = s.outputs.has_video();
  const bool heard = s.outputs.records_sound() || s.sound_in_video || s.sound_played;
  pc::SetSoundSink(heard ? OnSound : nullptr);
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
        current->outputs.Screenshot(frame);
        break;
      case HostEvent::ToggleSoundCapture:
        current->outputs.ToggleSoundCapture(frame);
        ChooseSoundSink();
        break;
      case HostEvent::ToggleVideoCapture:
        current->outputs.ToggleVideoCapture(frame);
        ChooseSoundSink();
        break;
    }
  }
}

bool ScriptFinished(uint64_t frame) {
  const Options& o = current->options;
  return current->next_key == o.keys.keys.size() && frame >= o.keys.end_frame &&
         !current->outputs.snaps_pending();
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
  // A reader that went away ends the run as a stop does, the other outputs
  // closed whole.
  if (const std::string broken = s.outputs.BrokenPipe(); !broken.empty())
    throw pc::ProgramStop{kExitOutputFailed,
                          "quillrow: stopped at frame " + std::to_string(frame) + ": " + broken};
  HandleUserEvents(frame);
  TypeScriptedKeys(frame);
  s.outputs.Trace(frame, pc::VideoMode() == pc::kGraphicsMode, pc::DriveALampOn());
  s.outputs.SnapsAt(frame);
  s.outputs.VideoFrame();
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
  s.outputs.Record(kind, value, period);
  if (!s.sound_played && !s.sound_in_video) return;
  if (period != s.sound_period || s.sound_rate_hz == 0) {
    s.sound_period = period;
    s.sound_rate_hz = InterruptRateHz(period);
  }
  const int16_t sample = PlaybackSample(kind, value, period);
  if (s.sound_played) s.frontend.Sound(sample, s.sound_rate_hz);
  if (s.sound_in_video) s.outputs.VideoSound(sample, s.sound_rate_hz, period, tick);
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

}  // namespace

int RunMachine(const Options& options, Frontend& frontend, Program program, std::ostream& out,
               std::ostream& err, VideoOpener open_video) {
  Session session(options, frontend, err, open_video);
  current = &session;
  if (const int refused = session.outputs.Open(); refused != 0) {
    current = nullptr;
    return refused;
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
    session.outputs.SnapsAt(0);
    session.outputs.VideoFrame();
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

  if (!session.outputs.Close(pc::CurrentFrame())) code = kExitOutputFailed;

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
