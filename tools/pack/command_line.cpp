// quillrow-pack's command line: its commands, their reports, and how a run
// ends (main.cpp; the maker page's tool runs it too).
#include "tools/pack/command_line.h"

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "formats/pack_records.h"
#include "formats/pack_text.h"
#include "outputs/output_file.h"
#include "outputs/stop_signals.h"
#include "platform/files.h"
#include "program/pack_files.h"
#include "tools/pack/compose.h"
#include "tools/pack/pack_tool.h"
#include "tools/pack/publish.h"

namespace {

int Print(const pack::Report& report) {
  for (const auto& line : report.lines) std::printf("%s\n", line.c_str());
  return report.errors == 0 ? 0 : 1;
}

// The same with warnings and errors on stderr, for a command whose report
// is mostly what it wrote.
int PrintSplit(const pack::Report& report) {
  for (const auto& line : report.lines) {
    const bool trouble = line.starts_with("warning: ") || line.starts_with("error: ");
    std::fprintf(trouble ? stderr : stdout, "%s\n", line.c_str());
    std::fflush(trouble ? stderr : stdout);
  }
  return report.errors == 0 ? 0 : 1;
}

// Refuses to write the output `out` over the input `in` of the same command.
bool NotItsInput(const std::string& out, const std::string& in) {
  std::string why;
  if (host::NotAnInput(out, {in}, &why)) return true;
  std::fprintf(stderr, "quillrow-pack: %s\n", why.c_str());
  return false;
}

// Writes the files `names` of `dir` as packed records into `out`; with no
// names, the pack's files that `dir` holds, each by the name the program
// opens (a file missing is left out: the program says which).
int WriteRecords(const std::string& dir, const std::vector<std::string>& names,
                 const std::string& out) {
  std::vector<std::pair<std::string, std::string>> files;
  std::string why;
  auto add = [&](const std::string& name, const std::filesystem::path& path) {
    std::string bytes;
    if (!pack::ReadWholeFile(path, &bytes, &why)) {
      std::fprintf(stderr, "quillrow-pack: \"%s\": %s\n", host::Shown(path.string()).c_str(),
                   why.c_str());
      return false;
    }
    files.emplace_back(name, std::move(bytes));
    return true;
  };
  if (names.empty()) {
    for (const char* name : program::kPackFileNames) {
      const std::filesystem::path path = pc::FindDosName(dir, name);
      if (!path.empty() && !add(name, path)) return 1;
    }
  }
  for (const std::string& name : names)
    if (!add(name, std::filesystem::path(dir) / name)) return 1;
  const std::string packed = formats::PackRecords(files);
  if (packed.empty()) {
    std::fprintf(stderr, "quillrow-pack: the files could not be compressed\n");
    return 1;
  }
  if (!pack::WriteWholeFile(out, packed, &why)) {
    std::fprintf(stderr, "quillrow-pack: %s\n", why.c_str());
    return 1;
  }
  return 0;
}

// The running tool's own file, to find its installed data beside it.
std::filesystem::path ToolPath(const char* argv0) {
  std::error_code error;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path(argv0) : self;
}

int Run(int argc, char** argv) {
  CLI::App app{"quillrow-pack: make and check the files the program runs on"};
  app.require_subcommand(1);

  std::string in, out, dir, source, score;
  auto* scramble = app.add_subcommand("scramble", "scramble or descramble a review file");
  scramble->add_option("IN", in, "file to read")->required();
  scramble->add_option("OUT", out, "file to write")->required();

  auto* check = app.add_subcommand("check", "report whether the program can run the pack in DIR");
  check->add_option("DIR", dir, "pack directory")->required();

  auto* build = app.add_subcommand("build", "build a pack from a pack maker's sources");
  build
      ->add_option("SOURCE_DIR", source,
                   "title.png, reviews/*.txt and music.mod or music/score.txt")
      ->required();
  build->add_option("OUT_DIR", out, "where PAL, intro, music and REV1..REVA go")->required();

  auto* compose = app.add_subcommand("compose", "compile a score into a module");
  compose->add_option("SCORE", score, "score text")->required();
  compose->add_option("OUT", out, "module file to write")->required();

  auto* extract = app.add_subcommand("extract", "take a pack apart into the sources a build reads");
  extract->add_option("PACK_DIR", dir, "pack directory (PAL, intro, music, REV1..REVA)")
      ->required();
  extract
      ->add_option("SOURCE_DIR", source, "where title.png, music.mod and reviews/01.txt..10.txt go")
      ->required();

  std::string page;
  auto* publish = app.add_subcommand(
      "publish", "write the pack as one HTML file that runs in a browser, from a file");
  publish->add_option("PACK_DIR", dir, "pack directory (PAL, intro, music, REV1..REVA)")
      ->required();
  publish->add_option("OUT", out, "the HTML file to write")->required();
  publish->add_option("--page", page,
                      "the browser edition's quillrow-disk.html (found beside the installed "
                      "tools or in the source tree's build-web/site)");

  // The web build's own step, not for authors: the site's files as the
  // page unpacks them, and the text a disk's page holds in its pack's place.
  std::vector<std::string> names;
  bool marker = false;
  auto* records = app.add_subcommand("records", "write files as the records a disk's page carries");
  records->group("");
  records->add_flag("--marker", marker, "print the text that stands for the pack in a disk's page");
  records->add_option("DIR", dir, "the files' directory");
  records->add_option("OUT", out, "the records' file to write");
  records->add_option("NAMES", names, "the files of DIR, in order (default: the pack's files)");

  // The maker page's own step: which of the files it was given a build
  // takes, and for what, so that opening sources follows build's rule.
  auto* sources = app.add_subcommand("sources", "list the files of SOURCE_DIR a build takes");
  sources->group("");
  sources->add_option("SOURCE_DIR", source, "a pack maker's sources")->required();

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& help) {
    return app.exit(help);
  } catch (const CLI::ParseError& error) {
    // An unknown option comes before any subcommand: name it rather than the
    // missing subcommand.
    const auto rest = app.remaining();
    std::string what = error.what();
    if (app.get_subcommands().empty() && !rest.empty())
      what = "The following argument was not expected: " + rest.front();
    std::fprintf(stderr, "quillrow-pack: %s\nRun 'quillrow-pack --help' for the options.\n",
                 host::Shown(what).c_str());
    return 2;
  }

