#pragma once

namespace keldoran {

// Which of standard input, output and error were closed when the program
// started.
struct ClosedAtStart {
  bool input = false;
  bool output = false;
  bool error = false;
};

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so that
// no file or connection opened later can take its number and receive what
// is meant for a standard stream. Says which were closed; run first, before
// anything is opened, since a later call finds them open.
ClosedAtStart keep_standard_descriptors_open();

}  // namespace keldoran
