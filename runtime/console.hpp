#pragma once

namespace keldoran {

// Where the console is: whether standard input and standard output are it,
// and whether it is the program's own window rather than a terminal.
struct ConsoleFlags {
  bool input = false;
  bool output = false;
  bool is_window = false;
};

// A terminal on a stream is the console there. Started by a launcher or a
// file manager, the process has no controlling terminal and its output is
// thrown away (the null device) or goes to the desktop's log (a socket):
// nobody would see the caption or the report there, so the window is the
// console for both streams. A file or a pipe is a redirection someone asked
// for, terminal or not.
ConsoleFlags find_console(int input_fd, int output_fd);

// Whether a descriptor is the console (a terminal) itself, not a file, a
// pipe or a device that merely looks like one.
bool is_console(int fd);

}  // namespace keldoran
