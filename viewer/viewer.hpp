#pragma once

#include <cstdint>

#include "runtime/errors.hpp"
#include "runtime/run_time.hpp"
#include "runtime/string_storage.hpp"
#include "screen/screen.hpp"

namespace keldoran {

// The program-wide 16-bit state that passes from one phase to another, and
// the loading phase's state that lasts the whole run. Zero at start.
struct ViewerState {
  std::int16_t row_count = 0;
  std::int16_t end_of_data = 0;
  // The last decoded sample; a failed decode draws it again.
  std::int16_t sample = 0;
};

// The four fields of the current record and their join, held in the run
// time's string storage for the whole run.
struct LandscapeStrings {
  explicit LandscapeStrings(StringStorage& storage)
      : field1(storage), field2(storage), field3(storage), field4(storage), record_text(storage) {}
  StringStorage::Variable field1;
  StringStorage::Variable field2;
  StringStorage::Variable field3;
  StringStorage::Variable field4;
  StringStorage::Variable record_text;
};

enum class Phase { graphics_mode, palette_bands, landscape, despeckle, smoothing, caption };

// How a tool or a test watches a run; the program itself watches nothing.
class RunWatcher {
 public:
  virtual ~RunWatcher() = default;
  virtual void phase_done(Phase phase, const Screen& screen) = 0;
  // The loading loop's trap took an error; loading ends after this row.
  virtual void error_trapped(const RunTimeError& error) = 0;
};

// How the loader reads; the program keeps the defaults.
struct LoadingOptions {
  // Plain records straight from the buffer; off, every record goes through
  // the field reader, so tests can hold one way against the other.
  bool plain_record_path = true;
};

struct Viewer {
  Viewer(RunTime& run_time, Screen& screen, RunWatcher* watcher = nullptr)
      : run_time(run_time), screen(screen), watcher(watcher), strings(run_time.strings) {}

  RunTime& run_time;
  Screen& screen;
  RunWatcher* watcher;
  LoadingOptions loading;
  ViewerState state;
  LandscapeStrings strings;
};

// The seven phases in order; the last ends the program.
[[noreturn]] void run_viewer(Viewer& viewer);

void load_palette_bands(Screen& screen);
void set_palette_entry(Screen& screen, std::int16_t index, std::int16_t red, std::int16_t green,
                       std::int16_t blue);
std::int16_t load_landscape(Viewer& viewer);
void despeckle_pass(Screen& screen, std::int16_t last_row);
void smoothing_pass(Screen& screen, std::int16_t last_row);
void show_caption_and_wait(Screen& screen);

}  // namespace keldoran
