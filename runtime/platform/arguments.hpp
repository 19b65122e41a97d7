#pragma once

namespace keldoran {

// The command line's arguments as UTF-8, whatever the system hands main();
// the same array where it already is UTF-8. Valid until the program ends.
char** utf8_arguments(int argc, char** argv);

}  // namespace keldoran
