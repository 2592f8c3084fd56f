// quillrow-pack check: is this a pack the program can run? Every file is
// read as the program reads it, and each fault is put the way the program
// would meet it.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>

#include "formats/pack_format.h"
#include "formats/pack_text.h"
#include "platform/files.h"
#include "program/layout.h"
#include "program/pack_files.h"
#include "review/faces.h"
#include "tools/pack/module_info.h"
#include "tools/pack/pack_tool.h"

namespace pack {
namespace fs = std::filesystem;

namespace {

// "PAL" as the program reads it: through the text reader a buffer at a time,
// as far as its records go, so a palette of any size checks as it runs.
bool ReadPalette(const fs::path& path, PalParse* pal, std::string* error) {
  // OpenToRead returns a negative descriptor and fills error when the file cannot be opened.
  const int fd = OpenToRead(path, error);
  if (fd < 0) return false;
  int read_error = 0;
  // The reader pulls bytes through this callback, and a return of 0 means end of input. A failing
  // read therefore ends the parse as if the file stopped there, and read_error keeps the cause for
  // afterwards.
  pc::TextReader reader([&](uint8_t* buffer, size_t size) -> size_t {
    for (;;) {
      const ssize_t n = ::read(fd, buffer, size);
      if (n >= 0) return size_t(n);
      if (errno == EINTR) continue;
      read_error = errno;
      return 0;
    }
  });
  *pal = ParsePal(reader);
  ::close(fd);
  // *pal has already been set from the partial parse. On a read error the caller gets false and
  // must not use it.
  if (read_error == 0) return true;
  *error = std::string("cannot be read: ") + std::strerror(read_error);
  return false;
}

// Finds a file of the pack as the program does (of several spellings, the
// first in byte order); a missing one is an error.
bool Locate(const fs::path& dir, const std::string& name, Report& report, fs::path* path) {
  *path = pc::FindDosName(dir, name);
  if (path->empty()) {
    report.Error(name, "is missing");
    return false;
  }
  // The program reads no more of PAL or intro than it needs, but publish
  // carries every file whole and refuses one this large.
  struct stat info;
  // The size check applies only to a regular file that stat can read. Anything else passes here
  // and is left to the reader.
  if (::stat(path->c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
      uintmax_t(info.st_size) > kMostFileBytes) {
    report.Error(name, "is " + std::to_string(info.st_size) +
                           " bytes, far too large: the pack tools take at most " +
                           std::to_string(kMostFileBytes) + " bytes a file");
    return false;
  }
  return true;
}

// Reads PAL as the program does and reports a parse failure as an error and every other finding as
// a warning. It then hands the parsed palette to CheckPicture through palette and have. *have
// stays false on every early return, so the picture check skips its comparisons of levels.
void CheckPalette(const fs::path& dir, Report& report, Palette* palette, bool* have) {
  fs::path path;
  *have = false;
  if (!Locate(dir, program::kPaletteFileName, report, &path)) return;
  std::string why;
  PalParse pal;
  if (!ReadPalette(path, &pal, &why)) {
    report.Error(program::kPaletteFileName, why);
    return;
  }
  if (!pal.ok) {
    report.Error(program::kPaletteFileName,
                 pal.error + " (the program stops with runtime error 106)");
    return;
  }
  int outside = 0, levels_out = 0;
  std::set<int64_t> named;
  int twice = 0;
  for (const PalRecord& r : pal.records) {
    // Records outside the range are counted, not dropped: an entry below 1 or above
    // kPaletteRecords adds one.
    if (r.entry < 1 || r.entry > kPaletteRecords) ++outside;
    // Each level is tested on its own, so a record with red 64 and blue -1 adds two.
    for (int64_t level : {r.red, r.green, r.blue}) levels_out += level < 0 || level > 63;
    // insert's second member is false when the entry was already named, so an entry named three
    // times adds two.
    twice += !named.insert(r.entry).second;
  }
  // Each record carries four numbers, its entry and three levels, so a complete PAL holds 4 *
  // kPaletteRecords of them.
  if (pal.numbers_present < 4 * kPaletteRecords) {
    report.Warning(program::kPaletteFileName,
                   "holds " + std::to_string(pal.numbers_present) +
                       " numbers of 1000; the missing records write black into entry 0");
  }
  if (levels_out > 0) {
    report.Warning(program::kPaletteFileName,
                   std::to_string(levels_out) +
                       " levels lie outside 0..63; the DAC keeps only their low six bits");
  }
  if (outside > 0) {
    report.Warning(
        program::kPaletteFileName,
        std::to_string(outside) + " records name entries outside 1..250: shown, but never faded");
  }
  if (twice > 0) {
    report.Warning(program::kPaletteFileName,
                   std::to_string(twice) + " entries are named twice; the later record wins");
  }
  // The viewer's drawing entries should not be black, or what it draws vanishes.
  const std::pair<int, const char*> drawn[] = {
      {19, "panel labels"},    {65, "rating gradient"}, {69, "rating gradient"},
      {73, "rating gradient"}, {77, "rating gradient"}, {74, "arrows"},
      {53, "page text"},       {61, "page text"},       {155, "panel frame"}};
  // Rgb6{} has all levels zero, which is black; each listed entry of the final palette is compared
  // with it.
  for (auto [entry, what] : drawn) {
    if (pal.palette[entry] == Rgb6{}) {
      report.Warning(program::kPaletteFileName, "entry " + std::to_string(entry) +
                                                    " (the viewer's " + what +
                                                    ") is black: it will not show");
    }
  }
  int bright_text = 0;
  // An entry counts once, whichever of its levels passes 60.
  for (int e = program::kPageTextFirstEntry; e <= program::kPageTextLastEntry; ++e) {
    const Rgb6& c = pal.palette[e];
    bright_text += c.r > 60 || c.g > 60 || c.b > 60;
  }
  if (bright_text > 0) {
    report.Warning(program::kPaletteFileName,
                   std::to_string(bright_text) +
                       " of entries 53..62 have levels above 60: the viewer's fades "
                       "leave them at 60, so the title looks different after a review");
  }
  report.Ok(program::kPaletteFileName, "ok: " + std::to_string(pal.records.size()) + " records, " +
                                           std::to_string(named.size()) +
                                           " entries named, levels " +
                                           (levels_out ? "partly outside 0..63" : "0..63"));
  *palette = pal.palette;
  *have = true;
}

// Needs only the first kPictureBytes bytes. ReadFileStart returns them with the file's whole size,
// so a short file is an error and a long one a warning. The checks after that read pixels through
// at() and use the palette only when have_palette is true.
void CheckPicture(const fs::path& dir, Report& report, const Palette& palette, bool have_palette) {
  fs::path path;
  if (!Locate(dir, program::kPictureFileName, report, &path)) return;
  std::string bytes, why;
  uintmax_t size = 0;
  if (!ReadFileStart(path, size_t(kPictureBytes), &bytes, &size, &why)) {
    report.Error(program::kPictureFileName, why);
    return;
  }
  if (bytes.size() < size_t(kPictureBytes)) {
    report.Error(program::kPictureFileName,
                 "holds " + std::to_string(bytes.size()) +
                     " bytes of 64000 (the program stops with runtime error 100)");
    return;
  }
  // A file of kPictureBytes + 10 bytes warns that 10 bytes are ignored.
  if (size > uintmax_t(kPictureBytes)) {
    report.Warning(program::kPictureFileName, std::to_string(size - kPictureBytes) +
                                                  " bytes past the picture's 64000 are ignored");
  }
  // Pixels are stored row by row, kWidth bytes to a row, so at(3, 2) reads byte 2 * kWidth + 3.
  auto at = [&](int x, int y) { return uint8_t(bytes[size_t(y) * kWidth + x]); };
  int high = 0, entry17 = 0;
  for (int i = 0; i < kPictureBytes; ++i) {
    // Bools add as 0 or 1, and a pixel above 250 is one of 251..255.
    high += uint8_t(bytes[i]) > 250;
    entry17 += uint8_t(bytes[i]) == program::kRatingTextEntry;
  }
  if (high > 0) {
    report.Warning(
        program::kPictureFileName,
        std::to_string(high) + " pixels use entries 251..255, which PAL cannot set or fade");
  }
  if (entry17 > 0) {
    report.Warning(
        program::kPictureFileName,
        std::to_string(entry17) + " pixels use entry 17, which the viewer turns black for good");
  }
  // The selector swings over columns 131..171 of rows 1..17 of each band and
  // is erased with row 0's first 24 pixels; the picture's hole at rows 1..17,
  // columns 151..174 is filled with them too.
  using program::kSelectorPictureColumn, program::kSelectorRows, program::kSelectorWidth;
  bool plain = true;
  // Compares pixels 1 .. kSelectorWidth - 1 of row 0 with pixel 0. A single pixel that differs
  // makes the strip not plain.
  for (int x = 1; x < kSelectorWidth; ++x) plain = plain && at(x, 0) == at(0, 0);
  if (!plain) {
    report.Warning(program::kPictureFileName,
                   "row 0's first 24 pixels are not one colour: the erased selector "
                   "leaves their pattern behind");
  } else {
    // The swing area is compared only when the strip is plain, since a patterned strip has no
    // single erase colour to compare with.
    int differ = 0;
    for (int band = 0; band < 10; ++band) {
      for (int r = 1; r <= kSelectorRows; ++r) {
        for (int x = program::kSwingFirstColumn; x <= program::kSwingLastColumn; ++x) {
          if (band == 0 && x >= kSelectorPictureColumn) continue;  // the selector itself
          // Row r of band b is picture row kBandRows * b + r, and kSelectorRows rows of each band
          // are checked.
          differ += at(x, program::kBandRows * band + r) != at(0, 0);
        }
      }
    }
    // The menu draws the selector one column further at each step without
    // erasing first, so its edge columns are left behind on the strip.
    int trail = 0;
    // edge is the selector's last column: its first column plus kSelectorWidth - 1.
    const int edge = kSelectorPictureColumn + kSelectorWidth - 1;
    for (int r = 1; r <= kSelectorRows; ++r)
      trail += (at(kSelectorPictureColumn, r) != at(0, 0)) + (at(edge, r) != at(0, 0));
    if (trail > 0) {
      report.Warning(program::kPictureFileName,
                     "the selector's edge columns (151 and 174) hold " + std::to_string(trail) +
                         " pixels that are not the strip colour: it leaves a trail as "
                         "it swings");
    }
    if (differ > 0) {
      report.Warning(program::kPictureFileName,
                     std::to_string(differ) +
                         " pixels of the selector's swing area (columns 131..171) differ "
                         "from the row-0 colour the menu erases with");
    }
  }
  // These are the distinct indices the picture uses. std::set keeps them ascending, so the list
  // built below reads in number order, such as " 17 53 58".
  std::set<int> used;
  for (int i = 0; i < kPictureBytes; ++i) used.insert(uint8_t(bytes[i]));
  std::string viewer;
  int changed = 0;
  for (int e : used) {
    if (e == program::kRatingTextEntry ||
        (e >= program::kPageTextFirstEntry && e <= program::kPageTextLastEntry)) {
      ++changed;
      viewer += ' ';
      viewer += std::to_string(e);
    }
  }
  // Levels are judged only when the palette was read. Without it, the Ok line still lists the
  // entries.
  if (changed > 0 && have_palette) {
    bool over = false;
    for (int e = program::kPageTextFirstEntry; e <= program::kPageTextLastEntry; ++e) {
      // Only page-text entries count here: entry 17 appears in the viewer list but never makes
      // over true.
      over =
          over || (used.count(e) && (palette[e].r > 60 || palette[e].g > 60 || palette[e].b > 60));
    }
    if (over) {
      report.Warning(program::kPictureFileName, "uses entries the viewer fades (" +
                                                    viewer.substr(1) + ") with levels above 60");
    }
  }
  report.Ok(program::kPictureFileName,
            "ok: 64000 bytes, " + std::to_string(used.size()) + " colours used, " +
                (changed == 0 ? std::string("none of the entries the viewer changes")
                              : "entries the viewer changes:" + viewer));
}

// Reads the module whole and reports InspectModule's warnings first, then asks loader to load the
// pack. A null loader counts as status 0, so the load test is skipped. A load failure returns
// before info.error is reported, so this file yields at most one error.
void CheckMusic(const fs::path& dir, Report& report, ModuleLoader loader) {
  fs::path path;
  if (!Locate(dir, program::kModuleFileName, report, &path)) return;
  std::string bytes, why;
  if (!ReadWholeFile(path, &bytes, &why)) {
    report.Error(program::kModuleFileName, why);
    return;
  }
  const ModuleInfo info = InspectModule(std::vector<uint8_t>(bytes.begin(), bytes.end()));
  for (const auto& w : info.warnings) report.Warning(program::kModuleFileName, w);
  std::string meaning;
  const int status = loader ? loader(dir, &meaning) : 0;
  if (status != 0) {
    report.Error(program::kModuleFileName, "does not load: status " + std::to_string(status) +
                                               " (" + meaning +
                                               "); the program would run without music");
    return;
  }
  if (!info.ok) {
    report.Error(program::kModuleFileName, info.error);
    return;
  }
  if (info.lamp_posts == 0) {
    report.Warning(program::kModuleFileName,
                   "the third channel never posts a volume of 48 or more: the drive "
                   "lamp stays dark");
  }
  char text[256];
  // snprintf cuts the message at 255 characters rather than overrunning text.
  std::snprintf(text, sizeof text,
                "ok: loads with status 0; %d samples (%d with data), song length %d, %d "
                "patterns (%d stored), %d rows, %.1f s before it loops, %d lamp beats",
                info.sample_slots, info.samples_with_data, info.song_length, info.played_patterns,
                info.stored_patterns, info.rows_per_loop, info.seconds_per_loop, info.lamp_posts);
  report.Ok(program::kModuleFileName, text);
}

// Checks a review as the viewer reads it. The stored bytes must fit the buffer, then they are
// descrambled and decoded, and each failure ends the check with one error. Warnings follow for
// wide lines and out-of-range ratings. The face of the overall rating is added to faces for
// CheckPack's summary.
void CheckReview(const fs::path& dir, int entry, Report& report, std::set<int>* faces) {
  const std::string name = ReviewFileName(entry);
  fs::path path;
  if (!Locate(dir, name, report, &path)) return;
  std::string bytes, why;
  if (!ReadWholeFile(path, &bytes, &why)) {
    report.Error(name, why);
    return;
  }
  // The limit applies to the bytes as stored, before descrambling.
  if (bytes.size() > review::kReviewBufferBytes) {
    report.Error(name, std::to_string(bytes.size()) + " bytes; the viewer holds " +
                           std::to_string(review::kReviewBufferBytes) + " and loses the rest");
    return;
  }
  // Scramble also descrambles, just as the scramble command uses this one function for both
  // directions.
  const DecodedReview decoded = DecodeReview(Scramble(bytes));
  if (!decoded.ok) {
    report.Error(name, decoded.error + " (the program stops with runtime error 106)");
    return;
  }
  if (decoded.ratings_present < 5) {
    report.Error(name, "has " + std::to_string(decoded.ratings_present) + " of its five ratings");
    return;
  }
  if (decoded.lines.size() > size_t(review::kMaxLines)) {
    report.Error(name, std::to_string(decoded.lines.size()) + " lines; the viewer holds " +
                           std::to_string(review::kMaxLines) + " and loses the rest");
    return;
  }
  std::string wide;
  int wide_count = 0;
  for (size_t k = 0; k < decoded.lines.size(); ++k) {
    if (decoded.lines[k].size() > size_t(review::kDrawnColumns)) {
      // Every wide line is counted, but only the first five are named by their 1-based numbers.
      // With seven wide lines, five numbers are listed and " ..." follows.
      if (++wide_count <= 5) {
        wide += ' ';
        wide += std::to_string(k + 1);
      }
    }
  }
  if (wide_count > 0) {
    report.Warning(name, std::to_string(wide_count) +
                             (wide_count == 1 ? " line is" : " lines are") + " wider than " +
                             std::to_string(review::kDrawnColumns) + " characters (line" + wide +
                             (wide_count > 5 ? " ..." : "") + ")");
  }
  static const char* const kRatingNames[5] = {"graphics", "sound", "playability", "design",
                                              "overall"};
  for (int k = 0; k < 5; ++k) {
    const std::string shown = std::to_string(decoded.ratings[k]);
    // A rating outside 0..255 shows as its low byte, so 300 shows as 44 and -1 as 255. Ratings
    // 101..255 fall to the next case.
    if (decoded.ratings[k] < 0 || decoded.ratings[k] > 255) {
      report.Warning(name,
                     "rating " + shown + " shows as " + std::to_string(decoded.ratings[k] & 0xFF));
    } else if (decoded.ratings[k] > 100) {
      // A percentage past the whole is a slip of the keyboard, not a verdict.
      report.Warning(name, std::string(kRatingNames[k]) + " rating " + shown +
                               " is above 100: the disk shows \"" + shown + "%\"");
    }
  }
  if (bytes.empty()) report.Warning(name, "is empty: ratings 0 and no text");
  // The face comes from the fifth rating, overall, cut to its low byte.
  const int face = review::FaceForRating(uint8_t(decoded.ratings[4]));
  faces->insert(face);
  char text[200];
  std::snprintf(text, sizeof text, "ok: %zu bytes, %zu lines, ratings %d %d %d %d %d (face %d)",
                bytes.size(), decoded.lines.size(), int(decoded.ratings[0] & 0xFF),
                int(decoded.ratings[1] & 0xFF), int(decoded.ratings[2] & 0xFF),
                int(decoded.ratings[3] & 0xFF), int(decoded.ratings[4] & 0xFF), face);
  report.Ok(name, text);
}

// DOS takes names that differ only in case for one name: the program reads
// and writes the first spelling in byte order and never sees the others.
void CheckSpellings(const fs::path& dir, Report& report) {
  // Keys are DOS upper-cased names, and values are every spelling met, directories included.
  std::map<std::string, std::vector<std::string>> spellings;
  std::error_code error;
  for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    spellings[pc::DosUpperCase(name)].push_back(name);
  }
  if (error) {
    report.Error("", "cannot list " + dir.string() + ": " + error.message());
    return;
  }
  for (auto& [upper, names] : spellings) {
    if (names.size() < 2) continue;
    // After sorting, names[0] is the first in byte order, the spelling the program uses. Of "PAL"
    // and "pal", "PAL" comes first since 'P' is 0x50 and 'p' is 0x70.
    std::sort(names.begin(), names.end());
    std::string others;
    // For sorted spellings "PAL", "Pal" and "pal", others becomes "Pal", "pal", each quoted and
    // separated by a comma.
    for (size_t k = 1; k < names.size(); ++k) others += (k > 1 ? ", \"" : "\"") + names[k] + "\"";
    report.Warning(names[0], "the pack also holds " + others +
                                 ", a name that differs only in case: the program uses \"" +
                                 names[0] + "\" and never the other");
  }
}

// "txt" as another name of a file (a hard link to a review, or to a file of
// the user's) is no longer that file once the program writes its own.
void CheckPlainText(const fs::path& dir, Report& report) {
  const fs::path path = pc::FindDosName(dir, program::kPlainTextName);
  struct stat info;
  // lstat keeps a symbolic link from being followed. Only a regular file with a link count of two
  // or more is warned about.
  if (path.empty() || ::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
      info.st_nlink < 2)
    return;
  report.Warning(path.filename().string(),
                 "is one of " + std::to_string(info.st_nlink) +
                     " names of a file (a hard link): the program writes a new file under "
                     "this name, and the others keep the old contents");
}

}  // namespace

// Runs every check in turn and keeps going after errors, so one run lists all the faults. The
// palette check comes before the picture check, which uses its levels, and the review checks
// collect the faces shown. The last note gives the verdict from the report's error count.
Report CheckPack(const fs::path& dir, ModuleLoader loader) {
  Report report;
  report.Note("Checking the pack in " + dir.string());
  std::error_code code;
  if (!fs::is_directory(dir, code)) {
    report.Error("", dir.string() + " is not a directory");
    return report;
  }
  CheckSpellings(dir, report);
  CheckPlainText(dir, report);
  // The palette is zeroed so that CheckPicture always gets a defined value. When PAL cannot be
  // read, have_palette stays false and the picture check leaves the palette unused.
  Palette palette{};
  bool have_palette = false;
  CheckPalette(dir, report, &palette, &have_palette);
  CheckPicture(dir, report, palette, have_palette);
  CheckMusic(dir, report, loader);
  std::set<int> faces;
  for (int entry = 1; entry <= 10; ++entry) CheckReview(dir, entry, report, &faces);
  std::string shown;
  for (int f : faces) {
    shown += ' ';
    shown += std::to_string(f);
  }
  if (!faces.empty()) report.Note("  faces shown:" + shown);
  // The verdict rests only on report.errors. Warnings are counted but never mark a pack as one the
  // program cannot run.
  report.Note(report.errors == 0 ? "Result: the program can run this pack (" +
                                       std::to_string(report.warnings) + " warnings)."
                                 : "Result: " + std::to_string(report.errors) +
                                       " errors; the program would stop "
                                       "or run without a part of the pack.");
  return report;
}

}  // namespace pack
