// The pack's reviews as page text for the page's "Read as text" and its
// screen-reader line, read by the viewer's own decoder (tools/pack's
// ReadReview). The page calls these between the program's frames; they
// touch no state of the running machine. Each answer is lines of text, one
// item a line, its kind in the first letter:
//   T seconds nanoseconds    when "txt" was written
//   R entry r1 r2 r3 r4 r5   a review's ratings
//   E entry reason           a review the viewer would stop on
//   H line                   a heading line of the last review named
//   P paragraph              a paragraph of it
#include <emscripten.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "formats/pack_text.h"
#include "formats/review_reading.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "program/pack_files.h"
#include "review/review.h"
#include "review/review_limits.h"

namespace {

std::string g_answer;  // alive until the next call
// Where the page puts a call's directory: a call while the program sleeps
// cannot go through the runtime's string helpers, which would wait for it.
char g_argument[1024];

// What the viewer reads of a file: its buffer's worth, however large the
// file a user dropped. Plain stdio: the page's download is smaller without
// the file streams.
bool ReadFile(const std::filesystem::path& path, std::string* bytes) {
  if (path.empty()) return false;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  bytes->assign(review::kReviewBufferBytes, '\0');
  bytes->resize(std::fread(bytes->data(), 1, bytes->size(), file));
  const bool ok = !std::ferror(file);
  std::fclose(file);
  return ok;
}

void AppendReading(int entry, const pack::ReviewReading& r, bool body) {
  if (!r.ok) {
    g_answer += "E " + std::to_string(entry) + " " + r.error + "\n";
    return;
  }
  g_answer += "R " + std::to_string(entry);
  for (uint8_t rating : r.ratings) g_answer += " " + std::to_string(rating);
  g_answer += "\n";
  for (const std::string& line : r.header) g_answer += "H " + line + "\n";
  if (!body) return;
  for (const std::string& paragraph : r.paragraphs) g_answer += "P " + paragraph + "\n";
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE char* qr_page_argument() { return g_argument; }

// The ten reviews of the pack in `directory`, each whole.
EMSCRIPTEN_KEEPALIVE const char* qr_pack_reading(const char* directory) {
  g_answer.clear();
  for (int entry = 1; entry <= 10; ++entry) {
    std::string bytes;
    const char* name = program::kReviewFileNames[entry - 1];
    if (!ReadFile(pc::FindDosName(directory, name), &bytes)) {
      g_answer += "E " + std::to_string(entry) + " \"" + name + "\" cannot be read\n";
      continue;
    }
    AppendReading(entry, pack::ReadReview(pack::Scramble(bytes)), true);
  }
  return g_answer.c_str();
}

// The heading of the review the viewer last opened: the "txt" it wrote in
// `directory`; nothing when there is none.
EMSCRIPTEN_KEEPALIVE const char* qr_opened_review(const char* directory) {
  g_answer.clear();
  const std::filesystem::path path = pc::FindDosName(directory, program::kPlainTextName);
  struct stat written {};
  std::string bytes;
  if (path.empty() || stat(path.c_str(), &written) != 0 || !ReadFile(path, &bytes)) return "";
  // The same review opened again writes the same text at a later time.
  g_answer = "T " + std::to_string(written.st_mtim.tv_sec) + " " +
             std::to_string(written.st_mtim.tv_nsec) + "\n";
  AppendReading(0, pack::ReadReview(bytes), false);
  return g_answer.c_str();
}

// The page of the review on screen, for what a screen reader hears as it
// turns: "PAGE PAGES", then the page's lines as the viewer shows them.
EMSCRIPTEN_KEEPALIVE const char* qr_review_page() {
  const int pages =
      std::max(1, (review::ReviewLineCount + review::kPageLines - 1) / review::kPageLines);
  g_answer =
      std::to_string(review::PageTop / review::kPageLines + 1) + " " + std::to_string(pages) + "\n";
  for (int line = review::PageTop + 1;
       line <= review::PageTop + review::kPageLines && line <= review::ReviewLineCount; ++line)
    g_answer += pc::Cp437ToUtf8(review::ReviewText[line]) + "\n";
  return g_answer.c_str();
}

}  // extern "C"
