#include <gtest/gtest.h>
#include <stdlib.h>

#include <regex>

#include "runtime/errors.hpp"
#include "runtime/code_address.hpp"
#include "runtime/report.hpp"
#include "runtime/run_time.hpp"
#include "tests/test_support.hpp"

namespace keldoran {
namespace {

using testing::CapturedFile;
using testing::TestScreen;

// Runs `body` as the program, standard output going to a file.
std::string program_output(const std::function<void(RunTime&)>& body, UsedDisplay* display = nullptr) {
  CapturedFile captured;
  RunTime run_time;
  run_time.standard_output.fd = captured.fd();
  EXPECT_EQ(start_program(run_time, display, [&] { body(run_time); }), 0);
  return captured.contents();
}

const std::regex place{" in line 0 of module KELDORAN at address [0-9A-F]{4}:[0-9A-F]{4}\r\n"};

TEST(ErrorReport, OrdinaryErrorIsOneLineWithItsPlace) {
  std::string output = program_output([](RunTime&) { raise_error(error::file_not_found); });
  ASSERT_TRUE(output.starts_with("\r\nFile not found")) << output;
  EXPECT_TRUE(std::regex_match(output.substr(16), place)) << output;
}

TEST(ErrorReport, NumbersWithoutATextAreUnprintable) {
  for (std::uint8_t number : {1, 255, 200}) {
    std::string output = program_output([&](RunTime&) { raise_error(number); });
    ASSERT_TRUE(output.starts_with("\r\nUnprintable error")) << output;
    EXPECT_TRUE(std::regex_match(output.substr(19), place)) << output;
  }
}

TEST(ErrorReport, StartupErrorHasNoPlace) {
  EXPECT_EQ(program_output([](RunTime&) { throw StartupError{"Out of memory"}; }), "\r\nOut of memory\r\n");
}

TEST(ErrorReport, MemoryRefusedDuringTheRunIsOutOfMemory) {
  EXPECT_EQ(program_output([](RunTime&) { throw std::bad_alloc{}; }),
            "\r\nOut of memory in line 0 of module KELDORAN at address 0000:0000\r\n");
}

TEST(ErrorReport, EveryNamedErrorHasItsText) {
  const std::pair<std::uint8_t, std::string_view> texts[] = {
      {5, "Illegal function call"}, {6, "Overflow"},           {7, "Out of memory"},
      {13, "Type mismatch"},        {14, "Out of string space"}, {53, "File not found"},
      {57, "Device I/O error"},     {62, "Input past end of file"}, {68, "Device unavailable"},
      {70, "Permission denied"},    {71, "Disk not ready"},     {72, "Disk-media error"},
      {75, "Path/File access error"}, {76, "Path not found"},
  };
  for (auto [number, text] : texts) EXPECT_EQ(error_text(number), text) << int{number};
}

// Two raises from one place in the code name the same address; another
// place names another.
[[gnu::noinline]] std::uint32_t address_of_raise(std::uint8_t number) {
  try {
    raise_error(number);
  } catch (const RunTimeError& error) {
    return error.code_address;
  }
  return 0;
}

TEST(ErrorReport, CodeAddressNamesThePlaceOfTheRaise) {
  EXPECT_EQ(address_of_raise(5), address_of_raise(53));
  std::uint32_t elsewhere = 0;
  try {
    raise_error(5);
  } catch (const RunTimeError& error) {
    elsewhere = error.code_address;
  }
  EXPECT_NE(elsewhere, address_of_raise(5));
}

TEST(ErrorReport, CodeAddressIsFourHexDigitsColonFour) {
  EXPECT_EQ(format_code_address(0x0012ABCDu), "0012:ABCD");
  EXPECT_EQ(format_code_address(0u), "0000:0000");
}

TEST(StartProgram, EchoesANonBlankNo87EntryFirst) {
  const std::pair<const char*, std::string> cases[] = {
      {"   abc", "abc\r\n"}, {"", ""}, {"   ", ""}, {"x y ", "x y \r\n"}};
  for (const auto& [value, expected] : cases) {
    setenv("NO87", value, 1);
    EXPECT_EQ(program_output([](RunTime&) {}), expected) << '"' << value << '"';
  }
  unsetenv("NO87");
}

TEST(StartProgram, ProgramEndWritesNothingAndReturnsTheDisplay) {
  TestScreen t;
  std::string output = program_output([](RunTime& run_time) { end_program(run_time); }, &t.screen);
  EXPECT_EQ(output, "");
  EXPECT_FALSE(t.display.in_graphics_mode());
}

TEST(StartProgram, ReportedErrorIsAlsoShownOnTheDisplayInUse) {
  TestScreen t;
  std::string output = program_output([](RunTime&) { raise_error(error::file_not_found); }, &t.screen);
  EXPECT_TRUE(output.starts_with("\r\nFile not found"));
  ASSERT_TRUE(t.display.shown_pixels().has_value());
  // The report's text row (row 2, after the leading line break) is drawn.
  bool drawn = false;
  for (int x = 0; x < 8 * 14 && !drawn; ++x) {
    for (int y = 8; y < 16; ++y) drawn = drawn || (*t.display.shown_pixels())[y * screen_width + x] != 0;
  }
  EXPECT_TRUE(drawn);
  EXPECT_FALSE(t.display.in_graphics_mode());
}

TEST(StartProgram, EndStepsCloseTheLandscapeFile) {
  testing::TempDir dir;
  LandscapeLocation location{LandscapeLocation::Kind::path, dir.write("x.dat", "").string()};
  CapturedFile captured;
  RunTime run_time;
  run_time.standard_output.fd = captured.fd();
  start_program(run_time, nullptr, [&] {
    run_time.landscape_file.open(location);
    raise_error(error::overflow);
  });
  EXPECT_FALSE(run_time.landscape_file.is_open());
}

struct TrapCase {
  bool armed;
  bool handler_running;
  bool taken;
};

TEST(ErrorTrap, TakesOrdinaryErrorsOnlyWhenArmedAndNotAlreadyHandling) {
  for (auto [armed, running, taken] : {TrapCase{true, false, true}, TrapCase{false, false, false},
                                       TrapCase{true, true, false}}) {
    RunTime run_time;
    run_time.trap = ErrorTrap{armed, running};
    int handled = 0;
    bool passed_on = false;
    try {
      run_trapped_step(run_time, [] { raise_error(error::input_past_end); },
                       [&](const RunTimeError& error) {
                         EXPECT_EQ(error.number, error::input_past_end);
                         EXPECT_TRUE(run_time.trap.handler_running);
                         ++handled;
                       });
    } catch (const RunTimeError&) {
      passed_on = true;
    }
    EXPECT_EQ(handled == 1, taken);
    EXPECT_EQ(passed_on, !taken);
    if (taken) {
      // Resuming clears the error and the handler flag.
      EXPECT_FALSE(run_time.current_error.has_value());
      EXPECT_FALSE(run_time.trap.handler_running);
    }
  }
}

TEST(ErrorTrap, StartupErrorsAndTerminationAreNeverTrapped) {
  RunTime run_time;
  run_time.trap.armed = true;
  auto never = [](const RunTimeError&) { ADD_FAILURE() << "trapped"; };
  EXPECT_THROW(run_trapped_step(run_time, [] { throw StartupError{"Out of memory"}; }, never), StartupError);
  EXPECT_THROW(run_trapped_step(run_time, [] { throw TerminationRequest{}; }, never), TerminationRequest);
}

}  // namespace
}  // namespace keldoran
