// The module composer: a score in plain text (sample synthesis settings,
// phrases in a tracker-like notation, patterns built from phrases, the
// order) compiled into a four-channel 31-sample module.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pack {

// The score language, one statement a line, "#" starts a comment:
//
//   title TEXT                       the module's name (20 characters kept)
//   sample N NAME key=value ...      sample N (1..31) synthesized from settings
//   phrase NAME                      a run of rows, tokens separated by blanks:
//     C-2/5!037 . .!A02 ...          "." an empty row; NOTE[/SAMPLE][!EFFECT]
//   end                              (NOTE C-1..B-3 or "."; EFFECT three hex digits)
//   pattern NAME                     64 rows from phrases, one line a channel:
//     0: bass bass-4 bass+3*2        NAME, NAME+T / NAME-T (transposed by T
//     ...                            semitones), NAME*K (K times); "|" ignored
//   end
//   order NAME NAME ...              the song's positions
//
// Sample settings (all lengths in sample bytes, frequencies in cycles per
// byte): kind=kick|snare|hat|tone; volume=0..64 (a whole number); peak (largest byte value);
// for tone: wave=saw|square|triangle|sine, period (bytes a cycle at its
// note), chord=0,4,7 (up to 8 notes, semitones from -48 to 48, justly
// tuned), detune (cycles a loop), cutoff (highest partial; 1024 partials in
// all at most), bright0/bright1 (soft roll-off before and after
// the attack), attack, hold (bytes before the loop), loop (bytes; 0 = one
// shot), length (one shot), decay; for drums: length, decay, f0, f1, tone,
// low, high, noise.
struct ComposedModule {
  std::vector<uint8_t> bytes;
  int patterns = 0;
  int positions = 0;
  int samples = 0;
  std::vector<std::string> notes;  // per-sample summaries
};

bool ComposeModule(const std::string& score, ComposedModule* module, std::string* error);

// Period of note index 0..35 (C-1..B-3), as the player's table has them.
uint16_t NotePeriod(int note);

}  // namespace pack
