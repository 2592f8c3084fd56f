#include "outputs/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace host {

namespace fs = std::filesystem;

fs::path InputAt(const fs::path& output, const std::vector<fs::path>& inputs) {
  struct stat out;
  if (::stat(output.c_str(), &out) != 0) return {};  // not there yet: no input
  for (const fs::path& input : inputs) {
    struct stat in;
    if (::stat(input.c_str(), &in) == 0 && in.st_dev == out.st_dev && in.st_ino == out.st_ino)
      return input;
  }
  return {};
}

bool NotAnInput(const fs::path& output, const std::vector<fs::path>& inputs, std::string* error) {
  const fs::path input = InputAt(output, inputs);
  if (input.empty()) return true;
  *error = "the output " + Shown(output.string()) + " is the input " + Shown(input.string()) +
           " of this run; nothing is written";
  return false;
}

std::string Shown(std::string_view text) {
  std::string shown;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      static constexpr char kHex[] = "0123456789abcdef";
      shown += "\\x";
      shown += kHex[byte >> 4];
      shown += kHex[byte & 15];
    } else {
      shown += c;
    }
  }
  return shown;
}

bool NamesStandardOutput(const fs::path& path) { return path == "-" || path == "/dev/stdout"; }

OutputFile OpenOutput(const fs::path& path, Streams streams, std::string* error) {
  OutputFile output;
  const auto fail = [&](const std::string& reason) {
    output.reason = reason;
    *error = "cannot create " + Shown(path.string()) + ": " + reason;
  };
  const bool may_stream = streams == Streams::Allowed;
  int fd = -1;
  if (may_stream && NamesStandardOutput(path)) {
    fd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (fd < 0) {
      fail(std::strerror(errno));
      return output;
    }
  } else {
    // O_NONBLOCK: the open of a FIFO with no reader fails (ENXIO) instead of
    // waiting for one; nothing is truncated before the file is known.
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
      fail(errno == ENXIO ? "is a FIFO or socket that nothing reads" : std::strerror(errno));
      return output;
    }
    struct stat info;
    if (::fstat(fd, &info) != 0) {
      fail(std::strerror(errno));
      ::close(fd);
      return output;
    }
    const bool pipe_or_device = S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode);
    if (!S_ISREG(info.st_mode) && !(may_stream && pipe_or_device)) {
      fail("is not a regular file");
      ::close(fd);
      return output;
    }
    if (S_ISREG(info.st_mode) && ::ftruncate(fd, 0) != 0) {
      fail(std::strerror(errno));
      ::close(fd);
      return output;
    }
    const int status = ::fcntl(fd, F_GETFL);
    if (status >= 0) ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
  }
  // Whatever cannot seek (a pipe, a terminal) is written as a stream, as is
  // standard output already written to; a device that can seek, and
  // standard output sent to a fresh file, are files.
  output.stream = ::lseek(fd, 0, SEEK_CUR) != 0;
  output.file = ::fdopen(fd, "wb");
  if (!output.file) {
    fail(std::strerror(errno));
    ::close(fd);
  }
  return output;
}

}  // namespace host
