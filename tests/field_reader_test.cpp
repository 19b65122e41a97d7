/*
 * Checks how a FieldReader splits bytes into fields and which error ends the reading. Each table
 * case goes through read_all, which collects fields until a RunTimeError, from the whole text and
 * then from a ChunkedSource at three chunk sizes, and expects the same outcome each time. The
 * tables then check the fields, or for the length limits the error and the number of fields. The
 * last test has an endless source of its own, to see how far reading goes.
 */
#include <gtest/gtest.h>

#include "runtime/errors.hpp"
#include "viewer/field_reader.hpp"

namespace keldoran {
namespace {

using namespace std::string_literals;

struct Outcome {
  std::vector<std::string> fields;
  int error = 0;  // the error that ended reading
};

// Hands the bytes over a few at a time, so every rule meets a buffer end.
class ChunkedSource final : public ByteSource {
 public:
  ChunkedSource(std::string_view bytes, std::size_t chunk) : bytes_(bytes), chunk_(chunk) {}

 private:
  std::span<const char> fetch() override {
    // substr cuts the last chunk to what is left: ten bytes in chunks of 3 come as 3, 3, 3 and 1,
    // and each fetch after that returns an empty span.
    std::string_view next = bytes_.substr(0, chunk_);
    bytes_.remove_prefix(next.size());
    return {next.data(), next.size()};
  }
  std::string_view bytes_;
  std::size_t chunk_;
};

Outcome read_all(ByteSource& source) {
  FieldReader reader(source);
  Outcome outcome;
  try {
    // The cap keeps a reader that misses the end from looping for ever; reaching it leaves error
    // at 0, which the tests' error checks reject.
    for (int i = 0; i < 100; ++i) outcome.fields.emplace_back(reader.read_field());
  } catch (const RunTimeError& error) {
    outcome.error = error.number;
  }
  return outcome;
}

Outcome read_all(const std::string& bytes) {
  MemoryByteSource whole(bytes);
  Outcome outcome = read_all(whole);
  // All three sizes are below eight, so no chunk holds eight bytes at once.
  for (std::size_t chunk : {1, 3, 7}) {
    ChunkedSource pieces(bytes, chunk);
    Outcome again = read_all(pieces);
    EXPECT_EQ(again.fields, outcome.fields) << "in chunks of " << chunk;
    EXPECT_EQ(again.error, outcome.error) << "in chunks of " << chunk;
  }
  return outcome;
}

struct FieldCase {
  const char* rule;
  std::string bytes;
  std::vector<std::string> fields;
};

TEST(ReadField, CharacterRules) {
  // The \x1A literals are split because a hex escape would swallow the hex digits that follow,
  // such as c and d. The NUL case needs its s suffix: built from a plain literal, the string would
  // stop at the first NUL.
  const FieldCase cases[] = {
      {"five fields on a line", "a,b,c,d,e\r\n", {"a", "b", "c", "d", "e"}},
      {"comma before the line end", "a,b,\r\nc", {"a", "b", "", "c"}},
      {"CR CR LF", "a\r\r\nb", {"a", "", "b"}},
      {"blank line", "a\r\n\r\nb", {"a", "", "b"}},
      {"line of spaces", "a\r\n   \r\nb", {"a", "", "b"}},
      {"quoted commas and line ends", "\"x, y\r\nz\",next", {"x, y\r\nz", "next"}},
      {"quoted spaces kept", "\" a \"", {" a "}},
      {"text after the closing quote", "\"ab\"cd,e", {"ab", "cd", "e"}},
      {"spaces then comma after the quote", "\"a\"  ,b", {"a", "b"}},
      {"line end after the quote", "\"a\"\r\nb", {"a", "b"}},
      {"end after the opening quote", "\"", {""}},
      {"no closing quote", "\"abc", {"abc"}},
      {"leading spaces and tabs, trailing spaces", "  AB12\t ", {"AB12\t"}},
      {"tabs inside stay", "\t a \t ", {"a \t"}},
      {"leading quote after a tab", "\t\"ab\"cd", {"ab"}},
      {"leading quote without a closing one", "\t\"ab", {"ab"}},
      {"inner quote is ordinary", "ab\"cd", {"ab\"cd"}},
      {"end mark mid-field", "ab\x1A" "cd,ef", {"ab"}},
      {"end mark first", "\x1A" "ab", {}},
      {"NUL dropped everywhere", "a\0b,\"c\0d\""s, {"ab", "cd"}},
      {"LF run dropped", "ab\n\n\ncd,e", {"abcd", "e"}},
      {"LF run with one CR", "ab\n\n\rcd", {"abcd"}},
      {"LF run with two CRs", "ab\n\n\r\rcd", {"ab", "cd"}},
      {"LF before a comma", "ab\n,c", {"ab", "c"}},
      {"LF at the end", "ab\n\n", {"ab"}},
      {"LF first", "\nab", {"ab"}},
      {"LF inside quotes", "\"a\nb\"", {"a\nb"}},
      {"CR at the end", "a\r", {"a"}},
      {"empty", "", {}},
      {"only spaces", "    ", {}},
      {"spaces before the end", "a,   ", {"a"}},
      // Long enough that runs of plain bytes are taken eight at a time.
      {"long fields with commas and line ends", "0123456789ABCDEFGHIJ,KLMNOPQRSTUVWXYZ0123\r\n0123456789abcdefg\"",
       {"0123456789ABCDEFGHIJ", "KLMNOPQRSTUVWXYZ0123", "0123456789abcdefg\""}},
      {"long quoted field with a comma", "\"0123456789,ABCDEFGHIJ\r\nKLMNOP\",x", {"0123456789,ABCDEFGHIJ\r\nKLMNOP", "x"}},
  };
  for (const auto& c : cases) {
    Outcome outcome = read_all(c.bytes);
    EXPECT_EQ(outcome.fields, c.fields) << c.rule;
    EXPECT_EQ(outcome.error, error::input_past_end) << c.rule;
  }
}

struct LimitCase {
  const char* what;
  std::string bytes;
  int error;
};

TEST(ReadField, LengthLimitsCountTheCollectedText) {
  // The 32767th collected byte raises the error. An opening quote counts as one, so 1 + 32765
  // passes and 1 + 32766 does not.
  const LimitCase cases[] = {
      {"32766 unquoted", std::string(32766, 'x'), error::input_past_end},
      {"32767 unquoted", std::string(32767, 'x'), error::illegal_function_call},
      {"32765 quoted", "\"" + std::string(32765, 'x') + "\"", error::input_past_end},
      {"32766 quoted", "\"" + std::string(32766, 'x') + "\"", error::illegal_function_call},
      {"tab counted before trimming", "\t" + std::string(32766, 'x'), error::illegal_function_call},
      {"trailing space counted", std::string(32766, 'x') + " ", error::illegal_function_call},
      {"skipped spaces not counted", "   " + std::string(32766, 'x'), error::input_past_end},
      {"dropped bytes not counted", std::string(32766, 'x') + "\n\n"s + "\0"s, error::input_past_end},
  };
  for (const auto& c : cases) {
    Outcome outcome = read_all(c.bytes);
    EXPECT_EQ(outcome.error, c.error) << c.what;
    // A field over the limit is not delivered in part, so no field is collected.
    EXPECT_EQ(outcome.fields.size(), c.error == error::input_past_end ? 1u : 0u) << c.what;
  }
}

TEST(ReadField, TooLongFieldStopsReadingAtTheLimit) {
  // The bytes after the 32767th are never taken.
  class CountingSource final : public ByteSource {
   public:
    std::size_t served = 0;

   private:
    std::span<const char> fetch() override {
      served += chunk_.size();
      // The same span every time, with no end, so only the length limit can stop the read.
      return chunk_;
    }
    std::string chunk_ = std::string(4096, '7');
  } source;
  FieldReader reader(source);
  EXPECT_THROW(reader.read_field(), RunTimeError);
  // Eight chunks make 32768 bytes, enough to reach the limit; a ninth would make 36864 and fail
  // this bound of 36863.
  EXPECT_LT(source.served, 32767u + 4096u);
}

}  // namespace
}  // namespace keldoran
