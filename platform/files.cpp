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

// The files this run wrote, each with a descriptor of the file itself: the
// next open of the same name reads what the run wrote, whatever another run
// on the same directory has put there since.
struct Written {
  fs::path path;
  int fd;
};
std::vector<Written> g_written;

void ForgetWritten(const fs::path& path) {
  for (auto it = g_written.begin(); it != g_written.end(); ++it) {
    if (it->path != path) continue;
    ::close(it->fd);
    g_written.erase(it);
    return;
  }
}

// The host out of descriptors is the host's failure, not the pack's.
void CheckDescriptors(int error_number, const fs::path& path) {
  if (error_number == EMFILE || error_number == ENFILE)
    throw std::system_error(error_number, std::generic_category(),
                            "cannot open \"" + path.filename().string() + "\"");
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
  if (fd < 0) {
    CheckDescriptors(failure.error_number, path);
    *code = failure.not_regular ? 5 : OpenErrorCode(path, failure.error_number);
  }
  return fd;
}

std::FILE* OpenForReading(const fs::path& path, int* code) {
  int fd = -1;
  const auto written = std::find_if(g_written.begin(), g_written.end(),
                                    [&](const Written& w) { return w.path == path; });
  if (written != g_written.end()) {
    // The first open after the write reads the file written, opened before
    // its rename; later ones open the name again.
    fd = written->fd;
    g_written.erase(written);
  } else {
    fd = OpenRegular(path, O_RDONLY, code);
  }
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
  const fs::path path = ResolveName(name);
  // A link in the file's place is never followed, nor replaced: writing
  // through it would overwrite its target, inside the pack ("txt" -> "REV2")
  // or anywhere else.
  struct stat info;
  if (::lstat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) RunError(5, name);
  static unsigned serial = 0;
  const fs::path temp = path.parent_path() / (".quillrow-" + std::to_string(::getpid()) + "-" +
                                              std::to_string(serial++));
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    CheckDescriptors(errno, path);
    RunError(errno == ENOENT || errno == ENOTDIR ? 3 : 5, name);  // cannot be made: access denied
  }
  file.stream = fdopen(fd, "wb");
  if (!file.stream) {
    ::close(fd);
    ::unlink(temp.c_str());
    RunError(5, name);
  }
  file.temp = temp;
  file.target = path;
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
  if (!temp.empty()) ::unlink(temp.c_str());
}

void ByteClose(ByteFile& file) {
  if (!file.stream) return;
  std::FILE* stream = file.stream;
  file.stream = nullptr;
  if (file.temp.empty()) {
    if (std::fclose(stream) != 0) RunError(101, file.name);
    return;
  }
  const fs::path temp = file.temp;
  file.temp.clear();
  int kept = -1;
  const bool written = std::fclose(stream) == 0;
  if (written) {
    kept = ::open(temp.c_str(), O_RDONLY | O_CLOEXEC);
    if (kept < 0) {
      const int failure = errno;
      ::unlink(temp.c_str());
      CheckDescriptors(failure, file.target);
    }
  }
  if (kept < 0 || ::rename(temp.c_str(), file.target.c_str()) != 0) {
    if (kept >= 0) ::close(kept);
    ::unlink(temp.c_str());
    RunError(101, file.name);
  }
  ForgetWritten(file.target);
  g_written.push_back({file.target, kept});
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
  for (const Written& written : g_written) ::close(written.fd);
  g_written.clear();
}
}  // namespace detail

}  // namespace pc
