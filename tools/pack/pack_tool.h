// quillrow-pack's commands as library calls: checking a pack directory,
// building one from a pack maker's sources and taking one apart again.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace pack {

// Loads DIR's "music" through the real player on a freshly powered-on PC:
// returns the status (0 loaded) and its meaning.
using ModuleLoader = int (*)(const std::filesystem::path& dir, std::string* meaning);
int LoadWithPlayer(const std::filesystem::path& dir, std::string* meaning);

struct Report {
  std::vector<std::string> lines;  // the readable report, in order
  int errors = 0;                  // faults that stop the program or leave the pack incomplete
  int warnings = 0;
  void Ok(const std::string& file, const std::string& text);
  void Error(const std::string& file, const std::string& text);
  void Warning(const std::string& file, const std::string& text);
  void Note(const std::string& text);
};

// Every file present and well formed, read as the program reads it.
Report CheckPack(const std::filesystem::path& dir, ModuleLoader loader);

// SOURCE_DIR holds a PNG title picture (title.png, or the only *.png), the
// reviews as reviews/*.txt (ten, taken in name order for entries 1..10)
// and the music: a module file (music.mod, or the only *.mod) or a score,
// music/score.txt, which is composed. Writes only PAL, intro, music and
// REV1..REVA into OUT_DIR.
Report BuildPack(const std::filesystem::path& source, const std::filesystem::path& out);

// The files of SOURCE_DIR that BuildPack takes, each empty when there is
// none: the title picture, the module or else the score, and the reviews in
// entry order. What stops a build from choosing is an error in `report`.
struct SourcesTaken {
  std::filesystem::path picture, module, score;
  std::vector<std::filesystem::path> reviews;
};
SourcesTaken TakeSources(const std::filesystem::path& source, Report& report);

// Takes a pack apart into the sources BuildPack reads from SOURCE_DIR:
// title.png (indexed, its palette the pack's), music.mod (the module as it
// is) and reviews/01.txt..10.txt, each as the program shows it. What a
// rebuild cannot give back byte for byte is a warning naming the file.
Report ExtractPack(const std::filesystem::path& pack_dir, const std::filesystem::path& source);

// The entries of `dir` other than directories whose extension is `ext` in
// any case, in name order: the sources a build takes. A FIFO or device is
// listed, so that reading it says what it is rather than leaving it out unseen.
std::vector<std::filesystem::path> FilesWith(const std::filesystem::path& dir,
                                             const std::string& ext, Report& report);

// Files are read and written only when they are regular files (a link is
// followed first): a FIFO, device, socket or directory is refused with "is
// not a regular file" instead of blocking or reading for ever. `error` says
// what went wrong, with the system's reason.
bool IsRegularFile(const std::filesystem::path& path, std::string* error);
// The file open for reading (a descriptor), or -1 with the reason.
int OpenToRead(const std::filesystem::path& path, std::string* error);
// The start of a file, up to `most` bytes, and its whole size: what the
// program reads of a file that may be of any size ("intro").
bool ReadFileStart(const std::filesystem::path& path, size_t most, std::string* bytes,
                   uintmax_t* size, std::string* error);
// The largest file the tools read whole (publish carries each pack file
// whole): check calls a larger pack file an error, so that it says what
// publish would refuse.
inline constexpr uintmax_t kMostFileBytes = 16u << 20;
// A file's bytes, refusing anything larger than `limit`.
bool ReadWholeFile(const std::filesystem::path& path, std::string* bytes, std::string* error,
                   uintmax_t limit = kMostFileBytes);
// A file is written beside its final name and renamed into place only when
// every byte is on the disk, so that a failed write (a full disk) leaves the
// file it would have replaced whole. Refuses a target that is not a regular
// file; `error` names the file and the system's reason.
bool WriteWholeFile(const std::filesystem::path& path, const std::string& bytes,
                    std::string* error);
// The same in two steps, for a set of files that are put in place together
// or not at all.
struct PendingFile {
  int directory = -1;                // the directory both names are in, open
  std::string temp;                  // the complete file, under a short name of its own
  std::filesystem::path final_path;  // where it goes
};
bool WriteBeside(const std::filesystem::path& path, const std::string& bytes, PendingFile* pending,
                 std::string* error);
bool PutInPlace(const PendingFile& pending, std::string* error);
void Discard(const PendingFile& pending);

// Where a pack tool writes the file `name` in `dir`: an existing file of
// another spelling is the one replaced, since it is the one the program reads.
std::filesystem::path PackFileTarget(const std::filesystem::path& dir, const std::string& name);

// One file of a set written together: where it goes, what the report calls it.
struct FileToWrite {
  std::filesystem::path target;
  std::string label;
  const std::string* bytes;
};
// Writes every file of the set whole beside its name before any is put in
// place, so that a failed write (a full disk) replaces nothing; each failed
// write and the result go on the report. A set that would replace one of
// `sources` (the files it was made from) writes nothing: each such target is
// an error, `overwrite_says` and the source's name.
void WriteAllOrNone(const std::vector<FileToWrite>& files,
                    const std::vector<std::filesystem::path>& sources,
                    const std::string& overwrite_says, Report& report);

}  // namespace pack
