// DOS names over a host directory, for the runtime's files and for every
// tool and page that reads or writes a pack. A DOS name is one name whatever
// its case; when the host directory holds several spellings of it ("txt" and
// "TXT"), the first in byte order of the names is the file ("TXT").
//
// Only regular files are opened: a directory, FIFO, device or socket, also
// behind a symbolic link, is refused at once instead of a read that waits for
// ever or never ends.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace pc {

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
// Whether `path` is, in any spelling, one of the DOS `names` in `directory`
// (the same directory by device and inode): a file created there under that
// name would be the one DOS opens, or sort before it.
bool IsDosNameIn(const std::filesystem::path& path, const std::filesystem::path& directory,
                 const std::vector<std::string>& names);

// Opens `path` with open(2) `flags` only when it is a regular file, judged
// on the file actually opened (a link is followed first); the open of a FIFO
// does not wait for the other side. The descriptor, or -1 with the failure.
struct OpenFailure {
  bool not_regular = false;  // a directory, FIFO, device or socket
  int error_number = 0;      // otherwise the open's errno
};
int OpenRegularFile(const std::filesystem::path& path, int flags, OpenFailure* failure);

}  // namespace pc
