// quillrow-pack's whole run on a command line, as its main does it: the
// maker page's tool hands it every command it does not take itself.
#pragma once

namespace pack {

// The command in argv[1..] with its arguments; the exit code.
int RunPackTool(int argc, char** argv);

}  // namespace pack
