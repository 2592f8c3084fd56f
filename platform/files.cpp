// DOS file services over a host directory that stands for the current
// directory: the runtime's checked byte and text files, which stop the
// program with a runtime error when anything fails, and the DOS handle calls
// (interrupt 21h, functions 3Dh, 42h, 3Fh, 3Eh), which report to the caller.
// DOS names are not case-sensitive; host names may be, so every name is
// looked up in its directory without regard to case.
#include "platform/files.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <system_error>
#include <vector>

#include "platform/internal.h"
#include "platform/machine.h"
#include "platform/memory.h"

namespace pc {

namespace fs = std::filesystem;

namespace {
fs::path g_currentDirectory = ".";

constexpr uint16_t kFirstHandle = 5;  // 0-4 are DOS's standard devices
constexpr int kHandleCount = 15;
std::FILE* g_handles[kHandleCount];

bool SameLetters(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = char(x - 32);
    if (y >= 'a' && y <= 'z') y = char(y - 32);
    if (x != y) return false;
  }
  return true;
}

// The entry of `directory` that `name` stands for: itself when it exists,
// else the first entry whose name matches without regard to case.
fs::path FindEntry(const fs::path& directory, const std::string& name) {
  std::error_code error;
  fs::path exact = directory / name;
  if (fs::exists(fs::symlink_status(exact, error))) return exact;
  for (fs::directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
    std::string candidate = it->path().filename().string();
    if (SameLetters(candidate, name)) return it->path();
  }
  return exact;
}

// Maps a failed open to the DOS error: no such directory 3, no such file 2,
// anything else (permissions, a directory in the way) 5.
int OpenErrorCode(const fs::path& path, int error_number) {
  std::error_code error;
  if (error_number == ENOENT || error_number == ENOTDIR) {
    fs::path parent = path.parent_path();
    if (!parent.empty() && !fs::is_directory(parent, error)) return 3;
    return 2;
  }
  return 5;
}

std::FILE* OpenForReading(const fs::path& path, int* code) {
  std::error_code error;
  if (fs::is_directory(path, error)) {
    *code = 5;
    return nullptr;
  }
  std::FILE* stream = std::fopen(path.c_str(), "rb");
  if (!stream) *code = OpenErrorCode(path, errno);
  return stream;
}

void CheckOpen(const ByteFile& file) {
  if (!file.stream) RunError(103, file.name);
}

bool ReadWhole(std::FILE* stream, std::string* data) {
  char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, stream)) > 0) data->append(buffer, got);
  return !std::ferror(stream);
}

bool IsTextEnd(const TextFile& file) {
  return file.position >= file.data.size() || file.data[file.position] == 0x1A;
}
}  // namespace

void SetCurrentDirectory(const fs::path& directory) { g_currentDirectory = directory; }
const fs::path& CurrentDirectory() { return g_currentDirectory; }

fs::path ResolveName(const std::string& name) {
  // DOS separates directories with backslashes; each part is matched in turn.
  fs::path path = g_currentDirectory;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find_first_of("\\/", start);
    if (end == std::string::npos) end = name.size();
    std::string part = name.substr(start, end - start);
    if (!part.empty() && part != ".") path = FindEntry(path, part);
    start = end + 1;
  }
  return path;
}

void ByteOpen(ByteFile& file, const std::string& name) {
  ByteClose(file);
  file.name = name;
  int code = 0;
  file.stream = OpenForReading(ResolveName(name), &code);
  if (!file.stream) RunError(code, name);
}

void ByteCreate(ByteFile& file, const std::string& name) {
  ByteClose(file);
  file.name = name;
  fs::path path = ResolveName(name);
  std::error_code error;
  if (fs::is_directory(path, error)) RunError(5, name);
  file.stream = std::fopen(path.c_str(), "wb");
  if (!file.stream) {
    int code = OpenErrorCode(path, errno);
    RunError(code == 2 ? 5 : code, name);  // a file that cannot be made: access denied
  }
}

uint32_t ByteSize(ByteFile& file) {
  CheckOpen(file);
  struct stat info;
  if (fstat(fileno(file.stream), &info) != 0) RunError(100, file.name);
  return info.st_size > INT32_MAX ? uint32_t(INT32_MAX) : uint32_t(info.st_size);
}

void ByteRead(ByteFile& file, uint16_t segment, uint16_t offset, uint32_t n) {
  CheckOpen(file);
  std::vector<uint8_t> buffer(n);
  size_t got = std::fread(buffer.data(), 1, n, file.stream);
  CopyIn(segment, offset, buffer.data(), got);
  if (got != n) RunError(100, file.name);
}

