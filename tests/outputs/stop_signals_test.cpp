// Stop signals: a tool that ends on one removes the files it was writing
// beside their names first; a run that looks at the flag ends by itself.
#include "outputs/stop_signals.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>

#include "tests/host/tiny_pack.h"

namespace host {
namespace {

namespace fs = std::filesystem;

// Each case runs in a child process of its own, since a signal's handler
// stays with the process.
int StatusOfChild(void (*child)()) {
  const pid_t pid = fork();
  if (pid == 0) {
    child();
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

fs::path g_dir;

TEST(StopSignals, ATemporaryGoesWithTheToolThatEnds) {
  const ScratchDirectory dir("stop-signals");
  g_dir = dir.path();
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    static int g_signal;
    g_signal = signal;
    const int status = StatusOfChild([] {
      EndOnStopSignals();
      for (const char* name : {".PAL.partial-1", ".intro.partial-1", ".REV1.partial-1"}) {
        std::ofstream(g_dir / name) << "half";
        AddTemporary(g_dir / name);
      }
      std::ofstream(g_dir / "PAL") << "in place";
      RemoveTemporary(g_dir / ".PAL.partial-1");  // renamed into place before the signal
      fs::rename(g_dir / ".PAL.partial-1", g_dir / "PAL");
      raise(g_signal);
      _exit(99);  // not reached: the signal ends the process
    });
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
    EXPECT_TRUE(fs::exists(dir.path() / "PAL"));
    EXPECT_FALSE(fs::exists(dir.path() / ".intro.partial-1")) << signal;
    EXPECT_FALSE(fs::exists(dir.path() / ".REV1.partial-1")) << signal;
    fs::remove(dir.path() / "PAL");
  }
}

TEST(StopSignals, ARunSeesTheSignalAndGoesOn) {
  const int status = StatusOfChild([] {
    CatchStopSignals();
    if (StopSignal() != 0) _exit(1);
    raise(SIGTERM);
    // Still here: the flag says which signal came, and its exit code.
    _exit(StopSignal() == SIGTERM && StopSignalExitCode(SIGTERM) == 143 &&
                  StopSignalName(SIGTERM) == "SIGTERM"
              ? 42
              : 2);
  });
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 42) << status;
}

// A signal that comes while a step is held (the renames that put a set of
// files in place) acts only when the step is whole: every file of the set
// is in place, none of its temporaries is left, and the tool still ends by
// the signal.
TEST(StopSignals, ASignalDuringAHeldStepWaitsForItsEnd) {
  const ScratchDirectory dir("held-step");
  g_dir = dir.path();
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    static int g_signal;
    g_signal = signal;
    const int status = StatusOfChild([] {
      EndOnStopSignals();
      const char* names[] = {"PAL", "intro", "REV1"};
      for (const char* name : names) {
        std::ofstream(g_dir / (std::string(".new-") + name)) << "new";
        AddTemporary(g_dir / (std::string(".new-") + name));
      }
      {
        StopSignalsHeld held;
        for (const char* name : names) {
          if (name == names[1]) raise(g_signal);  // half way through
          RemoveTemporary(g_dir / (std::string(".new-") + name));
          fs::rename(g_dir / (std::string(".new-") + name), g_dir / name);
        }
      }
      _exit(99);  // not reached: the signal acts as the step ends
    });
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
    for (const char* name : {"PAL", "intro", "REV1"}) {
      std::ifstream in(dir.path() / name);
      std::string text;
      in >> text;
      EXPECT_EQ(text, "new") << name << " after " << signal;
      fs::remove(dir.path() / name);
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 0);
  }
}

}  // namespace
}  // namespace host
