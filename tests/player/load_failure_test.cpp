// The words the tools give for a failed player call: one text per cause, and
// for LoadModule's status 2 the cause the module's header shows, checked
// against the player's own refusal of the same file.
#include "player/load_failure.h"

#include <gtest/gtest.h>

#include "platform/machine.h"
#include "player/player.h"
#include "tests/player/player_fixture.h"

namespace player_test {
namespace {
using namespace player;

class LoadFailureTest : public PlayerTest {};

TEST_F(LoadFailureTest, EachCauseHasItsText) {
  Module manyPatterns;  // plays pattern 70: 71 patterns
  manyPatterns.orders[0] = 70;
  manyPatterns.patterns.clear();
  Module farSamples;  // stores 63 patterns, plays one
  farSamples.orders[127] = 62;
  Module noRoom;  // 31 samples of 65534 bytes: 2 MB
  noRoom.samples.resize(31);
  for (Sample& sample : noRoom.samples) sample.lengthWords = 0x7FFF;
  Module fifteen = manyPatterns;  // the same in the 15-sample layout
  fifteen.thirtyOne = false;

  struct Case {
    const char* call;
    PlayerStatus status;
    const Module* module;  // written as FILE and loaded by the player first; null: not written
    const char* file;
    const char* text;
  };
  const Case cases[] = {
      {"InitPlayer", 1, nullptr, "song.mod", "no memory for the player"},
      {"InitPlayer", 4, nullptr, "song.mod", "unknown status"},
      {"LoadModule", 0, nullptr, "song.mod", "success"},
      {"LoadModule", 1, nullptr, "song.mod", "the module file did not open"},
      {"LoadModule", 3, nullptr, "song.mod", "the module file could not be read"},
      {"LoadModule", 5, nullptr, "song.mod", "the player is not set up"},
      {"LoadModule", 9, nullptr, "song.mod", "unknown status"},
      {"LoadModule", 2, &manyPatterns, "patterns.mod",
       "the song plays 71 patterns; the player loads at most 63"},
      {"LoadModule", 2, &fifteen, "fifteen.mod",
       "the song plays 71 patterns; the player loads at most 63"},
      {"LoadModule", 2, &farSamples, "far.mod",
       "the sample data starts at byte 65596 (after 63 patterns), past 65534, the furthest the "
       "player reads from"},
      {"LoadModule", 2, &noRoom, "room.mod",
       "no memory for the pattern block and the samples (2032578 bytes)"},
      // The header gone by the time the text is made: the number's whole meaning.
      {"LoadModule", 2, nullptr, "gone.mod",
       "no memory for the pattern block or a sample, or the module is beyond the player's "
       "limits"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.call) + " " + std::to_string(c.status) + " " + c.file);
    const std::filesystem::path path = directory_ / c.file;
    if (c.module) {
      // Written in capitals and named in small letters, as a pack names its
      // files: the header is found as the loader found the file.
      Write(std::string(c.file) == "room.mod" ? "ROOM.MOD" : c.file, c.module->Bytes());
      pc::PowerOn();
      const char* failed = "";
      EXPECT_EQ(LoadForPlayback(path, 12000, kSoundBlaster, &failed), c.status);
      EXPECT_STREQ(failed, c.call);
    }
    EXPECT_EQ(LoadFailureText(c.call, c.status, path), c.text);
  }
}

}  // namespace
}  // namespace player_test