  if (scramble->parsed()) {
    if (!NotItsInput(out, in)) return 2;
    std::string bytes, why;
    if (!pack::ReadWholeFile(in, &bytes, &why)) {
      std::fprintf(stderr, "quillrow-pack: \"%s\": %s\n", host::Shown(in).c_str(), why.c_str());
      return 1;
    }
    if (!pack::WriteWholeFile(out, pack::Scramble(bytes), &why)) {
      std::fprintf(stderr, "quillrow-pack: %s\n", why.c_str());
      return 1;
    }
    return 0;
  }
  if (records->parsed()) {
    if (marker) {
      std::printf("%s\n", formats::kDiskPackMarker);
      return 0;
    }
    if (dir.empty() || out.empty()) {
      std::fprintf(stderr, "quillrow-pack: records needs DIR and OUT, or --marker\n");
      return 2;
    }
    return WriteRecords(dir, names, out);
  }
  if (check->parsed()) return Print(pack::CheckPack(dir, pack::LoadWithPlayer));
  if (sources->parsed()) {
    // "title PATH", "module PATH" or "score PATH", "review N PATH": paths
    // within SOURCE_DIR; then any reason a build cannot choose.
    pack::Report report;
    const pack::SourcesTaken taken = pack::TakeSources(source, report);
    const auto within = [&](const std::filesystem::path& path) {
      return path.lexically_relative(source).generic_string();
    };
    if (!taken.picture.empty()) std::printf("title %s\n", within(taken.picture).c_str());
    if (!taken.module.empty()) std::printf("module %s\n", within(taken.module).c_str());
    if (!taken.score.empty()) std::printf("score %s\n", within(taken.score).c_str());
    if (taken.reviews.size() == 10) {
      for (size_t k = 0; k < taken.reviews.size(); ++k)
        std::printf("review %zu %s\n", k + 1, within(taken.reviews[k]).c_str());
    }
    return Print(report);
  }
  if (build->parsed()) {
    const pack::Report built = pack::BuildPack(source, out);
    if (Print(built) != 0) return 1;
    return Print(pack::CheckPack(out, pack::LoadWithPlayer));
  }
  if (extract->parsed()) return PrintSplit(pack::ExtractPack(dir, source));
  if (publish->parsed()) {
    if (page.empty()) page = pack::FindDiskPage(ToolPath(argv[0])).string();
    if (page.empty()) {
      std::fprintf(stderr,
                   "quillrow-pack: publish needs the browser edition's page, %s, which the web "
                   "build makes: run scripts/web.sh in the source tree (it writes "
                   "build-web/site/%s), install the tools of a build that made it, or name it "
                   "with --page FILE\n",
                   pack::kDiskPageName, pack::kDiskPageName);
      return 1;
    }
    return PrintSplit(pack::PublishPack(dir, page, out, pack::LoadWithPlayer));
  }
  if (compose->parsed()) {
    if (!NotItsInput(out, score)) return 2;
    std::string text, why;
    pack::ComposedModule module;
    if (!pack::ReadWholeFile(score, &text, &why) || !pack::ComposeModule(text, &module, &why)) {
      std::fprintf(stderr, "quillrow-pack: \"%s\": %s\n", host::Shown(score).c_str(), why.c_str());
      return 1;
    }
    if (!pack::WriteWholeFile(out, std::string(module.bytes.begin(), module.bytes.end()), &why)) {
      std::fprintf(stderr, "quillrow-pack: %s\n", why.c_str());
      return 1;
    }
    for (const auto& note : module.notes) std::printf("%s\n", note.c_str());
    std::printf("%d positions, %d patterns, %zu bytes\n", module.positions, module.patterns,
                module.bytes.size());
  }
  return 0;
}

}  // namespace

int pack::RunPackTool(int argc, char** argv) {
  // A stop signal removes the files being written beside their names.
  host::EndOnStopSignals();
  int code = 1;
  try {
    code = Run(argc, argv);
  } catch (const std::bad_alloc&) {
    // As the program says it: no partial file stays behind.
    host::RemoveTemporaries();
    std::fprintf(stderr, "quillrow-pack: out of memory\n");
    return 1;
  }
  errno = 0;
  // The report is the command's output: one that could not be written
  // (a full disk, a closed pipe) is a failure, not a quiet success.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "quillrow-pack: cannot write standard output: %s\n",
                 std::strerror(errno != 0 ? errno : EIO));
    return code != 0 ? code : 1;
  }
  return code;
}
