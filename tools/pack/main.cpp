// quillrow-pack: authoring the program's pack of title picture, palette,
// module and reviews.
//
//   quillrow-pack scramble IN OUT        the review files' scrambling (its own inverse)
//   quillrow-pack check DIR              can the program run this pack?
//   quillrow-pack build SOURCE OUT       a pack from a PNG, review texts and a module or score
//   quillrow-pack compose SCORE OUT.mod  a score into a module
//   quillrow-pack extract PACK SOURCE    a pack back into the sources build reads
//   quillrow-pack publish PACK OUT.html  the pack as one HTML file that runs in a browser
#include "tools/pack/command_line.h"

int main(int argc, char** argv) { return pack::RunPackTool(argc, argv); }
