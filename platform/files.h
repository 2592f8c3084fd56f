// The runtime's file services over the pack directory, which stands for the
// DOS current directory. A DOS name is one name whatever its case; when the
// host directory holds several spellings of it ("txt" and "TXT"), the first
// in byte order of the names is the file ("TXT"), for reading and writing
// alike, and a file created under another spelling rewrites that one.
//
// Only regular files open: a directory, FIFO, device or socket, also behind
// a symbolic link, is "access denied" at once instead of a read that waits
// for ever or never ends.
//
// Failures of the checked services stop the program with the runtime error
// report (pc::RunError): 2 file not found, 3 path not found, 5 access denied,
// 100 read error (fewer bytes than asked), 101 write error, 103 file not
// open, 106 invalid numeric format. They throw nothing else.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "platform/text_reader.h"

namespace pc {

void SetCurrentDirectory(const std::filesystem::path& directory);
const std::filesystem::path& CurrentDirectory();

// A name as DOS keeps it: its letters a..z in upper case. Two names are one
// file when these are equal.
std::string DosUpperCase(const std::string& name);
// The entries of `directory` whose names equal `name` without regard to
// case, in byte order of their names; `error` is set when the directory
// cannot be listed. The first of them is the file DOS means.
std::vector<std::filesystem::path> DosNameSpellings(const std::filesystem::path& directory,
                                                    const std::string& name,
                                                    std::error_code& error);
// The file DOS means by `name` in `directory`; empty when there is none.
std::filesystem::path FindDosName(const std::filesystem::path& directory, const std::string& name);
// The host path for a DOS name in the current directory, each part of a
// path matched as FindDosName does; the name as given where none matches.
std::filesystem::path ResolveName(const std::string& name);

// Opens `path` with open(2) `flags` only when it is a regular file, judged
// on the file actually opened (a link is followed first); the open of a FIFO
// does not wait for the other side. The descriptor, or -1 with the failure.
// The pack tool opens its files with it too.
struct OpenFailure {
  bool not_regular = false;  // a directory, FIFO, device or socket
  int error_number = 0;      // otherwise the open's errno
};
int OpenRegularFile(const std::filesystem::path& path, int flags, OpenFailure* failure);

// Byte files ("file of byte"): whole-file reads and writes, checked. The
// file is written only as a regular file in its own place, never through a
// symbolic link (access denied).
struct ByteFile {
  ByteFile() = default;
  ByteFile(const ByteFile&) = delete;
  ByteFile& operator=(const ByteFile&) = delete;
  ~ByteFile();  // closes a file left open by a runtime error stop

  std::FILE* stream = nullptr;
  std::string name;
};
void ByteOpen(ByteFile& file, const std::string& name);    // existing, read only
void ByteCreate(ByteFile& file, const std::string& name);  // create or truncate
uint32_t ByteSize(ByteFile& file);
// Reads n bytes into emulated memory or a host buffer: fewer is error 100.
void ByteRead(ByteFile& file, uint16_t segment, uint16_t offset, uint32_t n);
void ByteReadHost(ByteFile& file, void* buffer, uint32_t n);
void ByteWriteHost(ByteFile& file, const void* buffer, uint32_t n);  // 101
void ByteClose(ByteFile& file);

// Text input with the text rules of platform/text_reader.h, read a buffer
// at a time as the runtime reads it, so a file of any size costs one buffer.
// A token that is not a whole number stops with error 106.
struct TextFile {
  TextFile() = default;
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;
  ~TextFile();  // closes a file left open by a runtime error stop

  std::FILE* stream = nullptr;
  std::optional<TextReader> reader;
  std::string name;
};
void TextOpen(TextFile& file, const std::string& name);
int32_t TextReadInteger(TextFile& file);
std::string TextReadLine(TextFile& file);  // at most 255 characters
void TextSkipLine(TextFile& file);         // through CR and a following LF
bool TextEof(TextFile& file);
void TextClose(TextFile& file);

// DOS handle services (software interrupt 0x21) for the module loader: they
// report failure to the caller instead of stopping the program.
bool DosOpen(const std::string& name, uint16_t* handle);  // read only
bool DosSeek(uint16_t handle, uint32_t offset);           // from the start
// Reads up to n bytes into emulated memory; false on a read error. A short
// read (end of file) is not an error: *bytes_read says how many came.
bool DosRead(uint16_t handle, uint16_t segment, uint16_t offset, uint16_t n, uint16_t* bytes_read);
void DosClose(uint16_t handle);

}  // namespace pc
