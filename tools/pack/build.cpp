/*
 * Builds a pack from a pack maker's sources. TakeSources chooses the inputs: a title picture,
 * music as a module or else a score, and exactly ten review texts. BuildPack turns each into the
 * bytes of a pack file: palette and pixels from the PNG, the module copied or composed, and each
 * review formatted and scrambled. Every fault goes into one Report, and the build carries on to
 * find the rest. Nothing is written unless the report ends with no errors; then all files go
 * through WriteAllOrNone with every source path, so no source is overwritten.
 */
#include <algorithm>

#include "formats/pack_format.h"
#include "formats/pack_text.h"
#include "platform/files.h"
#include "program/pack_files.h"
#include "tools/pack/compose.h"
#include "tools/pack/pack_tool.h"
#include "tools/pack/picture.h"

namespace pack {
namespace fs = std::filesystem;

// Lists the entries of dir that are not directories and whose extension matches ext under DOS
// upper-casing, so ".txt" also takes "A.TXT". A missing dir gives an empty list with no error, and
// the caller says what is absent. Any other listing failure is reported, and the entries met
// before it are still returned.
std::vector<fs::path> FilesWith(const fs::path& dir, const std::string& ext, Report& report) {
  std::vector<fs::path> found;
  std::error_code error;
  for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
    std::error_code ignored;
    if (!it->is_directory(ignored) &&
        pc::DosUpperCase(it->path().extension().string()) == pc::DosUpperCase(ext)) {
      found.push_back(it->path());
    }
  }
  if (error && error != std::errc::no_such_file_or_directory) {
    report.Error("", "cannot list " + dir.string() + ": " + error.message());
  }
  // Sorting by path fixes the review entries' order. Names compare as text, so "10.txt" sorts
  // before "2.txt", while "01.txt".."10.txt" run in number order.
  std::sort(found.begin(), found.end());
  return found;
}

namespace {

// One source of a kind: the preferred name, else the only file of its type.
fs::path PickSource(const fs::path& dir, const std::string& preferred, const std::string& ext,
                    Report& report, const std::string& what) {
  const fs::path named = pc::FindDosName(dir, preferred);
  if (!named.empty()) return named;
  // Without the preferred file, exactly one file of the type is taken. None gives an empty path
  // with no error, so the caller reports the absence in its own words.
  const auto all = FilesWith(dir, ext, report);
  if (all.size() == 1) return all[0];
  if (all.size() > 1) {
    report.Error("",
                 "several " + ext + " files and no " + preferred + ": which is the " + what + "?");
  }
  return {};
}

}  // namespace

SourcesTaken TakeSources(const fs::path& source, Report& report) {
  SourcesTaken taken;
  taken.picture = PickSource(source, "title.png", ".png", report, "title picture");
  if (taken.picture.empty() && report.errors == 0)
    report.Error("", "no title picture (a 320 x 200 PNG) in the sources");
  taken.module = PickSource(source, "music.mod", ".mod", report, "module");
  std::error_code code;
  const fs::path score = source / "music" / "score.txt";
  // A score is looked for only when no module was chosen. symlink_status makes a dangling link
  // count as present, so the later read reports it rather than "no module".
  if (taken.module.empty() && fs::exists(fs::symlink_status(score, code))) taken.score = score;
  // This tests every error so far, so a missing or ambiguous title picture also silences this
  // message.
  if (taken.module.empty() && taken.score.empty() && report.errors == 0)
    report.Error("", "no module (music.mod or another .mod) and no music/score.txt");
  taken.reviews = FilesWith(source / "reviews", ".txt", report);
  // The count must be exactly ten, not at least ten: BuildPack maps the sorted files one to one
  // onto entries 1..10, and on any other count it takes no review.
  if (taken.reviews.size() != 10) {
    report.Error("reviews", "holds " + std::to_string(taken.reviews.size()) +
                                " .txt files; a pack has ten reviews");
  }
  return taken;
}

