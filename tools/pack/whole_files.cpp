// The pack tools' files: read only when they are regular files, and written
// whole or not at all, beside their final names and renamed into place, a
// set of them together, never over one of the files they were made from.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "outputs/output_file.h"
#include "outputs/stop_signals.h"
#include "platform/files.h"
#include "tools/pack/pack_tool.h"

namespace pack {
namespace fs = std::filesystem;

int OpenToRead(const fs::path& path, std::string* error) {
  pc::OpenFailure failure;
  const int fd = pc::OpenRegularFile(path, O_RDONLY, &failure);
  if (fd < 0) {
    *error = failure.not_regular ? "is not a regular file"
             : failure.error_number == ENOENT
                 ? "is missing"
                 : std::string("cannot be opened: ") + std::strerror(failure.error_number);
  }
  return fd;
}

namespace {

// Sizes the open `fd`, then reads its first `most` bytes (all of them, up
// to `limit`) into `bytes`, and closes it. A file that shrank since it was
// sized gives what it holds.
bool ReadOpened(int fd, uintmax_t most, uintmax_t limit, std::string* bytes, uintmax_t* size,
                std::string* error) {
  struct stat info;
  const bool sized = fstat(fd, &info) == 0;
  if (!sized || uintmax_t(info.st_size) > limit) {
    *error = !sized ? std::string("cannot be sized: ") + std::strerror(errno)
                    : "is " + std::to_string(info.st_size) + " bytes, far too large";
    ::close(fd);
    return false;
  }
  *size = uintmax_t(info.st_size);
  bytes->assign(size_t(std::min(*size, most)), '\0');
  size_t got = 0;
  while (got < bytes->size()) {
    const ssize_t n = ::read(fd, bytes->data() + got, bytes->size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *error = std::string("cannot be read: ") + std::strerror(errno);
      ::close(fd);
      return false;
    }
    if (n == 0) break;  // shorter than when it was sized
    got += size_t(n);
  }
  bytes->resize(got);
  ::close(fd);
  return true;
}

}  // namespace

bool ReadFileStart(const fs::path& path, size_t most, std::string* bytes, uintmax_t* size,
                   std::string* error) {
  const int fd = OpenToRead(path, error);
  return fd >= 0 && ReadOpened(fd, most, UINTMAX_MAX, bytes, size, error);
}

bool IsRegularFile(const fs::path& path, std::string* error) {
  const int fd = OpenToRead(path, error);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

bool ReadWholeFile(const fs::path& path, std::string* bytes, std::string* error, uintmax_t limit) {
  const int fd = OpenToRead(path, error);
  uintmax_t size = 0;
  return fd >= 0 && ReadOpened(fd, UINTMAX_MAX, limit, bytes, &size, error);
}

namespace {
// 0, or the errno of the write that failed.
int WriteAll(int fd, const std::string& bytes) {
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : ENOSPC;
    done += size_t(n);
  }
  return 0;
}
}  // namespace

bool WriteBeside(const fs::path& path, const std::string& bytes, PendingFile* pending,
                 std::string* error) {
  *pending = PendingFile{};
  std::error_code code;
  // Through a link the file it names is replaced, not the link.
  fs::path final_path = path;
  if (fs::is_symlink(path, code)) {
    const fs::path resolved = fs::canonical(path, code);
    if (!code) final_path = resolved;
  }
  auto fail = [&](const std::string& why) {
    *error = "cannot write " + path.string() + ": " + why;
    return false;
  };
  struct stat existing;
  const bool exists = ::stat(final_path.c_str(), &existing) == 0;
  if (exists && !S_ISREG(existing.st_mode)) return fail("is not a regular file");

  // A short name of the tool's own beside it, made and renamed within the
  // open directory, so that any name the file system takes for the file
  // itself (255 bytes, in a directory whose path is near PATH_MAX) works.
  fs::path parent = final_path.parent_path();
  if (parent.empty()) parent = ".";
  const int directory = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory < 0) return fail(errno == ENOENT ? "no such directory" : std::strerror(errno));
  static unsigned serial = 0;
  const std::string temp =
      ".quillrow-" + std::to_string(::getpid()) + "-" + std::to_string(serial++);
  ::unlinkat(directory, temp.c_str(), 0);  // left by a run that was stopped
  int fd = -1;
  {
    // Made and registered as one step: a stop signal in between would leave
    // it behind.
    host::StopSignalsHeld held;
    fd = ::openat(directory, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) host::AddTemporaryAt(directory, temp);  // a stop signal removes it
  }
  if (fd < 0) {
    const int failure = errno;
    ::close(directory);
    return fail(std::strerror(failure));
  }
  int failure = WriteAll(fd, bytes);
  if (failure == 0 && exists) {
    // The file keeps its group where the tool may give it (a shared pack;
    // another user's group leaves the tool's own), then its permissions,
    // read-only or group-writable.
    const bool regrouped = fchown(fd, uid_t(-1), existing.st_gid) == 0;
    (void)regrouped;
    if (fchmod(fd, existing.st_mode & 07777) != 0) failure = errno;
  }
  // The bytes reach the disk before the name moves to them: a full disk may
  // show only here.
  if (failure == 0 && fsync(fd) != 0) failure = errno;
  if (::close(fd) != 0 && failure == 0) failure = errno;
  if (failure != 0) {
    Discard(PendingFile{directory, temp, final_path});
    return fail(std::strerror(failure));
  }
  *pending = PendingFile{directory, temp, final_path};
  return true;
}