void ByteReadHost(ByteFile& file, void* buffer, uint32_t n) {
  CheckOpen(file);
  if (std::fread(buffer, 1, n, file.stream) != n) RunError(100, file.name);
}

void ByteWriteHost(ByteFile& file, const void* buffer, uint32_t n) {
  CheckOpen(file);
  if (std::fwrite(buffer, 1, n, file.stream) != n || std::fflush(file.stream) != 0)
    RunError(101, file.name);
}

void ByteClose(ByteFile& file) {
  if (!file.stream) return;
  std::FILE* stream = file.stream;
  file.stream = nullptr;
  if (std::fclose(stream) != 0) RunError(101, file.name);
}

void TextOpen(TextFile& file, const std::string& name) {
  file = TextFile{};
  file.name = name;
  int code = 0;
  std::FILE* stream = OpenForReading(ResolveName(name), &code);
  if (!stream) RunError(code, name);
  bool ok = ReadWhole(stream, &file.data);
  std::fclose(stream);
  if (!ok) RunError(100, name);
}

int32_t TextReadInteger(TextFile& file) {
  const std::string& data = file.data;
  while (file.position < data.size() && uint8_t(data[file.position]) <= 32 &&
         data[file.position] != 0x1A)
    ++file.position;
  if (IsTextEnd(file)) return 0;
  size_t start = file.position;
  while (file.position < data.size() && uint8_t(data[file.position]) > 32) ++file.position;
  std::string_view token(data.data() + start, file.position - start);
  bool negative = false;
  if (token[0] == '+' || token[0] == '-') {
    negative = token[0] == '-';
    token.remove_prefix(1);
  }
  if (token.empty()) RunError(106, file.name);
  int64_t value = 0;
  for (char c : token) {
    if (c < '0' || c > '9') RunError(106, file.name);
    value = value * 10 + (c - '0');
    if (value > int64_t(INT32_MAX) + 1) RunError(106, file.name);
  }
  if (negative) value = -value;
  if (value > INT32_MAX) RunError(106, file.name);
  return int32_t(value);
}

std::string TextReadLine(TextFile& file) {
  std::string line;
  while (line.size() < 255 && file.position < file.data.size()) {
    char c = file.data[file.position];
    if (c == '\r' || c == 0x1A) break;
    line += c;
    ++file.position;
  }
  TextSkipLine(file);
  return line;
}

void TextSkipLine(TextFile& file) {
  const std::string& data = file.data;
  while (file.position < data.size()) {
    char c = data[file.position];
    if (c == 0x1A) return;
    ++file.position;
    if (c == '\r') {
      if (file.position < data.size() && data[file.position] == '\n') ++file.position;
      return;
    }
  }
}

bool TextEof(TextFile& file) { return IsTextEnd(file); }

void TextClose(TextFile& file) {
  file.data.clear();
  file.position = 0;
}

bool DosOpen(const std::string& name, uint16_t* handle) {
  for (int i = 0; i < kHandleCount; ++i) {
    if (g_handles[i]) continue;
    int code = 0;
    g_handles[i] = OpenForReading(ResolveName(name), &code);
    if (!g_handles[i]) return false;
    *handle = uint16_t(kFirstHandle + i);
    return true;
  }
  return false;  // too many open files
}

namespace {
std::FILE* HandleStream(uint16_t handle) {
  if (handle < kFirstHandle || handle >= kFirstHandle + kHandleCount) return nullptr;
  return g_handles[handle - kFirstHandle];
}
}  // namespace

bool DosSeek(uint16_t handle, uint32_t offset) {
  std::FILE* stream = HandleStream(handle);
  // Past the end is allowed; reads there simply get nothing.
  return stream && fseeko(stream, off_t(offset), SEEK_SET) == 0;
}

bool DosRead(uint16_t handle, uint16_t segment, uint16_t offset, uint16_t n, uint16_t* bytes_read) {
  std::FILE* stream = HandleStream(handle);
  if (!stream) return false;
  std::vector<uint8_t> buffer(n);
  size_t got = std::fread(buffer.data(), 1, n, stream);
  if (std::ferror(stream)) {
    std::clearerr(stream);
    return false;
  }
  CopyIn(segment, offset, buffer.data(), got);
  *bytes_read = uint16_t(got);
  return true;
}

void DosClose(uint16_t handle) {
  std::FILE* stream = HandleStream(handle);
  if (!stream) return;
  std::fclose(stream);
  g_handles[handle - kFirstHandle] = nullptr;
}

namespace detail {
void ResetFiles() {
  for (auto& stream : g_handles) {
    if (stream) std::fclose(stream);
    stream = nullptr;
  }
}
}  // namespace detail

}  // namespace pc
