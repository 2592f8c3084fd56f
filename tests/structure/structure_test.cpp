// The source tree's rooms and which others each may include: arrows point
// down only, the tools stand beside the host, and the window, the video
// writer and the page never include each other.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {
namespace fs = std::filesystem;

// "host" is the runner's core: the headers directly in host/.
struct Room {
  // A path prefix, or a single file such as host/main.cpp, matched against the including file's
  // relative path.
  std::string folder;
  // Prefixes of headers this room may include; the word "host" means only headers directly in
  // host/.
  std::vector<std::string> may_include;
};

// Refusal picks the longest matching folder, so host/main.cpp and host/window/ override host/
// whatever their order in this list.
const std::vector<Room> kRooms = {
    {"platform/", {"platform/"}},
    {"player/", {"player/", "platform/"}},
    {"program/", {"program/", "player/", "platform/"}},
    {"review/", {"review/", "program/", "platform/"}},
    {"app/", {"app/", "review/", "player/", "program/", "platform/"}},
    {"formats/",
     {"formats/", "platform/", "program/", "review/review.h", "review/review_limits.h",
      "player/module_format.h"}},
    {"outputs/", {"outputs/", "platform/"}},
    {"host/window/", {"host/window/", "host", "outputs/", "platform/"}},
    {"host/video/", {"host/video/", "host", "outputs/", "platform/"}},
    {"host/web/",
     {"host/web/", "host", "app/", "formats/", "outputs/", "review/", "program/", "platform/"}},
    {"host/main.cpp", {"host", "app/", "outputs/", "formats/", "program/", "platform/"}},
    {"host/", {"host", "outputs/", "formats/", "program/", "platform/"}},
    {"tools/pack/",
     {"tools/pack/", "formats/", "outputs/", "player/", "review/", "program/", "platform/"}},
    {"tools/render/",
     {"tools/render/", "formats/", "outputs/", "player/", "program/", "platform/"}},
    {"tools/title/",
     {"tools/title/", "tools/pack/", "formats/", "outputs/", "review/", "program/", "platform/"}},
    {"dist/", {"tools/pack/", "formats/", "outputs/", "program/", "platform/"}},
};

// rfind at 0 tests for a prefix; "host/pace.h" qualifies, "host/window/sdl_keys.h" does not
// because a slash follows offset 5.
bool InHostCore(const std::string& path) {
  return path.rfind("host/", 0) == 0 && path.find('/', 5) == std::string::npos;
}

bool Matches(const std::string& path, const std::string& room) {
  return room == "host" ? InHostCore(path) : path.rfind(room, 0) == 0;
}

// Why `file` may not include `header`, or empty where it may. Files outside
// every room (tests, benchmarks, fuzz targets) include what they exercise.
std::string Refusal(const std::string& file, const std::string& header) {
  const Room* room = nullptr;
  for (const Room& r : kRooms) {
    // Longest prefix wins: tools/title/title_art.cpp matches only tools/title/, which lists
    // tools/pack/.
    if (Matches(file, r.folder) && (!room || r.folder.size() > room->folder.size())) room = &r;
  }
  // Files in no room, such as tests/host/runner_test.cpp, may include anything.
  if (!room) return "";
  for (const std::string& allowed : room->may_include) {
    if (Matches(header, allowed)) return "";
  }
  // The message names the winning room, not the file, so one rule shows the same text for every
  // file it covers.
  return room->folder + " may not include " + header;
}

// The header of a line `#include "header"`, or empty for any other line.
std::string QuotedInclude(const std::string& line) {
  // Spaces or tabs may stand before the '#' and between it and "include", matching the usual
  // preprocessor layout.
  size_t at = line.find_first_not_of(" \t");
  if (at == std::string::npos || line[at] != '#') return "";
  at = line.find_first_not_of(" \t", at + 1);
  if (at == std::string::npos || line.compare(at, 7, "include") != 0) return "";
  at = line.find_first_not_of(" \t", at + 7);
  // Angle-bracket includes and comment lines stop here, so only project headers are checked.
  if (at == std::string::npos || line[at] != '"') return "";
  const size_t end = line.find('"', at + 1);
  // An unclosed quote gives empty, so the line is ignored.
  return end == std::string::npos ? "" : line.substr(at + 1, end - at - 1);
}

