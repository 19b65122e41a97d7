#include "runtime/int16.hpp"
#include "runtime/run_end.hpp"
#include "viewer/byte_source.hpp"
#include "viewer/field_reader.hpp"
#include "viewer/pair_decoder.hpp"
#include "viewer/plain_records.hpp"
#include "viewer/row_plotter.hpp"
#include "viewer/viewer.hpp"

namespace keldoran {

namespace {

// The row counter is 16-bit: loading stops once it reaches the largest
// value, as if the data had ended, so it never wraps.
constexpr std::int16_t row_limit = 32767;

}  // namespace

std::int16_t load_landscape(Viewer& viewer) {
  RunTime& run_time = viewer.run_time;
  ViewerState& state = viewer.state;
  LandscapeStrings& strings = viewer.strings;
  Screen& screen = viewer.screen;

  // Before the open or the reader waits, for a writer or for bytes, the
  // screen so far is shown, and a request to end is heard even while
  // nothing comes.
  auto before_waiting = [&] {
    screen.present();
    stop_if_asked_to_end();
  };
  // Opened before the trap is armed: a file that cannot be opened is reported.
  stop_if_asked_to_end();
  run_time.landscape_file.open(run_time.landscape_location, before_waiting);
  FileByteSource source(run_time.landscape_file, before_waiting);
  FieldReader reader(source);

  std::int16_t row_counter = 0;
  state.end_of_data = 0;
  const ArmedTrap trap(run_time.errors);

  // The handler ends loading after the current row, which is still drawn.
  auto end_loading = [&](const RunTimeError& error) {
    state.end_of_data = -1;
    if (viewer.watcher != nullptr) viewer.watcher->error_trapped(error);
  };

  PlainRecordPath plain_records(source, strings, run_time.strings);
  const bool plain_record_path = viewer.loading.plain_record_path;
  try {
    for (;;) {
      // A plain record takes the short way, off the screen with any plain
      // records after it; any other goes through the field reader, once the
      // short way's last fields are stored.
      std::int16_t rows = 0;
      if (plain_record_path) {
        rows = plain_records.take(screen, row_counter, static_cast<std::int16_t>(row_limit - row_counter), state.sample);
      }
      if (rows == 0) {
        rows = 1;
        plain_records.store_fields();
        run_trapped_step(
            run_time.errors,
            [&] {
              strings.field1.assign(reader.read_field());
              strings.field2.assign(reader.read_field());
              strings.field3.assign(reader.read_field());
              strings.field4.assign(reader.read_field());
            },
            end_loading);
        run_trapped_step(
            run_time.errors,
            [&] {
              strings.record_text.assign_joined({&strings.field1, &strings.field2, &strings.field3, &strings.field4});
            },
            end_loading);
        // Held in a local for the row: the screen's byte stores would
        // otherwise make the compiler reload it after every pixel.
        std::string_view text = strings.record_text.value();
        state.sample = plot_row(screen, row_counter, state.sample, [&](std::int16_t position, std::int16_t sample) {
          // round_to_int of the decoded real: the value itself, which is integral.
          run_trapped_step(run_time.errors, [&] { sample = pair_value(text, position); }, end_loading);
          return sample;
        });
      }
      row_counter = add16(row_counter, rows);
      // One look per row or run of rows: the window keeps up with a long
      // load, and a request to end is heard between rows, never inside one.
      screen.show_if_due();
      stop_if_asked_to_end();
      if (state.end_of_data != 0) break;
      if (row_counter == row_limit) break;
    }
  } catch (...) {
    plain_records.store_fields();
    throw;
  }
  plain_records.store_fields();
  return row_counter;
}

}  // namespace keldoran
