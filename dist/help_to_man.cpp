// quillrow-man OUT.1 NAME SUMMARY COMMAND [SUBCOMMAND...]: a manual page in
// the man format made from what `COMMAND --help` (and `COMMAND SUB --help`
// for each subcommand) prints, so that the page says what the help says.
//
// The help's layout: a description, "Usage: PATH ...", then sections headed
// by an unindented line ending in ':' whose entries are indented two spaces,
// an entry's term and text parted by two or more spaces, a long text carried
// on deeper-indented lines.
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string RunForHelp(const std::string& command) {
  std::string text;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return text;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
  if (pclose(pipe) != 0) text.clear();
  return text;
}

std::string Quoted(const std::string& word) {
  std::string quoted = "'";
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Text as troff reads it: backslashes and hyphens escaped, and a line that
// would start with a control character made plain.
std::string Escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\\')
      out += "\\e";
    else if (c == '-')
      out += "\\-";
    else
      out += c;
  }
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out = "\\&" + out;
  return out;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

size_t Indent(const std::string& line) {
  size_t n = line.find_first_not_of(' ');
  return n == std::string::npos ? line.size() : n;
}

std::string Trim(const std::string& text) {
  size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

struct Help {
  std::vector<std::string> description;
  std::string usage;  // after the program's path
  std::vector<std::string> body;
};

Help Split(const std::string& text) {
  Help help;
  bool in_body = false;
  for (const std::string& line : Lines(text)) {
    if (!in_body && line.rfind("Usage: ", 0) == 0) {
      std::string rest = line.substr(7);
      size_t space = rest.find(' ');
      help.usage = space == std::string::npos ? "" : rest.substr(space + 1);
      in_body = true;
    } else if (in_body) {
      help.body.push_back(line);
    } else if (!Trim(line).empty()) {
      help.description.push_back(Trim(line));
    }
  }
  return help;
}

// The sections and entries of a help's body. `headings` turns the standard
// section names into .SH lines; without it (a subcommand's part) they are
// dropped and only the entries stay.
void WriteBody(const std::vector<std::string>& body, bool headings, std::ostream& out) {
  bool entry_open = false;
  bool indented = false;  // plain text after an entry or a blank line starts a paragraph
  for (size_t i = 0; i < body.size(); ++i) {
    const std::string& line = body[i];
    std::string text = Trim(line);
    if (text.empty()) {
      entry_open = false;
      indented = true;  // a blank line parts paragraphs too
      continue;
    }
    size_t indent = Indent(line);
    if (indent == 0 && text.back() == ':') {
      entry_open = indented = false;
      std::string name = text.substr(0, text.size() - 1);
      if (name == "Options" || name == "Positionals" || name == "Subcommands") {
        if (headings)
          out << ".SH "
              << (name == "Options"       ? "OPTIONS"
                  : name == "Positionals" ? "ARGUMENTS"
                                          : "COMMANDS")
              << "\n";
      } else {
        out << ".SH \"" << Escape(name) << "\"\n";
      }
    } else if (indent == 0) {
      if (indented) out << ".PP\n";
      entry_open = indented = false;
      out << Escape(text) << "\n";
    } else if (indent == 2) {
      size_t gap = text.find("  ");
      std::string term = gap == std::string::npos ? text : text.substr(0, gap);
      std::string said = gap == std::string::npos ? "" : Trim(text.substr(gap));
      bool carried = i + 1 < body.size() && Indent(body[i + 1]) > 2 && !Trim(body[i + 1]).empty();
      if (term.rfind("-h,--help", 0) == 0 && !headings) continue;
      if (said.empty() && !carried) {
        // A line of its own in a list, such as a row of key names.
        out << ".IP \"\" 4\n" << Escape(text) << "\n";
        entry_open = false;
        indented = true;
        continue;
      }
      size_t space = term.find(' ');
      std::string name = space == std::string::npos ? term : term.substr(0, space);
      std::string rest = space == std::string::npos ? "" : term.substr(space);
      out << ".TP\n\\fB" << Escape(name) << "\\fR" << Escape(rest) << "\n";
      if (!said.empty()) out << Escape(said) << "\n";
      entry_open = indented = true;
    } else if (entry_open) {
      out << Escape(text) << "\n";
    } else {
      out << ".IP \"\" 4\n" << Escape(text) << "\n";
      indented = true;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: quillrow-man OUT.1 NAME SUMMARY COMMAND [SUBCOMMAND...]\n");
    return 2;
  }
  const std::string out_path = argv[1], name = argv[2], summary = argv[3], command = argv[4];
  Help main_help = Split(RunForHelp(Quoted(command) + " --help"));
  if (main_help.usage.empty() && main_help.body.empty()) {
    std::fprintf(stderr, "quillrow-man: %s --help printed no help\n", command.c_str());
    return 1;
  }
  std::ostringstream page;
  std::string upper;
  for (char c : name) upper += char(std::toupper(static_cast<unsigned char>(c)));
  page << ".TH " << upper << " 1 \"\" \"Quillrow\" \"User Commands\"\n";
  page << ".SH NAME\n" << Escape(name) << " \\- " << Escape(summary) << "\n";
  page << ".SH SYNOPSIS\n.B " << Escape(name) << "\n" << Escape(main_help.usage) << "\n";
  std::vector<Help> subs;
  for (int i = 5; i < argc; ++i) {
    subs.push_back(Split(RunForHelp(Quoted(command) + " " + Quoted(argv[i]) + " --help")));
    // A subcommand's usage starts with its own name after the path.
    page << ".br\n.B " << Escape(name) << "\n" << Escape(subs.back().usage) << "\n";
  }
  page << ".SH DESCRIPTION\n";
  for (const std::string& line : main_help.description) page << Escape(line) << "\n";
  WriteBody(main_help.body, true, page);
  for (size_t i = 0; i < subs.size(); ++i) {
    page << ".SS \"" << Escape(argv[5 + i]) << "\"\n";
    for (const std::string& line : subs[i].description) page << Escape(line) << "\n";
    WriteBody(subs[i].body, false, page);
  }
  // Written beside its final name and moved into place, so that a failed run
  // leaves no half page behind.
  const std::string temporary = out_path + ".part";
  {
    std::ofstream file(temporary, std::ios::binary);
    file << page.str();
    if (!file.flush()) {
      std::fprintf(stderr, "quillrow-man: cannot write %s\n", temporary.c_str());
      return 1;
    }
  }
  if (std::rename(temporary.c_str(), out_path.c_str()) != 0) {
    std::fprintf(stderr, "quillrow-man: cannot write %s\n", out_path.c_str());
    return 1;
  }
  return 0;
}
