/*
 * Hands back the argv it is given, taken as UTF-8 already.
 */
#include "runtime/platform/arguments.hpp"

namespace keldoran {

char** utf8_arguments(int, char** argv) { return argv; }

}  // namespace keldoran
