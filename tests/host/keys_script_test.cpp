#include "host/keys_script.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <ostream>
#include <string>
#include <vector>

namespace host {
namespace {

using Keys = std::vector<ScriptedKey>;

struct ScriptCase {
  const char* script;
  Keys keys;
  uint64_t end_frame;
  friend void PrintTo(const ScriptCase& c, std::ostream* out) {
    *out << '"';
    for (const char* k = c.script; *k; ++k) *out << (*k == '\t' ? "\\t" : std::string(1, *k));
    *out << '"';
  }
};

// The case's name spelled from its script: "+5 a" is Plus5_a.
std::string CaseName(const ::testing::TestParamInfo<ScriptCase>& info) {
  std::string name;
  for (const char* c = info.param.script; *c; ++c) {
    if (std::isalnum(static_cast<unsigned char>(*c)))
      name += *c;
    else if (*c == '+')
      name += "Plus";
    else if (*c == '@')
      name += "At";
    else if (!name.empty() && name.back() != '_')
      name += '_';
  }
  while (!name.empty() && name.back() == '_') name.pop_back();
  return name.empty() ? "Empty" : name;
}

class KeysScriptTest : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(KeysScriptTest, TypesEachKeyAtItsFrame) {
  const ScriptCase& c = GetParam();
  KeysScript script;
  std::string error;
  ASSERT_TRUE(ParseKeysScript(c.script, &script, &error)) << error;
  EXPECT_EQ(script.keys, c.keys);
  EXPECT_EQ(script.end_frame, c.end_frame);
}

INSTANTIATE_TEST_SUITE_P(
    Tokens, KeysScriptTest,
    ::testing::Values(
        ScriptCase{"", {}, 0},
        // Single characters are their bytes exactly, case kept.
        ScriptCase{"y Y P 2", {{0, 'y', 0}, {0, 'Y', 0}, {0, 'P', 0}, {0, '2', 0}}, 0},
        // Commas and runs of blanks separate alike.
        ScriptCase{" a,,b ,\tc ", {{0, 'a', 0}, {0, 'b', 0}, {0, 'c', 0}}, 0},
        // Named ordinary keys.
        ScriptCase{"enter esc space tab backspace comma",
                   {{0, 13, 0x1C},
                    {0, 27, 0x01},
                    {0, ' ', 0x39},
                    {0, 9, 0x0F},
                    {0, 8, 0x0E},
                    {0, ',', 0x33}},
                   0},
        // Extended keys: 0, then the scan code.
        ScriptCase{"up down left right home end pgup pgdn ins del",
                   {{0, 0, 72},
                    {0, 0, 80},
                    {0, 0, 75},
                    {0, 0, 77},
                    {0, 0, 71},
                    {0, 0, 79},
                    {0, 0, 73},
                    {0, 0, 81},
                    {0, 0, 82},
                    {0, 0, 83}},
                   0},
        ScriptCase{"f1 F10 f5", {{0, 0, 59}, {0, 0, 68}, {0, 0, 63}}, 0},
        ScriptCase{"Enter ESC", {{0, 13, 0x1C}, {0, 27, 0x01}}, 0},
        // "+N" moves on from where the clock stands; "@N" sets it.
        ScriptCase{"+5 a +10 b", {{5, 'a', 0}, {15, 'b', 0}}, 15},
        ScriptCase{"@100 a +1 b @7 c", {{7, 'c', 0}, {100, 'a', 0}, {101, 'b', 0}}, 101},
        // A trailing move is the script's end, not a key.
        ScriptCase{"y +300", {{0, 'y', 0}}, 300},
        // '+' and '@' alone are printable keys.
        ScriptCase{"+ @", {{0, '+', 0}, {0, '@', 0}}, 0},
        // Keys of one frame keep their order, also when "@" steps back to it.
        ScriptCase{"@9 a @3 b @9 c", {{3, 'b', 0}, {9, 'a', 0}, {9, 'c', 0}}, 9}),
    CaseName);

TEST(KeysScriptErrors, NameTheOffendingToken) {
  const struct {
    const char* script;
    const char* named;
  } cases[] = {
      {"y foo n", "\"foo\""},
      {"+x", "\"+x\""},
      {"@", nullptr},  // '@' alone is a key: valid
      {"f0", "\"f0\""},
      {"f11", "\"f11\""},
      {"@-3", "\"@-3\""},
      {"+99999999999999999999", "\"+99999999999999999999\""},
      {"é", "\"é\""},
      {"@1000000000000 +1", "\"@1000000000000\""},
      // Past a day of machine time: a typo that would run for weeks.
      {"y @999999999999", "runs past frame 6055430 (a day of machine time) at \"@999999999999\""},
      {"@6055430 +1", "\"+1\""},
      {"@6055430 y", nullptr},
  };
  for (const auto& c : cases) {
    KeysScript script;
    std::string error;
    const bool ok = ParseKeysScript(c.script, &script, &error);
    if (!c.named) {
      EXPECT_TRUE(ok) << c.script;
      continue;
    }
    EXPECT_FALSE(ok) << c.script;
    EXPECT_NE(error.find(c.named), std::string::npos) << c.script << " -> " << error;
  }
}

// A token is echoed with its control characters escaped: a script cannot
// clear the terminal or forge a line of the message.
TEST(KeysScriptErrors, ShowControlCharactersEscaped) {
  const struct {
    const char* script;
    bool snaps;
    const char* named;
  } cases[] = {
      {"y \x1b[2Jx", false, "\"\\x1b[2Jx\""},
      {"+1\x07", false, "\"+1\\x07\""},
      {"a\x7f", false, "\"a\\x7f\""},
      {"5 9\x01ok", true, "\"9\\x01ok\""},
  };
  for (const auto& c : cases) {
    std::string error;
    if (c.snaps) {
      SnapList list;
      EXPECT_FALSE(ParseSnapList(c.script, &list, &error)) << c.named;
    } else {
      KeysScript script;
      EXPECT_FALSE(ParseKeysScript(c.script, &script, &error)) << c.named;
    }
    EXPECT_NE(error.find(c.named), std::string::npos) << error;
    EXPECT_TRUE(std::none_of(error.begin(), error.end(), [](char ch) {
      return (ch >= 0 && ch < 0x20) || ch == 0x7F;
    })) << error;
  }
}

TEST(SnapList, FramesSortedAndEnd) {
  SnapList list;
  std::string error;
  ASSERT_TRUE(ParseSnapList("300, 5 end,5 0", &list, &error)) << error;
  EXPECT_EQ(list.frames, (std::vector<uint64_t>{0, 5, 300}));
  EXPECT_TRUE(list.at_end);

  ASSERT_TRUE(ParseSnapList("", &list, &error));
  EXPECT_TRUE(list.frames.empty());
  EXPECT_FALSE(list.at_end);

  // A snap past a day of machine time would keep the run going for weeks.
  for (const char* bad : {"12a", "-3", "last", "1.5", "6055431"}) {
    EXPECT_FALSE(ParseSnapList(bad, &list, &error)) << bad;
    EXPECT_NE(error.find(bad), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace host
