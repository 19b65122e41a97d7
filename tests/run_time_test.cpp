/*
 * Runs small program bodies through start_program and checks the bytes that reach standard output,
 * the state the display is left in and the outcome that is returned. The shared helper points the
 * run's standard output at a captured file and returns its contents, so the report checks compare
 * plain strings. The error trap is tested apart from that, by calling run_trapped_step directly on
 * an ErrorState set up by hand. Raised errors travel as C++ exceptions in both groups, and what
 * differs is who catches them.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <regex>

#include "runtime/errors.hpp"
#include "runtime/code_address.hpp"
#include "runtime/report.hpp"
#include "runtime/run_end.hpp"
#include "runtime/run_time.hpp"
#include "tests/test_support.hpp"

namespace keldoran {
namespace {

using testing::CapturedFile;
using testing::TestScreen;

// Runs `body` as the program, standard output going to a file, on the
// test's screen when one is given.
std::string program_output(const std::function<void(RunTime&)>& body, TestScreen* screen = nullptr,
                           std::optional<ConsoleFlags> console = std::nullopt) {
  // Declared before run_time, so it is destroyed after it and the descriptor outlasts the run that
  // writes to it.
  CapturedFile captured;
  RunTime run_time;
  run_time.standard_output.fd = captured.fd();
  StartOptions options;
  if (screen != nullptr) {
    options.display = &screen->display;
    options.echo = &screen->screen;
  }
  options.console = console;
  options.signals = std::nullopt;
  // The exit status is expected to be 0 even when the body raises an error. The check is not
  // fatal, so the output is still returned for the caller to compare.
  EXPECT_EQ(start_program(run_time, options, [&] { body(run_time); }).exit_status, 0);
  return captured.contents();
}

// Used with regex_match, which must cover the whole remainder, so text after the closing line
// break fails the test too.
const std::regex place{" in line 0 of module KELDORAN at address [0-9A-F]{4}:[0-9A-F]{4}\r\n"};

TEST(ErrorReport, OrdinaryErrorIsOneLineWithItsPlace) {
  std::string output = program_output([](RunTime&) { raise_error(error::file_not_found); });
  ASSERT_TRUE(output.starts_with("\r\nFile not found")) << output;
  // The leading line break takes 2 characters and "File not found" 14, so the place starts at
  // offset 16.
  EXPECT_TRUE(std::regex_match(output.substr(16), place)) << output;
}

TEST(ErrorReport, NumbersWithoutATextAreUnprintable) {
  for (std::uint8_t number : {1, 255, 200}) {
    std::string output = program_output([&](RunTime&) { raise_error(number); });
    ASSERT_TRUE(output.starts_with("\r\nUnprintable error")) << output;
    // Here the text before the place is 2 + 17 = 19 characters long.
    EXPECT_TRUE(std::regex_match(output.substr(19), place)) << output;
  }
}

TEST(ErrorReport, StartupErrorHasNoPlace) {
  EXPECT_EQ(program_output([](RunTime&) { throw StartupError{"Out of memory"}; }), "\r\nOut of memory\r\n");
}

TEST(ErrorReport, MemoryRefusedDuringTheRunIsOutOfMemory) {
  // std::bad_alloc carries no code address, so the report has the usual form of a run-time error
  // but with address zero.
  EXPECT_EQ(program_output([](RunTime&) { throw std::bad_alloc{}; }),
            "\r\nOut of memory in line 0 of module KELDORAN at address 0000:0000\r\n");
}

// Two raises from one place in the code name the same address; another
// place names another.
[[gnu::noinline]] std::uint32_t address_of_raise(std::uint8_t number) {
  // The function must not be inlined: a copy in each caller would give the one raise several
  // addresses, and the comparison of two calls could fail.
  try {
    raise_error(number);
  } catch (const RunTimeError& error) {
    return error.code_address;
  }
  return 0;
}

TEST(ErrorReport, CodeAddressNamesThePlaceOfTheRaise) {
  // Different error numbers, same raise: the address must depend on the place alone.
  EXPECT_EQ(address_of_raise(5), address_of_raise(53));
  std::uint32_t elsewhere = 0;
  try {
    raise_error(5);
  } catch (const RunTimeError& error) {
    elsewhere = error.code_address;
  }
  // Also fails if raise_error ever returned normally, since both sides would then be 0.
  EXPECT_NE(elsewhere, address_of_raise(5));
}

TEST(ErrorReport, CodeAddressIsFourHexDigitsColonFour) {
  // The high 16 bits come before the colon and the low 16 after it, each padded with zeros to four
  // digits.
  EXPECT_EQ(format_code_address(0x0012ABCDu), "0012:ABCD");
  EXPECT_EQ(format_code_address(0u), "0000:0000");
}

TEST(StartProgram, EchoesANonBlankNo87EntryFirst) {
  // Leading blanks are dropped and trailing ones kept: "   abc" gives "abc", while "x y " keeps
  // its last space. An empty or all-blank value writes nothing, not even a line break.
  const std::pair<const char*, std::string> cases[] = {
      {"   abc", "abc\r\n"}, {"", ""}, {"   ", ""}, {"x y ", "x y \r\n"}};
  for (const auto& [value, expected] : cases) {
    setenv("NO87", value, 1);
    EXPECT_EQ(program_output([](RunTime&) {}), expected) << '"' << value << '"';
  }
  // The environment belongs to the whole process, so a value left set would put an echo in front
  // of the output of later tests.
  unsetenv("NO87");
}

TEST(StartProgram, ProgramEndWritesNothingAndReturnsTheDisplay) {
  TestScreen t;
  std::string output = program_output([](RunTime& run_time) { end_program(run_time); }, &t);
  EXPECT_EQ(output, "");
  // TestScreen switches to graphics mode when it is built, so a false here means that the run
  // switched it back.
  EXPECT_FALSE(t.display.in_graphics_mode());
}

TEST(StartProgram, ReportedErrorIsAlsoShownOnTheDisplayInUse) {
  TestScreen t;
  std::string output = program_output([](RunTime&) { raise_error(error::file_not_found); }, &t);
  EXPECT_TRUE(output.starts_with("\r\nFile not found"));
  // Fatal on failure, because the loop below dereferences the optional.
  ASSERT_TRUE(t.display.shown_pixels().has_value());
  // The report's text row (row 2, after the leading line break) is drawn.
  bool drawn = false;
  // The 14 characters of the message are 8 pixels wide each, so columns 0 to 111 are searched. One
  // pixel that is not 0 is enough.
  for (int x = 0; x < 8 * 14 && !drawn; ++x) {
    for (int y = 8; y < 16; ++y) drawn = drawn || (*t.display.shown_pixels())[y * screen_width + x] != 0;
  }
  EXPECT_TRUE(drawn);
  EXPECT_FALSE(t.display.in_graphics_mode());
}

TEST(StartProgram, KeyPromptOnlyWhenInputAndOutputAreBothTheConsole) {
  const std::string report = "\r\nFile not found in line 0 of module KELDORAN at address ";
  // Standard output is a captured file in all three cases, so the console flags are passed in
  // rather than found out from the descriptor.
  const std::pair<ConsoleFlags, bool> cases[] = {
      {{.input = true, .output = true}, true},
      {{.input = false, .output = true}, false},
      {{.input = true, .output = false}, false},
  };
  for (auto [console, prompted] : cases) {
    // A new screen for each case, since the run before has left graphics mode.
    TestScreen t;
    std::string output = program_output([](RunTime&) { raise_error(error::file_not_found); }, &t, console);
    EXPECT_TRUE(output.starts_with(report)) << output;
    EXPECT_EQ(output.ends_with("\r\n\r\nHit any key to return to system\r\n"), prompted) << output;
    EXPECT_FALSE(t.display.in_graphics_mode());
  }
}

TEST(StartProgram, TellsHowTheRunEnded) {
  using Ending = RunOutcome::Ending;
  // One body and the outcome it must give. The error number is compared only for a reported error
  // and the refusal only for a refused start; in the other rows they are fillers.
  struct Case {
    std::function<void(RunTime&)> body;
    Ending ending;
    std::uint8_t error_number;
    std::string_view refusal;
  };
  const Case cases[] = {
      {[](RunTime& run_time) { end_program(run_time); }, Ending::finished, 0, ""},
      {[](RunTime&) {}, Ending::finished, 0, ""},
      {[](RunTime&) { raise_error(error::file_not_found); }, Ending::error_reported, error::file_not_found, ""},
      {[](RunTime&) { throw std::bad_alloc{}; }, Ending::error_reported, error::out_of_memory, ""},
      {[](RunTime&) { throw StartupError{"Out of memory"}; }, Ending::start_refused, 0, "Out of memory"},
      {[](RunTime&) { throw TerminationRequest{}; }, Ending::end_requested, 0, ""},
  };
  for (const Case& c : cases) {
    CapturedFile captured;
    RunTime run_time;
    run_time.standard_output.fd = captured.fd();
    StartOptions options;
    options.signals = std::nullopt;
    RunOutcome outcome = start_program(run_time, options, [&] { c.body(run_time); });
    EXPECT_EQ(outcome.ending, c.ending);
    // The exit status is 0 for all the endings, so a caller has to look at `ending` to tell them
    // apart.
    EXPECT_EQ(outcome.exit_status, 0);
    if (c.ending == Ending::error_reported) {
      EXPECT_EQ(outcome.error.number, c.error_number);
    }
    if (c.ending == Ending::start_refused) {
      EXPECT_EQ(outcome.refusal.text, c.refusal);
    }
  }
}

TEST(StartProgram, EndStepsCloseTheLandscapeFile) {
  testing::TempDir dir;
  // The directory is declared first, so the file stays on disk until the run and run_time are
  // gone.
  LandscapeLocation location{LandscapeLocation::Kind::path, dir.write("x.dat", "").string()};
  CapturedFile captured;
  RunTime run_time;
  run_time.standard_output.fd = captured.fd();
  StartOptions options;
  options.signals = std::nullopt;
  start_program(run_time, options, [&] {
    run_time.landscape_file.open(location);
    // Leaves the body by an exception with the file still open, so closing it falls to the steps
    // start_program takes at the end.
    raise_error(error::overflow);
  });
  EXPECT_FALSE(run_time.landscape_file.is_open());
}

// The trap's state before the step, and whether the handler should get the error: taken means
// armed with no handler running yet.
struct TrapCase {
  bool armed;
  bool handler_running;
  bool taken;
};

TEST(ErrorTrap, TakesOrdinaryErrorsOnlyWhenArmedAndNotAlreadyHandling) {
  for (auto [armed, running, taken] : {TrapCase{true, false, true}, TrapCase{false, false, false},
                                       TrapCase{true, true, false}}) {
    ErrorState errors{std::nullopt, armed, running};
    int handled = 0;
    bool handler_flag_seen = false;
    bool passed_on = false;
    try {
      // The handler runs inside this call. When the trap does not take the error, the same
      // exception comes out of it and reaches the catch below.
      run_trapped_step(errors, [] { raise_error(error::input_past_end); },
                       [&](const RunTimeError& error) {
                         EXPECT_EQ(error.number, error::input_past_end);
                         handler_flag_seen = errors.handler_running;
                         ++handled;
                       });
    } catch (const RunTimeError&) {
      passed_on = true;
    }
    EXPECT_EQ(handled == 1, taken);
    // With a handler already running the flag is set from the start, but the lambda that would
    // record it is not called, so false is expected there too.
    EXPECT_EQ(handler_flag_seen, taken);
    EXPECT_EQ(passed_on, !taken);
    // Resuming clears the error and the handler flag; a passed-on error is
    // the report's to record.
    EXPECT_FALSE(errors.current.has_value());
    // A trapped error puts the flag back to false. In the third case it must stay true, because
    // the handler that was already running has not finished.
    EXPECT_EQ(errors.handler_running, running);
  }
}

TEST(ErrorTrap, StartupErrorsAndTerminationAreNeverTrapped) {
  // Armed and with no handler running, the state in which an ordinary error would be trapped, so
  // only the type of the exception can make the difference.
  ErrorState errors{std::nullopt, true, false};
  auto never = [](const RunTimeError&) { ADD_FAILURE() << "trapped"; };
  EXPECT_THROW(run_trapped_step(errors, [] { throw StartupError{"Out of memory"}; }, never), StartupError);
  EXPECT_THROW(run_trapped_step(errors, [] { throw TerminationRequest{}; }, never), TerminationRequest);
}

}  // namespace
}  // namespace keldoran