TEST(Structure, TheRulesRefuseAnIncludeThatRunsBackUp) {
  struct Case {
    const char* file;
    const char* header;
    bool allowed;
  };
  // One case per rule edge: downward allowed, upward refused, main.cpp's wider list, sibling host
  // folders refused, tools beside each other, and files outside every room.
  const Case cases[] = {
      {"player/loader.cpp", "host/runner.h", false},
      {"player/loader.cpp", "platform/memory.h", true},
      {"platform/files.cpp", "program/pack_files.h", false},
      {"formats/pack_text.cpp", "tools/pack/pack_tool.h", false},
      {"formats/pack_text.cpp", "review/review_limits.h", true},
      {"outputs/png_image.cpp", "formats/pack_format.h", false},
      {"host/runner.cpp", "outputs/wav_writer.h", true},
      {"host/runner.cpp", "app/driver.h", false},
      {"host/main.cpp", "app/driver.h", true},
      {"host/runner.cpp", "host/window/sdl_frontend.h", false},
      {"host/window/sdl_frontend.cpp", "host/pace.h", true},
      {"host/window/sdl_frontend.cpp", "host/video/video_writer.h", false},
      {"host/video/video_writer.cpp", "host/web/dom_keys.h", false},
      {"host/web/main.cpp", "host/window/sdl_keys.h", false},
      {"tools/pack/check.cpp", "host/options.h", false},
      {"tools/title/title_art.cpp", "tools/pack/picture.h", true},
      {"tests/host/runner_test.cpp", "host/window/sdl_frontend.h", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Refusal(c.file, c.header).empty(), c.allowed) << c.file << " -> " << c.header;
}

TEST(Structure, ReadsTheQuotedIncludesOnly) {
  EXPECT_EQ(QuotedInclude("#include \"host/pace.h\""), "host/pace.h");
  EXPECT_EQ(QuotedInclude("  #  include  \"a/b.h\"  // why"), "a/b.h");
  EXPECT_EQ(QuotedInclude("#include <vector>"), "");
  EXPECT_EQ(QuotedInclude("// #include \"host/pace.h\""), "");
}

TEST(Structure, EachFolderIncludesOnlyItsNeighbours) {
  // The source root comes from the QUILLROW_SOURCE_DIR macro, defined outside this file.
  const fs::path root = QUILLROW_SOURCE_DIR;
  std::string refusals;
  int files = 0, includes = 0;
  // Only these top folders are walked; tests and other folders fall outside every room.
  for (const char* top : {"platform", "player", "program", "review", "app", "formats", "outputs",
                          "host", "tools", "dist"}) {
    const fs::path folder = root / top;
    if (!fs::is_directory(folder)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      const std::string ext = entry.path().extension().string();
      if (ext != ".cpp" && ext != ".h") continue;
      ++files;
      // Relative, forward-slash path so it matches the room prefixes on any host.
      const std::string file = fs::relative(entry.path(), root).generic_string();
      std::ifstream in(entry.path());
      std::string line;
      for (int number = 1; std::getline(in, line); ++number) {
        const std::string header = QuotedInclude(line);
        if (header.empty()) continue;
        ++includes;
        const std::string why = Refusal(file, header);
        // Collected as file:line: reason so one failure lists every refusal at once.
        if (!why.empty()) refusals += file + ":" + std::to_string(number) + ": " + why + "\n";
      }
    }
  }
  // A wrong root finds no files and no refusals and would pass silently; these two counts catch
  // that.
  EXPECT_GT(files, 100) << "the source tree was not found at " << root;
  // Requires more than 4/3 quoted includes per file on average, so a reader that matched nothing
  // fails.
  EXPECT_GT(includes, 4 * files / 3) << "the includes were not read";
  EXPECT_EQ(refusals, "");
}

}  // namespace
