// quillrow-pack extract: a pack back into the sources a build reads, each
// part as the program shows it, so that building them gives the pack again.
#include <algorithm>
#include <cstdio>
#include <set>

#include "formats/pack_format.h"
#include "formats/pack_text.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "program/pack_files.h"
#include "tools/pack/pack_tool.h"
#include "tools/pack/picture.h"

namespace pack {
namespace fs = std::filesystem;
namespace {

constexpr size_t kColumns = review::kDrawnColumns;

// reviews/01.txt..10.txt: name order is entry order for a build.
std::string ReviewSourceName(int entry) {
  char name[16];
  std::snprintf(name, sizeof name, "%02d.txt", entry);
  return name;
}

// A pack file found as the program finds it (of several spellings, the
// first in byte order) and read whole.
bool ReadPackFile(const fs::path& dir, const std::string& name, Report& report, std::string* bytes,
                  std::vector<fs::path>* inputs, uintmax_t limit = 16u << 20) {
  const fs::path path = pc::FindDosName(dir, name);
  if (path.empty()) {
    report.Error(name, "is missing");
    return false;
  }
  inputs->push_back(path);
  std::string why;
  if (!ReadWholeFile(path, bytes, &why, limit)) {
    report.Error(name, why);
    return false;
  }
  return true;
}

// "line 3 is" or "lines 3 7 12 are", at most five numbers shown.
std::string Lines(const std::vector<size_t>& numbers, const char* one, const char* many) {
  std::string text = numbers.size() == 1 ? "line" : "lines";
  for (size_t k = 0; k < numbers.size() && k < 5; ++k) text += ' ' + std::to_string(numbers[k]);
  if (numbers.size() > 5) text += " ...";
  return text + ' ' + (numbers.size() == 1 ? one : many);
}

// The title picture: "intro"'s pixels with the colours "PAL" sets, as an
// indexed PNG that a build turns back into both.
bool ExtractPicture(const fs::path& dir, Report& report, std::string* png,
                    std::vector<fs::path>* inputs) {
  std::string pal_text, intro;
  const bool have_pal = ReadPackFile(dir, program::kPaletteFileName, report, &pal_text, inputs);
  const bool have_intro = ReadPackFile(dir, program::kPictureFileName, report, &intro, inputs);
  if (!have_pal || !have_intro) return false;
  const PalParse pal = ParsePal(pal_text);
  if (!pal.ok) {
    report.Error(program::kPaletteFileName,
                 pal.error + " (the program stops with runtime error 106)");
    return false;
  }
  if (intro.size() < size_t(kPictureBytes)) {
    report.Error(program::kPictureFileName,
                 "holds " + std::to_string(intro.size()) +
                     " bytes of 64000 (the program stops with runtime error 100)");
    return false;
  }
  if (intro.size() > size_t(kPictureBytes)) {
    report.Warning(program::kPictureFileName,
                   std::to_string(intro.size() - kPictureBytes) +
                       " bytes past the picture's 64000 are ignored: the picture leaves "
                       "them out");
  }
  if (FormatPal(pal.palette) != pal_text) {
    // The program's DAC ends up with pal.palette for every entry the file
    // names; a rebuild names exactly 1..250, once each, in order.
    std::set<int> named;
    for (const PalRecord& r : pal.records) named.insert(uint8_t(r.entry));
    std::string outside;
    int unnamed = 0;
    for (int e = 0; e < 256; ++e) {
      const bool in_range = e >= 1 && e <= kPaletteRecords;
      if (!in_range && named.count(e)) outside += ' ' + std::to_string(e);
      if (in_range && !named.count(e)) ++unnamed;
    }
    std::string what =
        "is not in the form build writes (250 records for entries 1..250 in order, levels "
        "0..63): a rebuild sets the same colours in other bytes";
    if (!outside.empty()) what += "; the colours it sets for entries" + outside + " are lost";
    if (unnamed > 0) {
      what += "; " + std::to_string(unnamed) +
              " entries it leaves at their power-on colours become black";
    }
    report.Warning(program::kPaletteFileName, what);
  }
  const std::vector<uint8_t> pixels(intro.begin(), intro.begin() + kPictureBytes);
  std::string why;
  if (!EncodeIndexedPng(pixels, kWidth, kHeight, pal.palette, png, &why)) {
    report.Error("title.png", why);
    return false;
  }
  const std::set<uint8_t> used(pixels.begin(), pixels.end());
  report.Ok("title.png", "from PAL and intro: 320 x 200, " + std::to_string(used.size()) +
                             " colours used, " + std::to_string(pal.records.size()) +
                             " palette records");
  return true;
}

// A line a paragraph gives back as it stands: no blanks to lose, nothing
// the source format reads as a mark, no control codes.
bool IsPlain(const std::string& line) {
  if (line.empty() || line.front() == ' ' || line.back() == ' ' ||
      line.find("  ") != std::string::npos) {
    return false;
  }
  if (line.front() == '#' || line.front() == '|' || line.front() == '^') return false;
  return std::none_of(line.begin(), line.end(),
                      [](char c) { return uint8_t(c) < 0x20 || uint8_t(c) == 0x7F; });
}

// Whether lines [first, last) come back from one paragraph wrapped again.
bool WrapsAs(const std::vector<std::string>& lines, size_t first, size_t last) {
  std::string text;
  for (size_t k = first; k < last; ++k) text += (k > first ? " " : "") + lines[k];
  return WrapParagraph(text, kColumns) ==
         std::vector<std::string>(lines.begin() + long(first), lines.begin() + long(last));
}

// The body in the source format: runs of lines that wrap as they stand
// become paragraphs an author can edit, centred lines "^", the rest "|"
// lines kept as they are. Code page 437 still; converted by the caller.
std::vector<std::string> BodySource(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  bool after_paragraph = false;  // a paragraph ends only at a mark or an empty line
  for (size_t k = 0; k < lines.size();) {
    const std::string& line = lines[k];
    if (line.empty()) {
      out.push_back("");
      after_paragraph = false;
      ++k;
      continue;
    }
    if (!after_paragraph && IsPlain(line) && WrapsAs(lines, k, k + 1)) {
      size_t end = k + 1;
      while (end < lines.size() && IsPlain(lines[end]) && WrapsAs(lines, k, end + 1)) ++end;
      out.insert(out.end(), lines.begin() + long(k), lines.begin() + long(end));
      after_paragraph = true;
      k = end;
      continue;
    }
    const size_t first = line.find_first_not_of(' ');
    const size_t last = line.find_last_not_of(' ');
    const std::string body = first == std::string::npos ? "" : line.substr(first, last - first + 1);
    const bool centred = line.front() == ' ' && body.size() < kColumns &&
                         line == std::string((kColumns - body.size()) / 2, ' ') + body;
    out.push_back((centred ? "^" : "|") + (centred ? body : line));
    after_paragraph = false;
    ++k;
  }
  return out;
}

// One review as the viewer shows it, in the source format; what the source
// cannot give back is a warning.
bool ExtractReview(const fs::path& dir, int entry, Report& report, std::string* source,
                   std::vector<fs::path>* inputs) {
  const std::string name = ReviewFileName(entry);
  std::string bytes;
  if (!ReadPackFile(dir, name, report, &bytes, inputs)) return false;
  const int warnings_before = report.warnings;
  if (bytes.size() > review::kReviewBufferBytes) {
    report.Warning(name,
                   "is " + std::to_string(bytes.size()) + " bytes; the viewer reads its first " +
                       std::to_string(review::kReviewBufferBytes) + ": extracted as it shows them");
  }
  const std::string plain =
      Scramble(bytes.substr(0, std::min<size_t>(bytes.size(), review::kReviewBufferBytes)));
  const DecodedReview decoded = DecodeReview(plain);
  if (!decoded.ok) {
    report.Error(name, decoded.error + " (the program stops with runtime error 106)");
    return false;
  }
  if (decoded.ratings_present < 5) {
    report.Warning(name, "has " + std::to_string(decoded.ratings_present) +
                             " of its five ratings; the viewer shows 0 for the rest");
  }
  int ratings[5];
  for (int k = 0; k < 5; ++k) {
    ratings[k] = int(uint8_t(decoded.ratings[k]));
    if (decoded.ratings[k] != ratings[k]) {
      report.Warning(name, "rating " + std::to_string(decoded.ratings[k]) + " shows as " +
                               std::to_string(ratings[k]));
    }
  }
  std::vector<std::string> lines = decoded.lines;
  if (lines.size() > size_t(review::kMaxLines)) {
    report.Warning(name, "has " + std::to_string(lines.size()) +
                             " lines; the viewer shows its first " +
                             std::to_string(review::kMaxLines) + ": extracted as it shows them");
    lines.resize(review::kMaxLines);
  }
  std::vector<size_t> wide, control;
  for (size_t k = 0; k < lines.size(); ++k) {
    if (lines[k].size() > kColumns) {
      wide.push_back(k + 1);
      lines[k].resize(kColumns);
    }
    if (std::any_of(lines[k].begin(), lines[k].end(),
                    [](char c) { return uint8_t(c) < 0x20 || uint8_t(c) == 0x7F; })) {
      control.push_back(k + 1);
    }
  }
  if (!wide.empty()) {
    report.Warning(name, Lines(wide, "is", "are") + " wider than the " + std::to_string(kColumns) +
                             " columns the viewer draws: extracted as drawn, cut to " +
                             std::to_string(kColumns));
  }
  if (!control.empty()) {
    report.Warning(name, Lines(control, "holds", "hold") +
                             " control codes, written as the symbols the screen shows; a "
                             "review source cannot hold them, so build refuses it until they "
                             "are replaced");
  }
  // Empty lines at the end are dropped by the source format.
  while (!lines.empty() && lines.back().empty()) lines.pop_back();

  std::string text = "# " + name + ", taken from a pack by quillrow-pack extract\n";
  static const char* const kNames[5] = {"graphics", "sound", "playability", "design", "overall"};
  for (int k = 0; k < 5; ++k) {
    text += std::string(kNames[k]) + ": " + std::to_string(ratings[k]) + "\n";
  }
  text += "---\n";
  for (const std::string& line : BodySource(lines)) text += pc::Cp437ToUtf8(line) + "\n";
  *source = text;

  // What a build makes of the source, against the file: any other difference
  // is the file's form (spacing, line ends, blanks at line ends or after the text).
  ReviewSource parsed;
  std::string why;
  const bool builds = ParseReviewSource(text, &parsed, &why);
  if (report.warnings == warnings_before && (!builds || Scramble(FormatReview(parsed)) != bytes)) {
    report.Warning(name, builds ? "is not in the form build writes (ratings and line ends as build "
                                  "writes them, no blanks at line ends or after the text): a "
                                  "rebuild writes other bytes for it"
                                : "does not build again: " + why);
  }
  report.Ok(name, "into reviews/" + ReviewSourceName(entry) + ": " + std::to_string(lines.size()) +
                      " lines, ratings " + std::to_string(ratings[0]) + " " +
                      std::to_string(ratings[1]) + " " + std::to_string(ratings[2]) + " " +
                      std::to_string(ratings[3]) + " " + std::to_string(ratings[4]));
  return true;
}

}  // namespace

Report ExtractPack(const fs::path& pack_dir, const fs::path& source) {
  Report report;
  report.Note("Extracting the pack in " + pack_dir.string() + " into " + source.string());
  std::error_code code;
  if (!fs::is_directory(pack_dir, code)) {
    report.Error("", pack_dir.string() + " is not a directory");
    return report;
  }
  if (fs::exists(source, code) && !fs::is_directory(source, code)) {
    report.Error("", source.string() + " is not a directory");
    return report;
  }

  struct Output {
    fs::path dir;
    std::string name;  // as the build looks for it
    std::string bytes;
  };
  std::vector<Output> files;
  std::vector<fs::path> inputs;

  std::string png;
  if (ExtractPicture(pack_dir, report, &png, &inputs)) files.push_back({source, "title.png", png});

  std::string module;
  if (ReadPackFile(pack_dir, program::kModuleFileName, report, &module, &inputs,
                   kModuleBytesLimit)) {
    files.push_back({source, "music.mod", module});
    report.Ok("music.mod", "the module as it is, " + std::to_string(module.size()) + " bytes");
  }

  const fs::path reviews = source / "reviews";
  for (int entry = 1; entry <= 10; ++entry) {
    std::string text;
    if (ExtractReview(pack_dir, entry, report, &text, &inputs)) {
      files.push_back({reviews, ReviewSourceName(entry), text});
    }
  }

  // A build takes every .txt in reviews/: others beside ours would make it
  // more than ten, or put them in the wrong places.
  std::set<std::string> ours;
  for (int entry = 1; entry <= 10; ++entry) ours.insert(pc::DosUpperCase(ReviewSourceName(entry)));
  std::string strays;
  for (const fs::path& found : FilesWith(reviews, ".txt", report)) {
    if (!ours.count(pc::DosUpperCase(found.filename().string()))) {
      strays += ' ';
      strays += found.filename().string();
    }
  }
  if (!strays.empty()) {
    report.Error("reviews", "already holds other reviews (" + strays.substr(1) +
                                "), which a build would take too");
  }
  if (report.errors > 0) {
    report.Note("Result: nothing written.");
    return report;
  }

  fs::create_directories(reviews, code);
  if (!fs::is_directory(reviews, code)) {
    report.Error("", "cannot create " + reviews.string());
    return report;
  }
  // As in a build: an existing spelling is the one replaced, never a file the
  // pack is read from, and nothing at all when one write fails.
  std::vector<FileToWrite> writes;
  for (const Output& file : files)
    writes.push_back({PackFileTarget(file.dir, file.name), file.name, &file.bytes});
  WriteAllOrNone(writes, inputs, "would overwrite the pack's ", report);
  return report;
}

}  // namespace pack
