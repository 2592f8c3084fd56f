#include "platform/text_reader.h"

#include <cstring>
#include <string_view>

#include "fuzz/targets.h"
#include "platform/files.h"
#include "platform/machine.h"

namespace fuzz {
namespace {

// One step of a reading program, chosen by the input's first byte in turn.
struct Step {
  int kind = 0;  // 0 integer, 1 line, 2 skip line
  pc::TextReader::Number number;
  std::string line;
  bool cut = false;
  bool eof = false;
  friend bool operator==(const Step& a, const Step& b) {
    return a.kind == b.kind && a.number.ok == b.number.ok && a.number.present == b.number.present &&
           a.number.value == b.number.value && a.number.token == b.number.token &&
           a.line == b.line && a.cut == b.cut && a.eof == b.eof;
  }
};

Step Run(pc::TextReader& reader, int kind) {
  Step step;
  step.kind = kind;
  if (kind == 0) {
    step.number = reader.ReadInteger();
    Check(step.number.token.size() <= pc::TextReader::kTokenShown, "a token shown is short");
  } else if (kind == 1) {
    step.line = reader.ReadLine(&step.cut);
    Check(step.line.size() <= pc::TextReader::kLineLimit, "a line keeps at most 255");
  } else {
    reader.SkipLine();
  }
  step.eof = reader.Eof();
  return step;
}

}  // namespace

void FuzzTextReader(const uint8_t* data, size_t size) {
  if (size < 2) return;
  // Byte 0 is the program (two bits a step), byte 1 the refill size.
  const uint8_t program = data[0];
  const size_t chunk = size_t(data[1] % 16) + 1;
  const std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);

  pc::TextReader whole(text);
  size_t given = 0;
  pc::TextReader pieces([&](uint8_t* buffer, size_t room) {
    const size_t n = std::min({chunk, room, text.size() - given});
    std::memcpy(buffer, text.data() + given, n);
    given += n;
    return n;
  });
  WriteScratch("PAL", data + 2, size - 2);
  pc::PowerOn();
  pc::SetCurrentDirectory(ScratchDirectory());
  pc::TextFile file;
  pc::TextOpen(file, "pal");

  // Every step moves on, or the text has ended: this bounds the loop.
  for (size_t k = 0; k <= text.size() + 1; ++k) {
    const int kind = (program >> (2 * (k % 4))) & 3;
    const Step a = Run(whole, kind % 3);
    const Step b = Run(pieces, kind % 3);
    Check(a == b, "a text read a few bytes at a time reads as in memory");
    // The file services stop with error 106 where the reader says no number.
    Step c;
    c.kind = kind % 3;
    try {
      if (c.kind == 0) {
        c.number = a.number;
        Check(pc::TextReadInteger(file) == a.number.value, "a file's number as in memory");
        Check(a.number.ok, "a bad number stops the program");
      } else if (c.kind == 1) {
        c.line = pc::TextReadLine(file);
        c.cut = a.cut;
      } else {
        pc::TextSkipLine(file);
      }
    } catch (const pc::RuntimeError& error) {
      Check(error.code == 106 && c.kind == 0 && !a.number.ok, "only a bad number stops");
      c.number = a.number;
    }
    c.eof = pc::TextEof(file);
    Check(c == a, "a text file reads as the same bytes in memory");
    if (a.eof || !a.number.ok) break;  // the end, or the program's stop
  }
  pc::TextClose(file);
}

}  // namespace fuzz