bool PutInPlace(const PendingFile& pending, std::string* error) {
  const std::string final_name = pending.final_path.filename().string();
  const bool moved = ::renameat(pending.directory, pending.temp.c_str(), pending.directory,
                                final_name.c_str()) == 0;
  if (!moved) {
    *error = "cannot write " + pending.final_path.string() + ": " + std::strerror(errno);
    ::unlinkat(pending.directory, pending.temp.c_str(), 0);
  }
  host::RemoveTemporaryAt(pending.directory, pending.temp);
  ::close(pending.directory);
  return moved;
}

void Discard(const PendingFile& pending) {
  if (pending.directory < 0) return;
  ::unlinkat(pending.directory, pending.temp.c_str(), 0);
  host::RemoveTemporaryAt(pending.directory, pending.temp);
  ::close(pending.directory);
}

bool WriteWholeFile(const fs::path& path, const std::string& bytes, std::string* error) {
  PendingFile pending;
  return WriteBeside(path, bytes, &pending, error) && PutInPlace(pending, error);
}

fs::path PackFileTarget(const fs::path& dir, const std::string& name) {
  const fs::path existing = pc::FindDosName(dir, name);
  return existing.empty() ? dir / name : existing;
}

void WriteAllOrNone(const std::vector<FileToWrite>& files, const std::vector<fs::path>& sources,
                    const std::string& overwrite_says, Report& report) {
  for (const FileToWrite& file : files) {
    const fs::path source = host::InputAt(file.target, sources);
    if (!source.empty()) report.Error(file.label, overwrite_says + source.string());
  }
  if (report.errors > 0) return;
  std::vector<PendingFile> pending;
  for (const FileToWrite& file : files) {
    std::string why;
    pending.emplace_back();
    if (!WriteBeside(file.target, *file.bytes, &pending.back(), &why))
      report.Error(file.label, why);
  }
  if (report.errors > 0) {
    for (const auto& file : pending) Discard(file);
    report.Note("Result: writing failed; nothing was replaced.");
    return;
  }
  {
    // A stop signal waits for the renames: the set on disk is the old one or
    // the new one, never a mix.
    host::StopSignalsHeld held;
    for (size_t k = 0; k < pending.size(); ++k) {
      std::string why;
      if (!PutInPlace(pending[k], &why)) report.Error(files[k].label, why);
    }
  }
  report.Note(report.errors == 0 ? "Result: " + std::to_string(files.size()) + " files written."
                                 : "Result: writing failed.");
}

}  // namespace pack
