// The runtime's file services over the pack directory, which stands for the
// DOS current directory. Names are compared without regard to case, so "txt"
// and "TXT" reach one file; a file created under a name that differs only in
// case from an existing one reuses the existing file.
//
// Failures of the checked services stop the program with the runtime error
// report (pc::RunError): 2 file not found, 3 path not found, 5 access denied,
// 100 read error (fewer bytes than asked), 101 write error, 106 invalid
// numeric format.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace pc {

void SetCurrentDirectory(const std::filesystem::path& directory);
const std::filesystem::path& CurrentDirectory();
// The host path for a DOS name, matched without regard to case; the name
// as given in the current directory when no file matches.
std::filesystem::path ResolveName(const std::string& name);

// Byte files ("file of byte"): whole-file reads and writes, checked.
struct ByteFile {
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

// Text input with the DOS text rules. Whole numbers: characters 0..32 other
// than 26 are skipped; the end of the data or a 0x1A gives 0 without error;
// otherwise the characters up to the next one of code 32 or less are the
// number (decimal, optional sign), or error 106. Lines: characters up to a
// carriage return or 0x1A, at most 255 kept; the rest of the line is skipped
// through its carriage return and one line feed that directly follows. The
// end of the text is the end of the data or a 0x1A.
struct TextFile {
  std::string data;  // the whole file, read at open
  size_t position = 0;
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
