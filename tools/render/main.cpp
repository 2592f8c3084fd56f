// quillrow-render MODULE OUT.wav [--interrupts N | --seconds S] (bounded below)
//                 [--device sb|speaker|dac:PORT|lpt:PORT] [--rate HZ]
// Plays a module through the player on the emulated PC exactly as the program
// does with the Sound Blaster (InitPlayer, LoadModule, the two table builders,
// StartPlayer) and writes every value the sound device was sent, one per timer
// interrupt, as a WAV file by the same rules as the program's --wav.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <string>

#include "outputs/output_file.h"
#include "outputs/stop_signals.h"
#include "outputs/wav_writer.h"
#include "outputs/whole_number.h"
#include "platform/files.h"
#include "player/load_failure.h"
#include "tools/render/render.h"

namespace {

// The longest render: about a day of sound at the highest rate, 5.7 days at
// the default one; and a day of sound in seconds.
constexpr uint64_t kMostInterrupts = 6'000'000'000;
constexpr double kMostSeconds = 86400;

// Every length is checked as text before it becomes a number, so that -1 or
// nan never turn into a count that runs for ever.
CLI::Validator InterruptCount() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        uint64_t value = 0;
        if (host::ParseWholeNumber(text, 1, kMostInterrupts, &value)) return "";
        return "must be a whole number from 1 to " + std::to_string(kMostInterrupts);
      },
      "1 to " + std::to_string(kMostInterrupts));
}

CLI::Validator SecondsOfSound() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        double value = 0;
        const char* end = text.data() + text.size();
        const auto [stop, fault] = std::from_chars(text.data(), end, value);
        if (fault == std::errc() && stop == end && value > 0 && value <= kMostSeconds) return "";
        return "must be a number of seconds above 0, at most 86400 (a day)";
      },
      "above 0, at most 86400");
}

}  // namespace

int main(int argc, char** argv) {
  host::CatchStopSignals();
  CLI::App app{
      "Plays a module through the player as the program does and writes what the sound device "
      "was sent, one value per timer interrupt, as a mono WAV file at the interrupt rate "
      "(12175 Hz at the default rate)."};
  std::string modulePath, outPath, deviceText = "sb";
  render::Length length;
  uint16_t rate = 12000;
  app.add_option("MODULE", modulePath, "the module file")->required();
  app.add_option("OUT.wav", outPath, "the WAV file to write")->required();
  CLI::Option* interrupts =
      app.add_option("--interrupts", length.interrupts, "how many timer interrupts to run")
          ->check(InterruptCount());
  CLI::Option* seconds =
      app.add_option("--seconds", length.seconds,
                     "seconds of sound to make, at the interrupt rate (at most a day; default: 60)")
          ->check(SecondsOfSound());
  interrupts->excludes(seconds);
  app.add_option("--device", deviceText,
                 "sb (default), speaker, dac:PORT (an 8-bit DAC at PORT) or lpt:PORT (a 10-bit "
                 "DAC on the parallel port with data port PORT: 0x278, 0x378 or 0x3BC); PORT "
                 "decimal or 0x hex");
  app.add_option("--rate", rate, "output rate in samples per second (default: 12000)")
      ->check(CLI::Range(188, 65535));
  bool machine = false;
  app.add_flag("--machine", machine,
               "run each interrupt through the emulated timer, interrupt controller and port "
               "bus, as in the program (slower; the same output)");
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& help) {
    return app.exit(help);
  } catch (const CLI::ParseError& error) {
    // Any other mistake on the command line exits with 2; the parser's words
    // echo what was typed, control characters as \xNN.
    std::fprintf(stderr, "quillrow-render: %s\nRun with --help for more information.\n",
                 host::Shown(error.what()).c_str());
    return 2;
  }
  length.byInterrupts = interrupts->count() > 0;

  render::Device device;
  std::string error;
  if (!render::ParseDevice(deviceText, &device, &error)) {
    std::fprintf(stderr, "quillrow-render: %s\n", error.c_str());
    return 2;
  }
  const std::string fileName = std::filesystem::path(modulePath).filename().string();
  if (fileName.empty() || fileName.size() > 254) {
    std::fprintf(stderr, "quillrow-render: bad module name \"%s\"\n",
                 host::Shown(modulePath).c_str());
    return 2;
  }

  // Writing the module's own file would destroy it before it is read.
  if (!host::NotAnInput(outPath, {modulePath}, &error)) {
    std::fprintf(stderr, "quillrow-render: %s\n", error.c_str());
    return 2;
  }

  // A FIFO or device would never load; the loader's status would not say why.
  pc::OpenFailure failure;
  const int fd = pc::OpenRegularFile(modulePath, O_RDONLY, &failure);
  if (fd >= 0) ::close(fd);
  if (failure.not_regular) {
    std::fprintf(stderr, "quillrow-render: \"%s\": is not a regular file\n",
                 host::Shown(modulePath).c_str());
    return 1;
  }

  host::SoundRecorder wav;
  uint32_t periodTicks = 0;
  bool opened = false;
  std::string failedCall;
  const player::PlayerStatus status = render::Render(
      modulePath, device, rate, length, &periodTicks,
      [&] {
        opened = wav.Open(outPath, &error);
        wav.ChooseFormat(device.Kind(), periodTicks);
      },
      [&](const uint16_t* values, size_t count) {
        wav.AddBlock(device.Kind(), values, count, periodTicks);
        // A reader gone away ends the render at once, not after a day of sound.
        if (wav.error_number() == EPIPE) host::RequestStop(SIGPIPE);
      },
      &failedCall, machine ? render::Path::Machine : render::Path::Bytes,
      [&](const uint8_t* bytes, size_t count) {
        wav.AddBytes(device.Kind(), bytes, count, periodTicks);
        if (wav.error_number() == EPIPE) host::RequestStop(SIGPIPE);
      });
  if (status != 0) {
    std::fprintf(stderr, "quillrow-render: %s failed for %s: status %d: %s\n", failedCall.c_str(),
                 host::Shown(modulePath).c_str(), status,
                 host::Shown(player::LoadFailureText(failedCall, status, modulePath)).c_str());
    return 1;
  }
  if (!opened || !wav.Close(&error)) {
    std::fprintf(stderr, "quillrow-render: %s\n", error.c_str());
    return 1;
  }
  if (const int signal = host::StopSignal()) {
    // The file holds what was made until then, its header saying so.
    std::fprintf(stderr, "quillrow-render: stopped by %s; %s holds the first %llu samples\n",
                 host::StopSignalName(signal).c_str(), host::Shown(outPath).c_str(),
                 static_cast<unsigned long long>(wav.sample_count()));
    return host::StopSignalExitCode(signal);
  }
  return 0;
}
