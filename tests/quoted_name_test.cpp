/*
 * Pins the exact text quoted_name returns for a table of names in both quoting styles. With
 * when_needed a plain name stays bare and the rest go in single quotes; double_always puts double
 * quotes round even a plain name. The styles also escape differently: a newline becomes \n in the
 * first and octal \012 in the second.
 */
#include "runtime/quoted_name.hpp"

#include <gtest/gtest.h>

namespace keldoran {
namespace {

TEST(QuotedName, EachFormQuotesAndEscapesSoNoByteReachesTheTerminalRaw) {
  // Some literals are split after \x9b because a hex escape takes in every hex digit that follows
  // it: \x9b31 would be one escape, too large for a char.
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
      // C1 controls, a lone byte or in UTF-8, act as ESC does; bytes that
      // start no character are shown in octal too.
      {"a\x9b" "31mb", Quotes::when_needed, "'a\\23331mb'"},
      {"a\xc2\x9b" "31mb", Quotes::when_needed, "'a\\302\\23331mb'"},
      {"\xe2\x82\xac \xf0\x9f\x8c\x8d", Quotes::when_needed, "'\xe2\x82\xac \xf0\x9f\x8c\x8d'"},
      {"\xc0\xaf\xed\xa0\x80\xe2\x82", Quotes::when_needed, "'\\300\\257\\355\\240\\200\\342\\202'"},
      {":1\x9b" "2J\xc3\xbc", Quotes::double_always, "\":1\\2332J\xc3\xbc\""},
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
