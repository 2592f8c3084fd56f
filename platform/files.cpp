// DOS file services over a host directory that stands for the current
// directory: the runtime's checked byte and text files, which stop the
// program with a runtime error when anything fails, and the DOS handle calls
// (interrupt 21h, functions 3Dh, 42h, 3Fh, 3Eh), which report to the caller.
// DOS names are not case-sensitive; host names may be, so every name is
// looked up in its directory without regard to case.
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <memory>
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

char DosUpper(char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; }

bool SameLetters(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (DosUpper(a[i]) != DosUpper(b[i])) return false;
  }
  return true;
}

// Maps a failed open to the DOS error: no such directory 3, no such file 2,
// anything else (permissions, a directory in the way, a loop of links) 5.
int OpenErrorCode(const fs::path& path, int error_number) {
  std::error_code error;
  if (error_number == ENOENT || error_number == ENOTDIR) {
    fs::path parent = path.parent_path();
    if (!parent.empty() && !fs::is_directory(parent, error)) return 3;
    return 2;
  }
  return 5;
}

// Opens a regular file only; -1 with the DOS error in *code: anything not a
// regular file is access denied.
int OpenRegular(const fs::path& path, int flags, int* code) {
  OpenFailure failure;
  const int fd = OpenRegularFile(path, flags, &failure);
  if (fd < 0) *code = failure.not_regular ? 5 : OpenErrorCode(path, failure.error_number);
  return fd;
}

std::FILE* OpenForReading(const fs::path& path, int* code) {
  const int fd = OpenRegular(path, O_RDONLY, code);
  if (fd < 0) return nullptr;
  std::FILE* stream = fdopen(fd, "rb");
  if (!stream) {
    ::close(fd);
    *code = 5;
  }
  return stream;
}

void CheckOpen(const ByteFile& file) {
  if (!file.stream) RunError(103, file.name);
}
}  // namespace

int OpenRegularFile(const fs::path& path, int flags, OpenFailure* failure) {
  *failure = OpenFailure{};
  // O_NONBLOCK keeps the open of a FIFO from waiting for a writer (or a
  // reader); it is cleared again once the file is known to be regular.
  const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) {
    // A directory opened for writing, a FIFO without a reader or a socket.
    failure->not_regular = errno == EISDIR || errno == ENXIO;
    failure->error_number = errno;
    return -1;
  }
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    failure->not_regular = true;
    return -1;
  }
  const int status = fcntl(fd, F_GETFL);
  if (status >= 0) fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
  return fd;
}

void SetCurrentDirectory(const fs::path& directory) { g_currentDirectory = directory; }
const fs::path& CurrentDirectory() { return g_currentDirectory; }

std::string DosUpperCase(const std::string& name) {
  std::string upper = name;
  for (char& c : upper) c = DosUpper(c);
  return upper;
}

std::vector<fs::path> DosNameSpellings(const fs::path& directory, const std::string& name,
                                       std::error_code& error) {
  std::vector<fs::path> found;
  error.clear();
  for (fs::directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
    if (SameLetters(it->path().filename().string(), name)) found.push_back(it->path());
  }
  // Byte order of the names, so that the choice never depends on the order
  // in which the host lists its directory.
  std::sort(found.begin(), found.end(), [](const fs::path& a, const fs::path& b) {
    return a.filename().string() < b.filename().string();
  });
  return found;
}

