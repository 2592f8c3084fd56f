// The title picture's drawing (title_art.cpp), for quillrow-title and the
// maker page's pack tool alike.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/pack/picture.h"

namespace title {

// Where the fonts are found unless a command names another folder.
inline constexpr const char* kFontDir = "/usr/share/fonts/truetype/dejavu";
// The largest picture side the art panel takes (a phone photo fits).
inline constexpr int kMaxArtSide = 8192;

// An author's picture for the art panel: RGB, three bytes a pixel; or,
// `whole`, a title of the screen's size that gets only the names.
struct Art {
  int width = 0, height = 0;
  bool whole = false;
  std::vector<uint8_t> rgb;
};

// The ten labels of a labels file: one a line, '#' lines and blank ones
// left out. False with `error` set unless there are ten.
bool ReadLabels(const std::string& path, std::vector<std::string>* names, std::string* error);

// What the bars cannot show as typed: a name longer than its bar at the
// smallest size, a character the bar's font lacks.
std::vector<std::string> NameWarnings(const std::string& fonts,
                                      const std::vector<std::string>& names);

// The whole title: `art` fitted into the panel (the default pack's own
// artwork without it), the names on their bars, quantized.
bool DrawTitle(const std::string& fonts, const std::vector<std::string>& names, const Art* art,
               pack::Picture* picture, std::string* error);

//   PROGRAM LABELS.txt OUT.png [FONT_DIR] [--art RGB_FILE WIDTHxHEIGHT | --over TITLE.png]
// Writes the title; the name warnings and the quantizer's notes on stdout.
int RunTitleCommand(const std::string& program, const std::vector<std::string>& args);

}  // namespace title
