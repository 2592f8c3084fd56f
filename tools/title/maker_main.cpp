// The maker page's pack tool (quillrow-make): quillrow-pack's commands, and
// `title`, which draws a title as quillrow-title does, so the page has one
// way to draw a title and no second one on a canvas.
//
//   quillrow-make title LABELS.txt OUT.png FONT_DIR [--art RGB_FILE WxH | --over TITLE.png]
//   quillrow-make characters FILE...   each character of a review source the
//                                      disk cannot show or changes, at its line
//   quillrow-make limits        the viewer's limits on a review: lines on a
//                               page, lines kept, bytes kept
//   quillrow-make lines FILE    the lines a review source fills once wrapped
//   quillrow-make COMMAND ...   as quillrow-pack
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "formats/pack_text.h"
#include "review/review_limits.h"
#include "tools/pack/command_line.h"
#include "tools/title/review_characters.h"
#include "tools/title/title_art.h"

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "title") {
    return title::RunTitleCommand("quillrow-make title",
                                  std::vector<std::string>(argv + 2, argv + argc));
  }
  if (argc > 1 && std::string(argv[1]) == "characters")
    return title::RunCharactersCommand(std::vector<std::string>(argv + 2, argv + argc));
  if (argc == 2 && std::string(argv[1]) == "limits") {
    std::printf("page-lines %d\nmost-lines %d\nmost-bytes %u\n", review::kPageLines,
                review::kMaxLines, unsigned(review::kReviewBufferBytes));
    return 0;
  }
  if (argc == 3 && std::string(argv[1]) == "lines") {
    std::ifstream in(argv[2], std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    pack::ReviewSource review;
    std::string why;
    if (!in.good() && !in.eof()) why = "cannot be read";
    if (why.empty() && pack::ParseReviewSource(text, &review, &why)) {
      std::printf("%zu\n", review.lines.size());
      return 0;
    }
    std::printf("error: \"%s\": %s\n", argv[2], why.c_str());
    return 1;
  }
  return pack::RunPackTool(argc, argv);
}
