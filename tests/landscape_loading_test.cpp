/*
 * Loads small landscape texts and checks what reaches the screen. Apart from the last test, which
 * sets up the run time itself to install a watcher that throws, the tests hand bytes to
 * run_viewer_on and compare the counted rows, the samples read back from the pixels and the first
 * trapped error with values worked out from the same ramps. Input that runs out still gives one
 * more row, drawn from whatever the fields hold by then.
 */
#include <gtest/gtest.h>

#include "runtime/errors.hpp"
#include "runtime/run_end.hpp"
#include "tests/test_support.hpp"

namespace keldoran {
namespace {

using testing::record;
using testing::run_viewer_on;
using testing::same_samples;
using testing::ViewerRun;

// Samples that differ from record to record and sample to sample.
std::vector<int> ramp(int seed) {
  std::vector<int> samples;
  // The remainder keeps each sample within one byte: ramp(0) ends with 297 % 256 = 41, and ramp(1)
  // starts 37, 40, 43.
  for (int k = 0; k < 100; ++k) samples.push_back((seed * 37 + k * 3) % 256);
  return samples;
}

std::string records(int count) {
  std::string text;
  for (int r = 0; r < count; ++r) text += record(ramp(r));
  return text;
}

TEST(LoadLandscape, DrawsEachSampleAsAPairOfEqualPixels) {
  ViewerRun run = run_viewer_on(records(3));
  for (int r = 0; r < 3; ++r) EXPECT_EQ(run.row(r), ramp(r)) << r;
  // Sample k covers columns 100 + 2k and 101 + 2k, so 100 samples fill columns 100 to 299 and the
  // columns outside stay 0.
  for (int x = 100; x < 300; x += 2) EXPECT_EQ(run.pixel(x, 1), run.pixel(x + 1, 1)) << x;
  for (int x : {0, 99, 300, 319}) EXPECT_EQ(run.pixel(x, 0), 0);
  EXPECT_EQ(run.outcome.first_trapped_error, error::input_past_end);
}

struct EndingCase {
  const char* what;
  std::string bytes;
  int row_count;
};

TEST(LoadLandscape, FilesWithoutACompleteRecordGiveOneRowOfZeros) {
  const EndingCase cases[] = {
      {"empty", "", 1}, {"only spaces", "      ", 1}, {"end mark first", std::string{"\x1A"}.append(records(2)), 1},
  };
  for (const auto& c : cases) {
    ViewerRun run = run_viewer_on(c.bytes);
    EXPECT_EQ(run.row_count, c.row_count) << c.what;
    EXPECT_EQ(run.row(0), same_samples(0)) << c.what;
  }
}

TEST(LoadLandscape, CompleteRecordsEndWithARepeatedRow) {
  std::string full = records(3);
  // Three records count as four rows: the read for a fourth finds nothing, the fields keep the
  // last record, and it is drawn once more.
  const EndingCase cases[] = {
      {"after CR LF", full, 4},
      {"after the last digit", full.substr(0, full.size() - 2), 4},
      {"with an end mark", full + "\x1A" + records(2), 4},
  };
  for (const auto& c : cases) {
    ViewerRun run = run_viewer_on(c.bytes);
    EXPECT_EQ(run.row_count, c.row_count) << c.what;
    EXPECT_EQ(run.row(3), ramp(2)) << c.what;
    EXPECT_EQ(run.row(4), same_samples(0)) << c.what;
  }
}

TEST(LoadLandscape, PartialLastRecordKeepsTheRestOfThePreviousOne) {
  std::string last = record(ramp(9));
  // Only the first two fields of a fourth record.
  std::string text = records(3) + last.substr(0, 101) + "\r\n";
  ViewerRun run = run_viewer_on(text);
  EXPECT_EQ(run.row_count, 4);
  std::vector<int> expected = ramp(9), previous = ramp(2);
  // Two fields of 50 digits hold samples 0 to 49; the fields not reached still hold the previous
  // record's samples 50 to 99.
  std::copy(previous.begin() + 50, previous.end(), expected.begin() + 50);
  EXPECT_EQ(run.row(3), expected);
}

TEST(LoadLandscape, OneBlankLineAfterTheLastRecordShiftsItsFields) {
  ViewerRun run = run_viewer_on(records(2) + "\r\n");
  EXPECT_EQ(run.row_count, 3);
  std::vector<int> previous = ramp(1);
  // The blank line is read as an empty first field and then the input ends, so the old fields two
  // to four move up by 25 samples and the last 25 have no digits left.
  std::vector<int> expected(previous.begin() + 25, previous.end());
  expected.resize(100, 0);
  EXPECT_EQ(run.row(2), expected);
}

TEST(LoadLandscape, FourBlankLinesGiveAZeroRowRepeated) {
  ViewerRun run = run_viewer_on(records(2) + "\r\n\r\n\r\n\r\n");
  // The four blank lines give four empty fields, which is one complete record; the repeat at the
  // end makes 2 + 1 + 1 rows.
  EXPECT_EQ(run.row_count, 4);
  EXPECT_EQ(run.row(2), same_samples(0));
  EXPECT_EQ(run.row(3), same_samples(0));
}

TEST(LoadLandscape, RowsPastTheScreenAreReadAndCounted) {
  ViewerRun run = run_viewer_on(records(250));
  EXPECT_EQ(run.row_count, 251);
  EXPECT_EQ(run.row(199), ramp(199));
}

TEST(LoadLandscape, StopsAtTheRowLimit) {
  std::string text;
  for (int r = 0; r < 33000; ++r) text += "1,2,3,4\r\n";
  ViewerRun run = run_viewer_on(text);
  // 32767 is the largest 16-bit signed count. The limit is reached before the input runs out, so
  // no error is trapped.
  EXPECT_EQ(run.row_count, 32767);
  EXPECT_TRUE(run.outcome.stopped_at_row_limit());
  EXPECT_EQ(run.outcome.first_trapped_error, 0);
}

TEST(LoadLandscape, FailedDecodeRepeatsThePreviousSampleAndEndsAfterTheRow) {
  std::string bad = record(ramp(1));
  bad.replace(20, 2, "%1");  // sample 10
  ViewerRun run = run_viewer_on(record(ramp(0)) + bad + records(3));
  EXPECT_EQ(run.row_count, 2);
  std::vector<int> expected = ramp(1);
  // Sample 10 repeats 64 from sample 9 instead of showing 67, and the rest of the row is still
  // decoded. The three records behind it add no rows.
  expected[10] = expected[9];
  EXPECT_EQ(run.row(1), expected);
  EXPECT_EQ(run.outcome.first_trapped_error, error::type_mismatch);
}

TEST(LoadLandscape, PreviousSampleCarriesAcrossRows) {
  std::string bad = record(ramp(1));
  bad.replace(0, 2, "&0");
  ViewerRun run = run_viewer_on(record(ramp(0)) + bad);
  // Sample 0 has no neighbour before it in its own row, so the fallback is the last sample of the
  // row above, 41.
  EXPECT_EQ(run.sample(1, 0), ramp(0)[99]);
}

TEST(LoadLandscape, NegativeSamplesAreDrawnByTheirLowEightBits) {
  std::string text = record(ramp(0));
  text.replace(0, 2, "-A");
  // -A is -10, and its low eight bits are 256 - 10 = 246.
  EXPECT_EQ(run_viewer_on(text).sample(0, 0), 246);
}

TEST(LoadLandscape, SingleLfOnlyFieldShowsItsFirstCharacters) {
  std::string text;
  for (int line = 0; line < 300; ++line) text += "0123456789ABCDEF\n";
  ViewerRun run = run_viewer_on(text);
  EXPECT_EQ(run.row_count, 1);
  EXPECT_EQ(run.sample(0, 0), 0x01);
  // Sample 8 covers characters 16 and 17. It can be 0x01 only if the LF after the 16 digits left
  // no character in the field.
  EXPECT_EQ(run.sample(0, 8), 0x01);
}

TEST(LoadLandscape, FieldTooLongLeavesFieldOneEmpty) {
  std::string text;
  for (int line = 0; line < 3000; ++line) text += "0123456789ABCDEF\n";
  ViewerRun run = run_viewer_on(text);
  EXPECT_EQ(run.row_count, 1);
  EXPECT_EQ(run.row(0), same_samples(0));
  EXPECT_EQ(run.outcome.first_trapped_error, error::illegal_function_call);
}

TEST(LoadLandscape, FieldThatDoesNotFitTheStorageKeepsTheOldValues) {
  // 32766 + 1 characters join into a 32767-character record text; the next
  // long field cannot be made while all of that is held.
  std::string first = std::string(32766, 'A') + ",1,,\r\n";
  ViewerRun run = run_viewer_on(first + std::string(32766, 'B') + ",2,,\r\n");
  EXPECT_EQ(run.row_count, 2);
  EXPECT_EQ(run.row(0), same_samples(0xAA));
  EXPECT_EQ(run.row(1), same_samples(0xAA));
  EXPECT_EQ(run.outcome.first_trapped_error, error::out_of_string_space);
}

// Whatever ends loading, the trap is disarmed after it: an error passed on
// from inside the trapped stretch must not leave it armed for the end steps.
TEST(LoadLandscape, TheTrapIsDisarmedHoweverLoadingEnds) {
  class EndOnTrappedError final : public RunWatcher {
   public:
    void phase_done(Phase, const Screen&) override {}
    // Throwing from the watcher leaves the loader by an exception while it handles the trapped
    // error, a different way out than its return.
    void error_trapped(const RunTimeError&) override { throw TerminationRequest{}; }
  };
  testing::TempDir dir;
  for (bool ends_by_request : {false, true}) {
    RunTime run_time;
    ASSERT_TRUE(run_time.strings.obtain());
    run_time.landscape_location = {LandscapeLocation::Kind::path, dir.write("land.dat", records(2)).string()};
    testing::TestScreen t;
    EndOnTrappedError ending;
    Viewer viewer(run_time, t.screen, ends_by_request ? &ending : nullptr);
    if (ends_by_request) {
      EXPECT_THROW(load_landscape(viewer), TerminationRequest);
    } else {
      EXPECT_EQ(load_landscape(viewer), 3);
    }
    EXPECT_FALSE(run_time.errors.trap_armed) << ends_by_request;
  }
}

}  // namespace
}  // namespace keldoran
