#include "runtime/quoted_name.hpp"

#include <gtest/gtest.h>

namespace keldoran {
namespace {

TEST(QuotedName, EachFormQuotesAndEscapesSoNoByteReachesTheTerminalRaw) {
  struct Case {
    std::string_view name;
    Quotes quotes;
    std::string_view shown;
  } cases[] = {
      {"out.png", Quotes::when_needed, "out.png"},
      {"dir/land-1_a.dat", Quotes::when_needed, "dir/land-1_a.dat"},
      {"", Quotes::when_needed, "''"},
      {"two words", Quotes::when_needed, "'two words'"},
      {"a\nb", Quotes::when_needed, "'a\\nb'"},
      {"\x1b[2Jx", Quotes::when_needed, "'\\033[2Jx'"},
      {"it's\\", Quotes::when_needed, "'it\\'s\\\\'"},
      {"\x7f", Quotes::when_needed, "'\\177'"},
      {"gr\xc3\xbcn.dat", Quotes::when_needed, "gr\xc3\xbcn.dat"},
      {":0", Quotes::double_always, "\":0\""},
      {"", Quotes::double_always, "\"\""},
      {":1\x1b[2J", Quotes::double_always, "\":1\\033[2J\""},
      {"a\nb\t", Quotes::double_always, "\"a\\012b\\011\""},
      {"say \"x\\\" it's", Quotes::double_always, "\"say \\\"x\\\\\\\" it's\""},
  };
  for (const Case& c : cases) EXPECT_EQ(quoted_name(c.name, c.quotes), c.shown) << c.name;
}

}  // namespace
}  // namespace keldoran
