// The short way for plain records against the field reader's way, on files
// that cross between them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "runtime/errors.hpp"
#include "runtime/string_storage.hpp"
#include "screen/memory_display.hpp"
#include "tests/loading_paths.hpp"
#include "viewer/field_reader.hpp"
#include "viewer/plain_records.hpp"

namespace keldoran {
namespace {

using testing::load_bytes;
using testing::loading_difference;
using testing::LoadingResult;

constexpr LoadingOptions plain_way{.plain_record_path = true};
constexpr LoadingOptions general_way{.plain_record_path = false};

// 200 digits that differ from record to record, upper and lower case.
std::string digits_of(int seed) {
  std::string text;
  for (int k = 0; k < 100; ++k) {
    char pair[3];
    // Pairs 3, 10, 17 and so on are in lower case. With seed 0, pair 1 is 11, written 0B, and pair
    // 10 is 110, written 6e. The largest seed used, 32766, squares to about 1.07 billion and still
    // fits an int.
    std::snprintf(pair, sizeof pair, k % 7 == 3 ? "%02x" : "%02X", (seed * 37 + k * 11 + seed * seed) % 256);
    text += pair;
  }
  return text;
}

// Four fields of 50, as most landscape files hold them.
std::string fields_of(const std::string& digits, std::string_view end = "\r\n") {
  // 200 digits, three commas and a CR LF make 205 bytes, and tests below cut files by that size.
  // The last field takes all digits from 150 on, so 151 digits leave it one character long.
  return digits.substr(0, 50) + ',' + digits.substr(50, 50) + ',' + digits.substr(100, 50) + ',' +
         digits.substr(150) + std::string(end);
}

std::string records(int count, std::string_view end = "\r\n") {
  std::string text;
  for (int r = 0; r < count; ++r) text += fields_of(digits_of(r), end);
  return text;
}

// A damage builds a whole record from its seed, so it can stand at any place in a file. Positions
// count within the digits or within the finished record: replacing digit 198 hits the first digit
// of the last pair, while inserting at 50 lands just before the first comma.
struct Damage {
  const char* what;
  std::string (*record)(int seed);
};

// Records that must leave the short way, or that test its edges.
const Damage damages[] = {
    {"percent first", [](int s) { return fields_of("%" + digits_of(s).substr(1)); }},
    {"percent in the last pair", [](int s) { return fields_of(digits_of(s).replace(198, 1, "%")); }},
    {"sign first", [](int s) { return fields_of("-" + digits_of(s).substr(1)); }},
    {"not a digit", [](int s) { return fields_of(digits_of(s).replace(5, 1, "G")); }},
    {"high byte", [](int s) { return fields_of(digits_of(s).replace(5, 1, "\xC1")); }},
    {"leading space", [](int s) { return " " + fields_of(digits_of(s)); }},
    {"space before a comma", [](int s) { return fields_of(digits_of(s)).insert(50, " "); }},
    {"leading tab", [](int s) { return "\t" + fields_of(digits_of(s)); }},
    {"LF inside a field", [](int s) { return fields_of(digits_of(s)).insert(10, "\n"); }},
    {"LF CR inside a field", [](int s) { return fields_of(digits_of(s)).insert(10, "\n\r"); }},
    {"NUL inside a field", [](int s) { return fields_of(digits_of(s)).insert(10, std::string(1, '\0')); }},
    {"quoted field", [](int s) { return "\"" + fields_of(digits_of(s)).insert(50, "\""); }},
    {"end mark inside", [](int s) { return fields_of(digits_of(s)).insert(10, "\x1A"); }},
    {"field one short", [](int s) { return fields_of(digits_of(s)).erase(60, 1); }},
    {"field one long", [](int s) { return fields_of(digits_of(s)).insert(60, "ABC"); }},
    {"151 characters", [](int s) { return fields_of(digits_of(s).substr(0, 151)); }},
    {"fifth field", [](int s) { return fields_of(digits_of(s), ",AB\r\n"); }},
    {"four empty fields", [](int) { return std::string(",,,\r\n"); }},
    {"blank line", [](int s) { return "\r\n" + fields_of(digits_of(s)); }},
    {"CR only", [](int s) { return fields_of(digits_of(s), "\r"); }},
    {"CR CR LF", [](int s) { return fields_of(digits_of(s), "\r\r\n"); }},
    {"LF only", [](int s) { return fields_of(digits_of(s), "\n"); }},
    {"CR LF LF", [](int s) { return fields_of(digits_of(s), "\r\n\n"); }},
    {"LF CR first", [](int s) { return "\n\r" + fields_of(digits_of(s)); }},
};

struct Case {
  std::string what;
  std::string bytes;
};

// Also through a pipe in `chunks`, when given.
void expect_same_results(const Case& c, const std::vector<std::size_t>& chunks = {}) {
  // One reference load serves both comparisons. The pipe run repeats the short way with reads that
  // end at odd places, where a record may be only partly buffered.
  const LoadingResult expected = load_bytes(c.bytes, general_way);
  EXPECT_EQ(loading_difference(expected, load_bytes(c.bytes, plain_way)), "") << c.what;
  if (!chunks.empty()) {
    EXPECT_EQ(loading_difference(expected, load_bytes(c.bytes, plain_way, chunks)), "") << c.what << ", pipe";
  }
}

std::vector<std::size_t> random_chunks(unsigned seed, std::size_t largest) {
  // The fixed seed gives a failing case the same chunks on the next run. Sizes start at 1, because
  // a chunk of 0 bytes would not move the feeder on.
  std::mt19937 random(seed);
  std::uniform_int_distribution<std::size_t> size(1, largest);
  std::vector<std::size_t> chunks;
  for (int i = 0; i < 500; ++i) chunks.push_back(size(random));
  return chunks;
}

TEST(LoadingPaths, AgreeOnDamageAroundTheLastScreenRow) {
  std::vector<Case> cases;
  for (std::string_view end : {"\r\n", "\r"}) {
    // The damaged record brings its own line end, CR LF unless the damage says otherwise, so in
    // the CR files it also breaks the layout of the run.
    for (const Damage& damage : damages) {
      // Row 199 is the last on the screen; past it the short way can take runs of records at once.
      // Damage at 198 to 204 falls on both sides of that change and at several places in a run.
      // Each file has 260 undamaged records and one damaged.
      for (int at : {0, 1, 198, 199, 200, 201, 202, 203, 204}) {
        cases.push_back({std::string(damage.what) + " in record " + std::to_string(at) + ", line end " +
                             std::to_string(end.size()),
                         records(at, end) + damage.record(at) + records(260 - at, end)});
      }
    }
  }
  for (int count : {199, 200, 201}) {
    std::string full = records(count);
    cases.push_back({std::to_string(count) + " records", full});
    cases.push_back({std::to_string(count) + " records, no last line end", full.substr(0, full.size() - 2)});
    cases.push_back({std::to_string(count) + " records, last line end a CR", full.substr(0, full.size() - 1)});
    cases.push_back({std::to_string(count) + " records and an end mark", full + "\x1A" + records(3)});
    cases.push_back({std::to_string(count) + " records and two fields", full + fields_of(digits_of(7)).substr(0, 101)});
  }
  for (std::size_t i = 0; i < cases.size(); ++i) {
    expect_same_results(cases[i], i % 8 == 0 ? random_chunks(static_cast<unsigned>(i), 300) : std::vector<std::size_t>{});
  }
}

TEST(LoadingPaths, AgreeNearTheRowLimit) {
  // 32,766 records plus the repeated row reach the limit of 32,767 rows at the end of the input,
  // while 32,767 records reach it with no repeat.
  const std::string full = records(32767);
  std::vector<Case> cases = {
      {"32,766 records", full.substr(0, 205 * 32766)},
      {"32,767 records", full},
      {"32,768 records", full + records(1)},
      {"32,766 records and two fields", full.substr(0, 205 * 32766 + 101)},
  };
  for (const char* what : {"percent first", "end mark inside", "field one short", "CR only", "leading space"}) {
    // The result is used without a check, so each name in the list must be spelled exactly as in
    // the table.
    const Damage& damage = *std::find_if(std::begin(damages), std::end(damages),
                                         [&](const Damage& d) { return std::string_view(d.what) == what; });
    for (int at : {201, 32764, 32765, 32766}) {
      std::string bytes = full;
      // Exactly one record is cut out, whatever the length of the damaged one put in, so the
      // records after it stay whole.
      bytes.replace(205 * static_cast<std::size_t>(at), 205, damage.record(at));
      cases.push_back({std::string(what) + " in record " + std::to_string(at), bytes});
    }
  }
  for (std::size_t i = 0; i < cases.size(); ++i) {
    expect_same_results(cases[i], i % 4 == 0 ? random_chunks(static_cast<unsigned>(i), 70000) : std::vector<std::size_t>{});
  }
}

// Fields long enough to fill the string storage or pass the length limits.
std::string long_record(std::vector<std::size_t> lengths, char digit = 'A') {
  std::string text;
  // Each field gets a comma, and the last comma is then turned into the CR: {1, 0, 0, 0} gives
  // A,,, and CR LF. The list must not be empty, or there would be no comma to turn.
  for (std::size_t length : lengths) text += std::string(length, digit) + ',';
  text.back() = '\r';
  return text + '\n';
}

TEST(LoadingPaths, AgreeWhenTheStringsNearTheirLimits) {
  // The sums decide the case: 32766 + 1 joins to 32,767, and four fields of 8192 to 32,768, one
  // more. Consecutive long records use different digits, so a record that keeps old strings shows
  // in the pixels and in the strings.
  const std::vector<Case> big = {
      {"one text of 32,767", long_record({32766, 1, 0, 0})},
      {"a field of 32,767", long_record({32767, 0, 0, 0})},
      {"a join of 32,768", long_record({8192, 8192, 8192, 8192})},
      {"texts of 16,384", long_record({4096, 4096, 4096, 4096}) + long_record({4096, 4096, 4096, 4096}, 'b') +
                              long_record({4096, 4096, 4096, 4096}, 'c')},
      {"texts of 21,845", long_record({5462, 5461, 5461, 5461}) + long_record({5462, 5461, 5461, 5461}, '7') +
                              long_record({5462, 5461, 5461, 5461}, 'e')},
      {"texts of 21,846", long_record({5462, 5462, 5461, 5461}) + long_record({5462, 5462, 5461, 5461}, '7')},
      {"texts of 16,000 then 200", long_record({16000, 0, 0, 0}) + records(3)},
  };
  for (int before : {0, 199, 200}) {
    for (const Case& c : big) {
      expect_same_results({c.what + " after " + std::to_string(before) + " records",
                           records(before) + c.bytes + records(5)});
    }
  }
}

// A 64 KiB read ends inside a record, at every byte of it in turn.
TEST(LoadingPaths, AgreeAcrossTheBufferEdge) {
  for (std::string_view end : {"\r\n", "\r", "\r\r\n"}) {
    const std::string body = records(330, end);
    // Records are 204 to 206 bytes long here, so 207 paddings cover the longest one. 330 records
    // of 204 bytes come to 67,320, enough to pass 65,536.
    for (std::size_t pad = 0; pad < 207; ++pad) {
      expect_same_results({"line end " + std::to_string(end.size()) + ", " + std::to_string(pad) + " spaces first",
                           std::string(pad, ' ') + body});
    }
  }
  const std::string body = records(330);
  for (char byte : {'\n', '\0', ' ', '\r', ',', '%', '\x1A'}) {
    // The first read holds bytes 0 to 65535, so this changes its last three bytes and the first
    // four of the next read.
    for (std::size_t at = 65536 - 3; at <= 65536 + 3; ++at) {
      std::string bytes = body;
      bytes[at] = byte;
      expect_same_results({"byte " + std::to_string(byte) + " at " + std::to_string(at), bytes});
    }
  }
}

// The short way on bytes in memory, with storage of its own.
struct ShortWay {
  explicit ShortWay(std::string_view bytes) : source(bytes) {
    if (!storage.obtain()) throw std::bad_alloc{};
    // The short way looks only at what is buffered.
    source.next();
    // Gives back the byte that next took: the buffer is now filled and nothing is consumed.
    source.unread();
  }
  // How many records it takes as `row`, at most `most`.
  std::int16_t take(std::int16_t row = 0, std::int16_t most = 1) {
    std::int16_t sample = 0;
    return path.take(screen, row, most, sample);
  }
  // The order of the members matters: strings, screen and path are built on members above them,
  // and are destroyed before them.
  StringStorage storage;
  StringStorage::Variable other{storage};
  LandscapeStrings strings{storage};
  MemoryByteSource source;
  StandardOutput output;
  MemoryDisplay display;
  Screen screen{display, output};
  PlainRecordPath path{source, strings, storage};
};

// It takes exactly what it can take safely, and leaves the source and the
// fields as the field reader would.
TEST(PlainRecordPath, TakesOnlyPlainRecordsWhollyInTheBuffer) {
  const std::string fields = fields_of(digits_of(3));
  // A record is taken only if its end is certain from the buffered bytes. A CR as the last one is
  // refused, since an LF could still follow, while a CR with a digit behind it is a complete line
  // end. The NUL case needs its length of 14, or the literal would end at the NUL.
  const struct {
    const char* what;
    std::string bytes;
    bool taken;
  } cases[] = {
      {"CR LF", fields + "1", true},
      {"comma ends the last field", "AB,CD,EF,01,23", true},
      {"CR then the next record", "AB,CD,EF,01\r23", true},
      {"four empty fields", ",,,,", true},
      {"lower case", "ab,cd,ef,0f\r\n", true},
      {"a field of 32,766 and one of 1", std::string(32766, 'F') + ",1,,\r\n", true},
      {"CR the last buffered byte", "AB,CD,EF,01\r", false},
      {"digits to the end", "AB,CD,EF,01", false},
      {"a field of 32,767", std::string(32767, 'F') + ",,,\r\n", false},
      {"leading space", " " + fields, false},
      {"LF in a field", "AB,C\nD,EF,01\r\n", false},
      {"NUL in a field", std::string("AB,C\0D,EF,01\r\n", 14), false},
      {"quote", "\"AB\",CD,EF,01\r\n", false},
      {"tab", "AB\t,CD,EF,01\r\n", false},
      {"sign", "+AB,CD,EF,01\r\n", false},
  };
  for (const auto& c : cases) {
    ShortWay way(c.bytes);
    ASSERT_EQ(way.take(), c.taken ? 1 : 0) << c.what;
    if (!c.taken) {
      // A refused record must stay whole in the source, because the field reader then starts from
      // its first byte.
      EXPECT_EQ(way.source.buffered(), c.bytes) << c.what;
      continue;
    }
    way.path.store_fields();
    MemoryByteSource reference(c.bytes);
    FieldReader reader(reference);
    const LandscapeStrings& s = way.strings;
    for (const StringStorage::Variable* field : {&s.field1, &s.field2, &s.field3, &s.field4}) {
      EXPECT_EQ(field->value(), reader.read_field()) << c.what;
    }
    // Equal lengths left over mean that both stopped at the same byte, line end included.
    EXPECT_EQ(way.source.buffered().size(), reference.buffered().size()) << c.what;
  }
}

TEST(PlainRecordPath, LeavesARecordToTheFieldReaderWhenTheStorageIsNearlyFull) {
  const std::string bytes = fields_of(digits_of(1));
  ShortWay way(bytes);
  // Leaves 399 characters of the capacity. The record has 200 digits in its fields and as many
  // again in the joined text, 400 in all.
  way.other.assign(std::string(StringStorage::capacity - 399, 'x'));
  EXPECT_EQ(way.take(), 0);
  EXPECT_EQ(way.source.buffered(), bytes);
}

// Off the screen it takes the plain records of the first one's layout that
// follow, and leaves the source and the fields as the field reader would
// after as many records.
TEST(PlainRecordPath, OffTheScreenTakesTheRunOfOneLayout) {
  auto times = [](std::size_t count, const std::string& record) {
    std::string bytes;
    for (std::size_t k = 0; k < count; ++k) bytes += record;
    return bytes;
  };
  // Fields of 2, 2, 2 and 16 digits. The layout is the place of the commas and the line end, not
  // just the length: ABC,D,EF is as long as AB,CD,EF but ends the run.
  const std::string crlf = "AB,CD,EF,0123456789abcdef\r\n";
  const std::string lone_cr = "AB,CD,EF,0123456789abcdef\r";
  // With lone CRs, the fourth record counts only when the next byte shows that its CR is a line
  // end by itself. An LF behind it makes another layout and the end of the buffer leaves it open,
  // so both stop at 3; a letter or a comma gives 4.
  const struct {
    const char* what;
    std::string bytes;
    std::int16_t most;
    std::int16_t taken;
  } cases[] = {
      {"up to a damaged record", times(5, crlf) + "AB,CD,EF,0123456789abcdeg\r\n" + crlf, 100, 5},
      {"up to one of another layout", times(5, crlf) + "ABC,D,EF,0123456789abcdef\r\n" + crlf, 100, 5},
      {"up to the last whole one", times(5, crlf) + crlf.substr(0, 20), 100, 5},
      {"no more than asked", times(8, crlf), 3, 3},
      {"one asked", times(8, crlf), 1, 1},
      {"each digit place", times(4, crlf) + "01,23,45,6789ABCDEFabcdef\r\n", 100, 5},
      {"lone CRs, the last then an LF", times(4, lone_cr) + "\n" + crlf, 100, 3},
      {"lone CRs, the last the last byte", times(4, lone_cr), 100, 3},
      {"lone CRs, then a record", times(4, lone_cr) + crlf, 100, 4},
      {"lone CRs, then a comma", times(4, lone_cr) + ",", 100, 4},
  };
  for (const auto& c : cases) {
    ShortWay way(c.bytes);
    // Starting at screen_height puts the first record off the screen, where one call may take more
    // than one.
    ASSERT_EQ(way.take(screen_height, c.most), c.taken) << c.what;
    way.path.store_fields();
    MemoryByteSource reference(c.bytes);
    FieldReader reader(reference);
    std::string fields[4];
    for (std::int16_t row = 0; row < c.taken; ++row) {
      // Each pass overwrites the one before, so the four strings end up holding the last record
      // taken.
      for (std::string& field : fields) field = reader.read_field();
    }
    const LandscapeStrings& s = way.strings;
    EXPECT_EQ(s.field1.value(), fields[0]) << c.what;
    EXPECT_EQ(s.field2.value(), fields[1]) << c.what;
    EXPECT_EQ(s.field3.value(), fields[2]) << c.what;
    EXPECT_EQ(s.field4.value(), fields[3]) << c.what;
    EXPECT_EQ(way.source.buffered().size(), reference.buffered().size()) << c.what;
  }
}

}  // namespace
}  // namespace keldoran
