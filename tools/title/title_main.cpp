// quillrow-title: draws the default pack's title picture from its labels,
// or a title around an author's picture (raw RGB).
//
//   quillrow-title LABELS.txt OUT.png [FONT_DIR] [--art RGB_FILE WIDTHxHEIGHT]
#include <string>
#include <vector>

#include "tools/title/title_art.h"

int main(int argc, char** argv) {
  return title::RunTitleCommand("quillrow-title", std::vector<std::string>(argv + 1, argv + argc));
}
