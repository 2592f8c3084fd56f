// Every character of a review source the disk cannot show, and every one
// changed on the way, each at its line: the maker page's notes, by the
// same rule the build reads the text with (pack::Utf8ToCp437).
#pragma once

#include <string>
#include <vector>

namespace title {

// Report lines for the review source `text` named `name`:
//   error: "NAME": line N: character U+20AC (€) is not on the disk; write "EUR"
//   note: "NAME": line N: “ is written as "
std::vector<std::string> ReviewCharacters(const std::string& name, const std::string& text);

//   PROGRAM FILE...   the lines above for each file; exit 1 when one has an error.
int RunCharactersCommand(const std::vector<std::string>& files);

}  // namespace title
