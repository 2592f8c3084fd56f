// The readable report every pack command gives: lines in order, with the
// errors and warnings counted.
#include <cstdio>

#include "tools/pack/pack_tool.h"

namespace pack {

void Report::Ok(const std::string& file, const std::string& text) {
  char head[16];
  std::snprintf(head, sizeof head, "  %-6s ", file.c_str());
  lines.push_back(head + text);
}
void Report::Error(const std::string& file, const std::string& text) {
  lines.push_back("error: " + (file.empty() ? "" : "\"" + file + "\": ") + text);
  ++errors;
}
void Report::Warning(const std::string& file, const std::string& text) {
  lines.push_back("warning: " + (file.empty() ? "" : "\"" + file + "\": ") + text);
  ++warnings;
}
void Report::Note(const std::string& text) { lines.push_back(text); }

}  // namespace pack
