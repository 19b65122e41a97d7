/*
 * Turns a pending request to end, found by polling, into a failure.
 */
#include "programs/encode/end_request.hpp"

#include "cli/tool_main.hpp"
#include "runtime/run_end.hpp"

namespace keldoran {

void end_if_asked() {
  if (poll_run_end() == RunEnd::end) fail("ended on request; no unfinished output was kept");
}

}  // namespace keldoran
