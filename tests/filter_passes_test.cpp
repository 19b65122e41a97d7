/*
 * Checks the rounding of the neighbour means and the two passes that use them, against values
 * worked out by hand. The tests draw a field of samples on a TestScreen, run one pass up to a
 * given last row and read the samples back. Both passes work in place from left to right, so an
 * expected value can depend on a neighbour already rewritten. The last tests run the whole viewer,
 * on generated records and on a kept landscape, to check the rows covered and the resulting
 * pictures.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "tests/golden_image.hpp"
#include "tests/test_support.hpp"
#include "viewer/neighbour_means.hpp"

namespace keldoran {
namespace {

using testing::TestScreen;
using Rows = std::vector<std::vector<int>>;

Rows field(int rows, int value) { return Rows(static_cast<std::size_t>(rows), std::vector<int>(samples_per_row, value)); }

// Every sample of the first `rows` rows, row by row.
Rows samples_of(const TestScreen& t, int rows) {
  Rows out(static_cast<std::size_t>(rows));
  for (int y = 0; y < rows; ++y) {
    for (int k = 0; k < samples_per_row; ++k) out[static_cast<std::size_t>(y)].push_back(t.sample(y, k));
  }
  return out;
}

TEST(FilterMeans, WorkedValuesTieToEven) {
  // Halves go to the even number: 6 / 4 = 1.5 and 10 / 4 = 2.5 both give 2. The smallest sums, -4
  // here and -8 below, are those of neighbours that all read -1.
  const std::pair<int, int> four[] = {{-4, -1}, {-3, -1}, {-2, 0}, {-1, 0}, {0, 0},     {1, 0},     {2, 0},   {3, 1},
                                      {6, 2},   {10, 2},  {14, 4}, {239, 60}, {398, 100}, {402, 100}, {1020, 255}};
  for (auto [sum, mean] : four) EXPECT_EQ(four_neighbour_mean(static_cast<std::int16_t>(sum)), mean) << sum;
  const std::pair<int, int> eight[] = {{-8, -1}, {-5, -1}, {-4, 0},  {-3, 0},    {3, 0},     {4, 0},    {5, 1},
                                       {12, 2},  {20, 2},  {500, 62}, {804, 100}, {812, 102}, {2040, 255}};
  for (auto [sum, mean] : eight) EXPECT_EQ(eight_neighbour_mean(static_cast<std::int16_t>(sum)), mean) << sum;
}

TEST(DespecklePass, SingleRowSeesItsLeftNeighboursNewValues) {
  TestScreen t;
  t.draw(field(1, 200));
  despeckle_pass(t.screen, 0);
  // The row above reads -1 and the row below 0. Sample 0 has 0 on its left: (0 + 200 - 1 + 0) / 4
  // = 49.75, so 50. Sample 1 gets (50 + 200 - 1 + 0) / 4 = 62.25, so 62, and from sample 3 on the
  // value settles at 66. Sample 99 has 0 on its right: (66 + 0 - 1 + 0) / 4 = 16.25, so 16.
  std::vector<int> expected(100, 66);
  expected[0] = 50;
  expected[1] = 62;
  expected[2] = 65;
  expected[99] = 16;
  EXPECT_EQ(samples_of(t, 1)[0], expected);
  EXPECT_TRUE(t.pairs_equal());
}

TEST(DespecklePass, ZerosStayZeroInASingleRow) {
  TestScreen t;
  // The sum for a sample is -1 here, and -1 / 4 rounds to 0.
  despeckle_pass(t.screen, 0);
  EXPECT_EQ(samples_of(t, 2), field(2, 0));
}

// expected[i] belongs to specks[i], so both lists need the same length.
struct SpeckCase {
  const char* what;
  std::vector<std::pair<int, int>> specks;  // sample index in row 1, value
  std::vector<int> expected;                // row 1 at those indexes afterwards
};

TEST(DespecklePass, SpecksInAFieldOfEighties) {
  // Of two zeros the second uses the first's new value: (80 + 0 + 80 + 80) / 4 = 60, then (60 + 80
  // + 80 + 80) / 4 = 75. Beyond either edge of the image a neighbour counts as 0, hence 60.
  const SpeckCase cases[] = {
      {"one high speck", {{40, 200}}, {80}},
      {"two adjacent zeros", {{10, 0}, {11, 0}}, {60, 75}},
      {"zero at the left edge", {{0, 0}}, {60}},
      {"zero at the right edge", {{99, 0}}, {60}},
  };
  for (const auto& c : cases) {
    TestScreen t;
    Rows rows = field(3, 80);
    for (auto [k, value] : c.specks) rows[1][static_cast<std::size_t>(k)] = value;
    t.draw(rows);
    despeckle_pass(t.screen, 2);
    for (std::size_t i = 0; i < c.specks.size(); ++i) EXPECT_EQ(t.sample(1, c.specks[i].first), c.expected[i]) << c.what;
    EXPECT_TRUE(t.pairs_equal()) << c.what;
  }
}

TEST(DespecklePass, ZeroInRowZeroCountsTheRowAboveAsMinusOne) {
  TestScreen t;
  Rows rows = field(2, 80);
  rows[0][50] = 0;
  t.draw(rows);
  despeckle_pass(t.screen, 1);
  EXPECT_EQ(t.sample(0, 50), 60);  // (80 + 80 - 1 + 80) / 4
}

TEST(DespecklePass, BandEdgesStayAndJustOutsideIsRewritten) {
  TestScreen t;
  Rows rows = field(3, 200);
  rows[1][10] = 52;
  rows[1][20] = 112;
  // 51 and 113 whose means equal them: l, r and u in the band, d below.
  for (auto [k, value, below] : {std::tuple{40, 51, 48}, std::tuple{60, 113, 116}}) {
    // (3 x 52 + 48) / 4 = 51 and (3 x 112 + 116) / 4 = 113, so the left pixel looks the same
    // whether or not it is rewritten. The neighbours 52 and 112 are in the band and keep their
    // values until they are read.
    int neighbour = value == 51 ? 52 : 112;
    rows[0][static_cast<std::size_t>(k)] = neighbour;
    rows[1][static_cast<std::size_t>(k - 1)] = neighbour;
    rows[1][static_cast<std::size_t>(k)] = value;
    rows[1][static_cast<std::size_t>(k + 1)] = neighbour;
    rows[2][static_cast<std::size_t>(k)] = below;
  }
  t.draw(rows);
  // Right pixels the pass never reads: they change only if the pair is rewritten.
  for (int k : {10, 20, 40, 60}) t.screen.write_pixel(static_cast<std::int16_t>(101 + 2 * k), 1, 7);
  despeckle_pass(t.screen, 0 + 1);
  EXPECT_EQ(t.screen.read_pixel(121, 1), 7);
  EXPECT_EQ(t.screen.read_pixel(141, 1), 7);
  EXPECT_EQ(t.screen.read_pixel(181, 1), 51);
  EXPECT_EQ(t.screen.read_pixel(221, 1), 113);
}

TEST(DespecklePass, RowsPastTheScreenChangeNothingMore) {
  TestScreen a, b;
  a.draw(field(200, 30));
  b.draw(field(200, 30));
  despeckle_pass(a.screen, 199);
  despeckle_pass(b.screen, 32766);
  EXPECT_EQ(a.screen.pixels(), b.screen.pixels());
  // Two untouched screens would also compare equal; 30 is outside the band, so it must have
  // changed.
  EXPECT_NE(a.sample(199, 5), 30);
}

TEST(DespecklePass, NegativeLastRowVisitsNothing) {
  TestScreen t;
  t.draw(field(2, 200));
  despeckle_pass(t.screen, -1);
  EXPECT_EQ(samples_of(t, 2), field(2, 200));
}

TEST(SmoothingPass, OutlierBecomesTheMeanAndNothingElseChanges) {
  // The eight neighbours have a mean of 60: a difference of 7 keeps the sample, 8 replaces it.
  const std::pair<int, int> cases[] = {{100, 60}, {67, 67}, {68, 60}, {53, 53}, {52, 60}};
  for (auto [value, expected] : cases) {
    TestScreen t;
    Rows rows = field(5, 60);
    rows[2][50] = value;
    t.draw(rows);
    smoothing_pass(t.screen, 2);
    rows[2][50] = expected;
    EXPECT_EQ(samples_of(t, 5), rows) << value;
  }
}

TEST(SmoothingPass, SecondOfTwoEightiesSeesTheFirstsNewValue) {
  TestScreen t;
  Rows rows = field(5, 60);
  rows[2][50] = rows[2][51] = 80;
  t.draw(rows);
  smoothing_pass(t.screen, 2);
  // (7 x 60 + 80) / 8 = 62.5 goes to the even 62, then (7 x 60 + 62) / 8 = 60.25 gives 60. With
  // the old 80 on its left the second would become 62 too.
  rows[2][50] = 62;
  rows[2][51] = 60;
  EXPECT_EQ(samples_of(t, 5), rows);
  EXPECT_TRUE(t.pairs_equal());
}

TEST(SmoothingPass, BorderSamplesAreNeverCentres) {
  TestScreen t;
  Rows rows = field(4, 60);
  rows[0][50] = rows[3][50] = rows[1][0] = rows[2][99] = 200;
  t.draw(rows);
  smoothing_pass(t.screen, 1);  // four rows: centre rows 1 and 2
  EXPECT_EQ(t.sample(0, 50), 200);
  EXPECT_EQ(t.sample(3, 50), 200);
  EXPECT_EQ(t.sample(1, 0), 200);
  EXPECT_EQ(t.sample(2, 99), 200);
}

TEST(SmoothingPass, LastRowDecidesTheCentreRows) {
  struct Case {
    std::int16_t last_row;
    std::vector<bool> changed;  // rows 0..3
  };
  // Centre rows run from 1 to last_row + 1, so -2 and -1 leave none.
  for (const auto& [last_row, changed] : {Case{-2, {false, false, false, false}}, Case{-1, {false, false, false, false}},
                                          Case{0, {false, true, false, false}}, Case{1, {false, true, true, false}}}) {
    TestScreen t;
    Rows rows = field(4, 60);
    for (auto& row : rows) row[50] = 100;
    t.draw(rows);
    smoothing_pass(t.screen, last_row);
    for (int y = 0; y < 4; ++y) EXPECT_EQ(t.sample(y, 50) != 100, changed[static_cast<std::size_t>(y)]) << last_row << " row " << y;
  }
}

TEST(SmoothingPass, RowBelowTheScreenReadsMinusOne) {
  TestScreen a, b, c;
  for (TestScreen* t : {&a, &b, &c}) t->draw(field(200, 60));
  smoothing_pass(a.screen, 197);    // row 199 is not a centre
  smoothing_pass(b.screen, 198);    // row 199 is, with three neighbours off the screen
  smoothing_pass(c.screen, 32764);
  EXPECT_EQ(a.sample(199, 1), 60);
  // Sample 1 is the first centre of its row, so its left neighbour is still 60; sample 2 already
  // sees the 37.
  EXPECT_EQ(b.sample(199, 1), 37);  // (5 x 60 - 3) / 8
  EXPECT_EQ(b.screen.pixels(), c.screen.pixels());
}

}  // namespace
}  // namespace keldoran

namespace keldoran {
namespace {

// Whole runs: how many rows each pass walks follows from row_count alone.
// Every row holds one sample that smoothing replaces wherever it is a
// centre; row 199's lower neighbours are off the screen, so it changes too.
TEST(FilterPassesInTheSequence, RowCountDecidesWhatEachPassWalks) {
  struct Case {
    int records;  // complete records; row_count is one more
    int first_smoothed_row;
    int last_smoothed_row;  // below the first when smoothing walks no row
  };
  // Smoothing ends at row_count - 2, cut to the screen: two records give 3 - 2 = 1, and 205 give
  // 204, so 199.
  for (auto [records, first, last] : {Case{0, 1, 0}, Case{1, 1, 0}, Case{2, 1, 1}, Case{205, 1, 199}}) {
    std::string text;
    for (int r = 0; r < records; ++r) {
      // 60 and 100 both lie in the band from 52 to 112 that despeckling keeps.
      std::vector<int> samples(samples_per_row, 60);
      samples[50] = 100;
      text += testing::record(samples);
    }
    testing::ViewerRun despeckled = testing::run_viewer_on(text, Phase::despeckle);
    // Both runs take the same text, so a row that differs between them was changed by smoothing.
    testing::ViewerRun smoothed = testing::run_viewer_on(text, Phase::smoothing);
    EXPECT_EQ(smoothed.row_count, records + 1);
    for (int y = 0; y < screen_height; ++y) {
      EXPECT_EQ(smoothed.row(y) != despeckled.row(y), y >= first && y <= last) << records << " row " << y;
    }
    EXPECT_EQ(smoothed.pixel(0, 199), 0) << records;
  }
}

}  // namespace
}  // namespace keldoran

namespace keldoran {
namespace {

// The golden landscape after each pass, against the pictures kept for it.
TEST(GoldenImages, EachPassGivesItsKeptPicture) {
  const std::filesystem::path data = KELDORAN_TEST_DATA;
  const std::pair<Phase, const char*> kept[] = {{Phase::despeckle, "golden-out-of-band-fill"},
                                                {Phase::smoothing, "golden-smoothing"}};
  // The smoothing picture builds on the despeckled one: a change in despeckling can fail both, a
  // change in smoothing alone only the second.
  for (auto [phase, name] : kept) {
    testing::ViewerRun run = testing::run_viewer_at(
        LandscapeLocation{LandscapeLocation::Kind::path, (data / "golden.dat").string()}, phase);
    EXPECT_TRUE(testing::matches_golden(name, Frame{run.pixels, run.palette}));
  }
}

}  // namespace
}  // namespace keldoran
