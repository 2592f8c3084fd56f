// DOS names over a host directory, and regular files only.
#include "platform/dos_names.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

namespace pc {

namespace fs = std::filesystem;

namespace {

char DosUpper(char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; }

bool SameLetters(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (DosUpper(a[i]) != DosUpper(b[i])) return false;
  }
  return true;
}

}  // namespace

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

bool IsDosNameIn(const fs::path& path, const fs::path& directory,
                 const std::vector<std::string>& names) {
  const std::string name = path.filename().string();
  const std::string upper = DosUpperCase(name);
  if (std::find(names.begin(), names.end(), upper) == names.end()) return false;
  fs::path parent = path.parent_path();
  if (parent.empty()) parent = ".";
  struct stat in, pack;
  return ::stat(parent.c_str(), &in) == 0 && ::stat(directory.c_str(), &pack) == 0 &&
         in.st_dev == pack.st_dev && in.st_ino == pack.st_ino;
}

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

}  // namespace pc
