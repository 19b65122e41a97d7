// Runs two commands by turns and prints the median wall time of each, in
// milliseconds: `A B ratio`. Each run has standard input and standard
// output on /dev/null, so neither side pays for a pipe; which command goes
// first alternates from run to run. With --cpu, the medians are of the
// processor time each run took, user and system, which a busy machine
// stretches less than the wall time.
// usage: interleaved-runs [--cpu] RUNS COMMAND_A [ARGS...] -- COMMAND_B [ARGS...]

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

extern char** environ;

namespace {

// Wall time, or with `processor_time` the user and system time the run took.
double run_ms(char** argv, bool processor_time) {
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t child = 0;
  if (posix_spawnp(&child, argv[0], &files, nullptr, argv, environ) != 0) {
    std::fprintf(stderr, "interleaved-runs: cannot run %s\n", argv[0]);
    std::exit(1);
  }
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  const auto end = std::chrono::steady_clock::now();
  posix_spawn_file_actions_destroy(&files);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "interleaved-runs: %s failed\n", argv[0]);
    std::exit(1);
  }
  if (processor_time) {
    auto ms = [](const timeval& t) { return 1e3 * static_cast<double>(t.tv_sec) + 1e-3 * static_cast<double>(t.tv_usec); };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
  }
  return std::chrono::duration<double, std::milli>(end - start).count();
}

double median(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const bool processor_time = argc > 1 && std::strcmp(argv[1], "--cpu") == 0;
  if (processor_time) {
    --argc;
    ++argv;
  }
  char** split = argc > 3 ? std::find_if(argv + 2, argv + argc, [](const char* a) { return std::strcmp(a, "--") == 0; })
                          : argv + argc;
  const int runs = argc > 1 ? std::atoi(argv[1]) : 0;
  if (runs < 1 || split == argv + argc || split == argv + 2 || split + 1 == argv + argc) {
    std::fputs("usage: interleaved-runs [--cpu] RUNS COMMAND_A [ARGS...] -- COMMAND_B [ARGS...]\n", stderr);
    return 2;
  }
  *split = nullptr;
  char** a = argv + 2;
  char** b = split + 1;
  std::vector<double> a_times, b_times;
  // One of each first, untimed: the files and the programs in the page cache.
  run_ms(a, processor_time);
  run_ms(b, processor_time);
  for (int i = 0; i < runs; ++i) {
    if (i % 2 == 0) {
      a_times.push_back(run_ms(a, processor_time));
      b_times.push_back(run_ms(b, processor_time));
    } else {
      b_times.push_back(run_ms(b, processor_time));
      a_times.push_back(run_ms(a, processor_time));
    }
  }
  const double a_ms = median(a_times), b_ms = median(b_times);
  std::printf("%.3f %.3f %.2f\n", a_ms, b_ms, a_ms / b_ms);
  return 0;
}