Report BuildPack(const fs::path& source, const fs::path& out) {
  Report report;
  report.Note("Building a pack from " + source.string() + " into " + out.string());
  std::error_code code;
  if (!fs::is_directory(source, code)) {
    report.Error("", source.string() + " is not a directory");
    return report;
  }
  // exists comes first because out may not exist yet. The check keeps a run from writing the pack
  // into its own source directory.
  if (fs::exists(out, code) && fs::equivalent(source, out, code)) {
    report.Error("", "the output directory is the source directory; nothing is written");
    return report;
  }

  std::vector<std::pair<std::string, std::string>> files;  // name, bytes
  std::vector<fs::path> inputs;

  const SourcesTaken taken = TakeSources(source, report);

  // Title picture and palette.
  const fs::path& picture_path = taken.picture;
  if (!picture_path.empty()) {
    inputs.push_back(picture_path);
    Picture picture;
    std::string why;
    if (!IsRegularFile(picture_path, &why) ||
        !ReadPicturePng(picture_path.string(), &picture, &why)) {
      report.Error(picture_path.filename().string(), why);
    } else {
      files.emplace_back(program::kPaletteFileName, FormatPal(picture.palette));
      files.emplace_back(program::kPictureFileName,
                         std::string(picture.pixels.begin(), picture.pixels.end()));
      for (const auto& note : picture.notes) {
        report.Ok(program::kPictureFileName,
                  "from " + picture_path.filename().string() + ": " + note);
      }
    }
  }

  // Music: a module as it is, or a score composed into one.
  const fs::path& module_path = taken.module;
  const fs::path& score_path = taken.score;
  if (!module_path.empty()) {
    inputs.push_back(module_path);
    std::string bytes, why;
    if (!ReadWholeFile(module_path, &bytes, &why, kModuleBytesLimit)) {
      report.Error(module_path.filename().string(), why);
    } else {
      files.emplace_back(program::kModuleFileName, bytes);
      report.Ok(program::kModuleFileName, "copied from " + module_path.filename().string());
    }
  } else if (!score_path.empty()) {
    inputs.push_back(score_path);
    std::string score, why;
    ComposedModule module;
    if (!ReadWholeFile(score_path, &score, &why)) {
      report.Error("music/score.txt", why);
    } else if (!ComposeModule(score, &module, &why)) {
      report.Error("music/score.txt", why);
    } else {
      files.emplace_back(program::kModuleFileName,
                         std::string(module.bytes.begin(), module.bytes.end()));
      report.Ok(program::kModuleFileName,
                "composed from music/score.txt: " + std::to_string(module.positions) +
                    " positions, " + std::to_string(module.patterns) + " patterns, " +
                    std::to_string(module.samples) + " samples, " +
                    std::to_string(module.bytes.size()) + " bytes");
    }
  }

  // Reviews, entries 1..10 in name order.
  const auto& reviews = taken.reviews;
  if (reviews.size() == 10) {
    for (int entry = 1; entry <= 10; ++entry) {
      const fs::path& path = reviews[entry - 1];
      const std::string shown = "reviews/" + path.filename().string();
      inputs.push_back(path);
      std::string utf8, why;
      ReviewSource parsed;
      if (!ReadWholeFile(path, &utf8, &why, 1u << 20)) {
        report.Error(shown, why);
        continue;
      }
      if (!ParseReviewSource(utf8, &parsed, &why)) {
        report.Error(shown, why);
        continue;
      }
      const std::string text = FormatReview(parsed);
      // The line limit is measured on the parsed lines after wrapping, and the byte limit on the
      // formatted text before scrambling. A review that fails either is skipped with continue, so
      // the other reviews are still checked.
      if (parsed.lines.size() > size_t(review::kMaxLines)) {
        report.Error(shown, std::to_string(parsed.lines.size()) +
                                " lines once wrapped; the viewer holds " +
                                std::to_string(review::kMaxLines));
        continue;
      }
      if (text.size() > review::kReviewBufferBytes) {
        report.Error(shown, std::to_string(text.size()) + " bytes; the viewer holds " +
                                std::to_string(review::kReviewBufferBytes));
        continue;
      }
      files.emplace_back(ReviewFileName(entry), Scramble(text));
      report.Ok(ReviewFileName(entry),
                "from " + shown + ": " + std::to_string(parsed.lines.size()) + " lines");
    }
  }
  if (report.errors > 0) {
    report.Note("Result: nothing written.");
    return report;
  }

  // The error from create_directories is not inspected. is_directory decides whether out is
  // usable, which also covers a directory that already existed.
  fs::create_directories(out, code);
  if (!fs::is_directory(out, code)) {
    report.Error("", "cannot create " + out.string());
    return report;
  }
  // Never overwrite a source: refuse when an output name is one of them.
  std::vector<FileToWrite> writes;
  // Each FileToWrite points at a string inside files, which stays unchanged and alive until
  // WriteAllOrNone returns.
  for (const auto& [name, bytes] : files)
    writes.push_back({PackFileTarget(out, name), name, &bytes});
  WriteAllOrNone(writes, inputs, "would overwrite the source ", report);
  return report;
}

}  // namespace pack
