/*
 * Tests count_hex_digits and count_fitting_records against answers worked out one byte at a time
 * by is_hex_digit and fits. The first two tests put each of the 256 byte values at each place of a
 * buffer, for each of the listed lengths. The last one joins copies of a record from plain_record
 * and checks where the count of whole records ends.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "viewer/hex_digit_runs.hpp"

namespace keldoran {
namespace {

bool is_hex_digit(unsigned char byte) {
  return (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'F') || (byte >= 'a' && byte <= 'f');
}

// Every byte value at every place, for lengths on both sides of each
// register width and of the tail that overlaps.
const std::size_t lengths[] = {16, 17, 31, 32, 33, 47, 48, 63, 64, 65, 205};

TEST(HexDigitRuns, CountStopsAtTheFirstByteThatIsNoDigit) {
  for (std::size_t length : lengths) {
    std::string bytes(length, '7');
    for (std::size_t at = 0; at < length; ++at) {
      for (int value = 0; value < 256; ++value) {
        bytes[at] = static_cast<char>(value);
        // A digit leaves the whole buffer digits; any other value ends the count at its own index.
        std::size_t expected = is_hex_digit(static_cast<unsigned char>(value)) ? length : at;
        ASSERT_EQ(count_hex_digits(bytes.data(), length), expected) << length << ' ' << at << ' ' << value;
      }
      // Leaves a digit behind, so that the bytes before the next place are all digits again and
      // the count can reach it.
      bytes[at] = 'c';
    }
  }
}

// A record of `length` bytes as plain records are: digits, two commas, a
// comma or CR, and a CR LF at the end.
struct Record {
  std::string bytes;
  std::vector<unsigned char> places;
};

Record plain_record(std::size_t length) {
  Record record{std::string(length, 'A'), std::vector<unsigned char>(length, record_place::hex_digit)};
  // Length 16, the shortest used, has commas at 4 and 5, CRs at 8 and 14 and the LF at 15; the
  // five places stay distinct.
  const std::pair<std::size_t, char> others[] = {
      {length / 4, ','}, {length / 3, ','}, {length / 2, '\r'}, {length - 2, '\r'}, {length - 1, '\n'}};
  for (auto [at, byte] : others) {
    record.bytes[at] = byte;
    record.places[at] = byte == ',' ? record_place::comma
                        : byte == '\r' ? record_place::carriage_return
                                       : record_place::line_feed;
  }
  return record;
}

// Says for a single byte what count_fitting_records must decide for a whole record: a digit place
// takes any hex digit, the others just their own byte.
bool fits(unsigned char byte, unsigned char place) {
  switch (place) {
    case record_place::hex_digit: return is_hex_digit(byte);
    case record_place::comma: return byte == ',';
    case record_place::carriage_return: return byte == '\r';
    default: return byte == '\n';
  }
}

TEST(HexDigitRuns, RecordFitsWithDigitsAtDigitPlacesAndTheSameByteElsewhere) {
  for (std::size_t length : lengths) {
    const Record record = plain_record(length);
    ASSERT_EQ(count_fitting_records(record.bytes.data(), length, record.places.data(), length, 1), 1u);
    for (std::size_t at = 0; at < length; ++at) {
      // A fresh copy for each place, so that no more than one byte ever differs from the fitting
      // record.
      std::string bytes = record.bytes;
      for (int value = 0; value < 256; ++value) {
        bytes[at] = static_cast<char>(value);
        std::size_t expected = fits(static_cast<unsigned char>(value), record.places[at]) ? 1 : 0;
        ASSERT_EQ(count_fitting_records(bytes.data(), length, record.places.data(), length, 1), expected)
            << length << ' ' << at << ' ' << value;
      }
    }
  }
}

// Records one after another: the count stops before the first that does
// not fit, at `most`, and at the last record wholly in the bytes.
TEST(HexDigitRuns, CountOfRecordsStopsAtADamagedOneAtMostAndAtTheEnd) {
  constexpr std::size_t records = 9;
  for (std::size_t length : lengths) {
    const Record record = plain_record(length);
    std::string run;
    for (std::size_t k = 0; k < records; ++k) run += record.bytes;
    const unsigned char* places = record.places.data();
    for (std::size_t damaged = 0; damaged < records; ++damaged) {
      for (std::size_t at : {std::size_t{0}, length / 2, length - 1}) {
        std::string bytes = run;
        // 'g' comes right after the last hex digit and is no separator either, so it fits at none
        // of the places tried.
        bytes[damaged * length + at] = 'g';
        EXPECT_EQ(count_fitting_records(bytes.data(), bytes.size(), places, length, records), damaged)
            << length << ' ' << damaged << ' ' << at;
      }
    }
    // With records + 3 the limit is 12 but only 9 records are there, so the count must end at 9.
    for (std::size_t most : {std::size_t{1}, std::size_t{4}, records, records + 3}) {
      EXPECT_EQ(count_fitting_records(run.data(), run.size(), places, length, most), std::min(most, records))
          << length << ' ' << most;
    }
    // Of 9 records of 16 bytes, cutting 1, 15 or 16 bytes leaves 8 whole ones, and cutting 17
    // leaves 7.
    for (std::size_t cut : {std::size_t{1}, length - 1, length, length + 1}) {
      EXPECT_EQ(count_fitting_records(run.data(), run.size() - cut, places, length, records),
                (run.size() - cut) / length)
          << length << ' ' << cut;
    }
  }
}

}  // namespace
}  // namespace keldoran
