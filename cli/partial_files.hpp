#pragma once

#include <string>
#include <string_view>

namespace keldoran {

// Files being written under a name of their own, before their rename over
// the target. Each is held under an exclusive lock by the process writing
// it, so the lock goes with that process however it ends: a file with the
// mark whose lock can be taken has been abandoned.

inline constexpr std::string_view partial_file_mark = ".keldoran-partial";

// A new, empty file beside `base` in `folder`, open for writing and locked,
// named ".BASE.XXXXXXXX.keldoran-partial"; -1 with errno set when it cannot be
// made. `name` receives its name within the folder.
int make_partial_file(int folder, const std::string& base, std::string& name);

// Names `fd`, a file opened with O_TMPFILE in `folder`, as a locked partial
// file; false with errno set when the link fails.
bool name_unnamed_file(int fd, int folder, const std::string& base, std::string& name);

// Removes the abandoned partial files of ours in `folder`. A partial file
// another process still writes keeps its lock and stays.
void remove_abandoned_partial_files(int folder);

}  // namespace keldoran
