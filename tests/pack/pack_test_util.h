// Scratch directories and file helpers for the pack tests.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace packtest {

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

std::string ReadBytes(const std::filesystem::path& path);
void WriteBytes(const std::filesystem::path& path, const std::string& bytes);
// Every regular file under `dir`, by its path relative to it, with its bytes.
std::map<std::string, std::string> Snapshot(const std::filesystem::path& dir);

// Packed records read back as the page reads them: each file's name and
// bytes, in order. Empty with `*whole` false (when given) where the records
// are damaged or cut short.
std::vector<std::pair<std::string, std::string>> UnpackRecords(const std::string& packed,
                                                               bool* whole = nullptr);
// The records a published disk's page carries, in base64 in its pack's
// script element.
std::string RecordsInPage(const std::string& html);

// The repository's pack sources, and a pack built from them once per run.
std::filesystem::path PackSource();
const std::filesystem::path& DefaultPack();
// A copy of the default pack to break.
void CopyDefaultPack(const std::filesystem::path& to);

}  // namespace packtest
