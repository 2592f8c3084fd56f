// The readable report every pack command gives: lines in order, with the
// errors and warnings counted. A line names files and echoes what they hold,
// so its control characters are shown as \xNN: a file's name cannot move the
// terminal's cursor or forge a line of the report.
#include <cstdio>

#include "outputs/output_file.h"
#include "tools/pack/pack_tool.h"

namespace pack {

void Report::Ok(const std::string& file, const std::string& text) {
  char head[16];
  std::snprintf(head, sizeof head, "  %-6s ", file.c_str());
  lines.push_back(host::Shown(head + text));
}
void Report::Error(const std::string& file, const std::string& text) {
  lines.push_back(host::Shown("error: " + (file.empty() ? "" : "\"" + file + "\": ") + text));
  ++errors;
}
void Report::Warning(const std::string& file, const std::string& text) {
  lines.push_back(host::Shown("warning: " + (file.empty() ? "" : "\"" + file + "\": ") + text));
  ++warnings;
}
void Report::Note(const std::string& text) { lines.push_back(host::Shown(text)); }

}  // namespace pack
