// How every writer of the program and its tools opens what it writes: never
// over one of the run's own inputs, and never in a way that blocks.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// The input among `inputs` that `output` already is (the same file by device
// and inode, whatever the names or links that lead to it); empty when none.
std::filesystem::path InputAt(const std::filesystem::path& output,
                              const std::vector<std::filesystem::path>& inputs);
// The same as a refusal: false, with a message naming both, when `output`
// is one of `inputs`.
bool NotAnInput(const std::filesystem::path& output,
                const std::vector<std::filesystem::path>& inputs, std::string* error);

// Text from the command line (a path, a keys script's token) as a message
// shows it: control characters as \xNN, so that a name cannot move the
// terminal's cursor, colour it or forge a line of its own.
std::string Shown(std::string_view text);

// "-" and "/dev/stdout" name standard output.
bool NamesStandardOutput(const std::filesystem::path& path);

enum class Streams { Refused, Allowed };
struct OutputFile {
  std::FILE* file = nullptr;  // nullptr when it could not be opened
  bool stream = false;        // a pipe or a terminal: no seeking back
  std::string reason;         // why it could not, without the file's name
};
// Creates or truncates `path` for writing. The open never waits: a FIFO
// nobody reads is refused at once, as is anything else that is not a
// regular file, unless streams are allowed, where standard output ("-" or
// "/dev/stdout"), a pipe that has its reader and a character device are
// written as they come. `error` names the file and the reason.
OutputFile OpenOutput(const std::filesystem::path& path, Streams streams, std::string* error);

}  // namespace host