fs::path FindDosName(const fs::path& directory, const std::string& name) {
  // Every spelling of a name is asked for directly, in byte order (capitals
  // first), instead of listing the directory: a pack directory among
  // thousands of other files opens its files as fast as an empty one. A name
  // of many letters has too many spellings for that and lists instead.
  constexpr int kMostLettersProbed = 10;
  std::vector<size_t> letters;
  for (size_t i = 0; i < name.size(); ++i)
    if ((name[i] >= 'a' && name[i] <= 'z') || (name[i] >= 'A' && name[i] <= 'Z'))
      letters.push_back(i);
  if (!name.empty() && letters.size() <= size_t(kMostLettersProbed)) {
    const std::string upper = DosUpperCase(name);
    const uint32_t spellings = 1u << letters.size();
    for (uint32_t lower = 0; lower < spellings; ++lower) {
      std::string spelling = upper;
      for (size_t k = 0; k < letters.size(); ++k)
        if (lower & (1u << (letters.size() - 1 - k))) spelling[letters[k]] += 'a' - 'A';
      const fs::path path = directory / spelling;
      struct stat info;
      if (::lstat(path.c_str(), &info) == 0) return path;
    }
    return {};
  }
  std::error_code error;
  std::vector<fs::path> spellings = DosNameSpellings(directory, name, error);
  return spellings.empty() ? fs::path() : spellings.front();
}

fs::path ResolveName(const std::string& name) {
  // DOS separates directories with backslashes; each part is matched in turn.
  fs::path path = g_currentDirectory;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find_first_of("\\/", start);
    if (end == std::string::npos) end = name.size();
    std::string part = name.substr(start, end - start);
    if (!part.empty() && part != ".") {
      fs::path found = FindDosName(path, part);
      path = found.empty() ? path / part : found;
    }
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
  int code = 0;
  // Truncated only once it is known to be a regular file. A link in the
  // file's place is never followed: writing through it would overwrite its
  // target, inside the pack ("txt" -> "REV2") or anywhere else.
  const int fd = OpenRegular(path, O_WRONLY | O_CREAT | O_NOFOLLOW, &code);
  if (fd < 0) RunError(code == 2 ? 5 : code, name);  // a file that cannot be made: access denied
  if (ftruncate(fd, 0) != 0 || !(file.stream = fdopen(fd, "wb"))) {
    ::close(fd);
    RunError(5, name);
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

ByteFile::~ByteFile() {
  if (stream) std::fclose(stream);
}

void ByteClose(ByteFile& file) {
  if (!file.stream) return;
  std::FILE* stream = file.stream;
  file.stream = nullptr;
  if (std::fclose(stream) != 0) RunError(101, file.name);
}

TextFile::~TextFile() {
  reader.reset();
  if (stream) std::fclose(stream);
}

void TextOpen(TextFile& file, const std::string& name) {
  TextClose(file);
  file.name = name;
  int code = 0;
  file.stream = OpenForReading(ResolveName(name), &code);
  if (!file.stream) RunError(code, name);
  std::FILE* stream = file.stream;
  file.reader.emplace([stream, name](uint8_t* buffer, size_t size) {
    const size_t got = std::fread(buffer, 1, size, stream);
    if (std::ferror(stream)) RunError(100, name);
    return got;
  });
}

namespace {
TextReader& OpenReader(TextFile& file) {
  if (!file.reader) RunError(103, file.name);
  return *file.reader;
}
}  // namespace

int32_t TextReadInteger(TextFile& file) {
  const TextReader::Number number = OpenReader(file).ReadInteger();
  if (!number.ok) RunError(106, file.name);
  return number.value;
}

std::string TextReadLine(TextFile& file) { return OpenReader(file).ReadLine(); }

void TextSkipLine(TextFile& file) { OpenReader(file).SkipLine(); }

bool TextEof(TextFile& file) { return OpenReader(file).Eof(); }

void TextClose(TextFile& file) {
  file.reader.reset();
  if (file.stream) std::fclose(file.stream);
  file.stream = nullptr;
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
  // Nothing reaches memory unless the whole read succeeds; the buffer needs
  // no clearing, only the bytes read are copied.
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[n]);
  size_t got = std::fread(buffer.get(), 1, n, stream);
  if (std::ferror(stream)) {
    std::clearerr(stream);
    return false;
  }
  CopyIn(segment, offset, buffer.get(), got);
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
