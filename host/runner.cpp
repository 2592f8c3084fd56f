#include "host/runner.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>

#include "host/snapshot.h"
#include "host/sound_samples.h"
#include "host/wav_writer.h"
#include "platform/files.h"
#include "platform/floppy.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/sound.h"
#include "platform/timer.h"
#include "platform/video.h"

namespace host {
namespace {

struct Session {
  Session(const Options& o, Frontend& f, std::ostream& e) : options(o), frontend(f), err(e) {}
  const Options& options;
  Frontend& frontend;
  std::ostream& err;
  size_t next_key = 0;            // index into options.keys.keys
  size_t next_snap = 0;           // index into options.snaps.frames
  uint64_t last_key_waiting = 0;  // the last frame that began with a key in the buffer
  std::FILE* trace = nullptr;
  SoundRecorder wav;      // --wav
  SoundRecorder capture;  // started and stopped by the hotkey
  std::vector<HostEvent> events;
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

void SaveSnap(const std::string& stem) {
  std::string error;
  if (!SaveScreen(current->options.snap_dir, stem, &error)) Notice(error);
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
        SaveSnap(FrameStem(frame));
        Notice("screenshot " + (current->options.snap_dir / (FrameStem(frame) + ".png")).string());
        break;
      case HostEvent::ToggleSoundCapture:
        ToggleSoundCapture(frame);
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
  HandleUserEvents(frame);
  TypeScriptedKeys(frame);
  if (s.trace)
    std::fprintf(s.trace, "%llu %s %d\n", static_cast<unsigned long long>(frame),
                 pc::VideoMode() == 0x13 ? "13h" : "text", pc::DriveALampOn() ? 1 : 0);
  const auto& snaps = s.options.snaps.frames;
  while (s.next_snap < snaps.size() && snaps[s.next_snap] <= frame) {
    if (snaps[s.next_snap] == frame) SaveSnap(FrameStem(frame));
    ++s.next_snap;
  }
  s.frontend.Present();
  if (s.options.max_frames != 0 && frame >= s.options.max_frames)
    throw pc::ProgramStop{kExitMaxFrames, "quillrow: stopped after frame " + std::to_string(frame) +
                                              " (--max-frames)"};
  if (!s.frontend.paced()) StopWhenWaitingForever(frame);
}

void OnPace(uint64_t tick) { current->frontend.Pace(tick); }

void OnSound(pc::SoundKind kind, uint16_t value, uint64_t /*tick*/) {
  Session& s = *current;
  const uint32_t period = pc::Timer0Divisor();
  if (s.wav.is_open()) s.wav.Add(kind, value, period);
  if (s.capture.is_open()) s.capture.Add(kind, value, period);
  if (s.frontend.paced())
    s.frontend.Sound(PlaybackSample(kind, value, period), InterruptRateHz(period));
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
               std::ostream& err) {
  Session session(options, frontend, err);
  std::string error;
  if (!options.wav.empty() && !session.wav.Open(options.wav, &error)) {
    err << "quillrow: " << error << "\n";
    return kExitHostError;
  }
  if (!options.trace.empty()) {
    session.trace = std::fopen(options.trace.c_str(), "wb");
    if (!session.trace) {
      err << "quillrow: cannot create " << options.trace.string() << ": " << std::strerror(errno)
          << "\n";
      return kExitHostError;
    }
  }
  current = &session;

  pc::PowerOn();
  pc::SetCurrentDirectory(options.pack);
  pc::HostHooks hooks;
  hooks.on_retrace = OnRetrace;
  hooks.pace = frontend.paced() ? OnPace : nullptr;
  pc::SetHostHooks(hooks);
  pc::SetSoundSink(OnSound);

  int code = 0;
  bool ended_by_itself = false;
  try {
    TypeScriptedKeys(0);
    frontend.Present();  // the powered-on screen, at once rather than a frame later
    if (!options.snaps.frames.empty() && options.snaps.frames.front() == 0) {
      SaveSnap(FrameStem(0));
      session.next_snap = 1;
    }
    code = program();
    ended_by_itself = true;
  } catch (const pc::RuntimeError& e) {
    err << e.what() << "\n";
    code = e.code;
    ended_by_itself = true;
  } catch (const pc::ProgramStop& stop) {
    if (!stop.message.empty()) err << stop.message << "\n";
    code = stop.exit_code;
  } catch (const std::exception& e) {
    err << "quillrow: internal error: " << e.what() << "\n";
    code = kExitHostError;
  }
  pc::SetHostHooks({});
  pc::SetSoundSink(nullptr);

  if (options.snaps.at_end) SaveSnap("frame-end");
  if (!session.wav.Close(&error)) err << "quillrow: " << error << "\n";
  if (!session.capture.Close(&error)) err << "quillrow: " << error << "\n";
  if (session.trace && std::fclose(session.trace) != 0)
    err << "quillrow: cannot write " << options.trace.string() << "\n";
  session.trace = nullptr;

  const std::string text = pc::VideoMode() == 0x13 ? std::string() : pc::TextScreenUtf8();
  out << TerminalText(text);
  out.flush();
  if (ended_by_itself) frontend.HoldFinalScreen();
  current = nullptr;
  return code;
}

}  // namespace host
