// The runtime's file services over the pack directory, which stands for the
// DOS current directory. Names are looked up as platform/dos_names.h says,
// for reading and writing alike: a file created under another spelling
// rewrites the one DOS means. Anything but a regular file is "access denied".
//
// Failures of the checked services stop the program with the runtime error
// report (pc::RunError): 2 file not found, 3 path not found, 5 access denied,
// 100 read error (fewer bytes than asked), 101 write error, 103 file not
// open, 106 invalid numeric format. The host running out of descriptors is
// no error of the program's: it throws std::system_error ("Too many open
// files").
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "platform/dos_names.h"
#include "platform/text_reader.h"

namespace pc {

void SetCurrentDirectory(const std::filesystem::path& directory);
const std::filesystem::path& CurrentDirectory();

// The host path for a DOS name in the current directory, each part of a
// path matched as FindDosName does; the name as given where none matches.
std::filesystem::path ResolveName(const std::string& name);

// Byte files ("file of byte"): whole-file reads and writes, checked. A file
// is written under a name of its own beside it and renamed into place when
// closed, so that no other name of it (a hard link, "txt" -> "REV2") ever
// changes and another run on the same directory never reads it half written;
// this run reads back what it wrote even when another run has since put its
// own in place. A symbolic link or anything but a regular file in its place
// is access denied, its target left alone.
struct ByteFile {
  ByteFile() = default;
  ByteFile(const ByteFile&) = delete;
  ByteFile& operator=(const ByteFile&) = delete;
  ~ByteFile();  // closes a file left open by a runtime error stop

  std::FILE* stream = nullptr;
  std::string name;
  std::filesystem::path temp;    // while written: the file under its own name
  std::filesystem::path target;  // and where it goes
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
