#include "tests/test_support.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <optional>

#include "viewer/image_layout.hpp"

namespace keldoran::testing {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "keldoran-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TempDir::write(const std::string& name, std::string_view bytes) const {
  std::filesystem::path file = path_ / name;
  std::ofstream out(file, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return file;
}

CurrentDirectory::CurrentDirectory(const std::filesystem::path& path) : saved_(std::filesystem::current_path()) {
  std::filesystem::current_path(path);
}

CurrentDirectory::~CurrentDirectory() { std::filesystem::current_path(saved_); }

int error_of(const std::function<void()>& call) {
  try {
    call();
  } catch (const RunTimeError& error) {
    return error.number;
  }
  return 0;
}

std::string record(const std::vector<int>& samples, std::string_view separator, std::string_view end) {
  std::string text;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    if (i > 0 && i % 25 == 0) text += separator;
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02X", samples[i] & 0xFF);
    text += digits;
  }
  text += end;
  return text;
}

std::vector<int> same_samples(int value) { return std::vector<int>(100, value); }

std::vector<int> ViewerRun::row(int y) const {
  std::vector<int> samples;
  for (int k = 0; k < samples_per_row; ++k) samples.push_back(sample(y, k));
  return samples;
}

ViewerRun run_viewer_at(const LandscapeLocation& location, Phase phase) {
  return ViewerRun{run_headless(location, phase)};
}

ViewerRun run_viewer_on(std::string_view landscape, Phase phase) {
  TempDir dir;
  LandscapeLocation location{LandscapeLocation::Kind::path, dir.write("landscape.dat", landscape).string()};
  return run_viewer_at(location, phase);
}

TestScreen::TestScreen(StandardOutput redirect) : output(redirect), screen(display, output) {
  screen.set_graphics_mode();
}

void TestScreen::draw(const std::vector<std::vector<int>>& rows) {
  for (std::size_t y = 0; y < rows.size(); ++y) {
    for (std::size_t k = 0; k < rows[y].size(); ++k) {
      auto x = static_cast<std::int16_t>(sample_column(static_cast<int>(k)));
      auto colour = static_cast<std::int16_t>(rows[y][k]);
      screen.write_pixel(x, static_cast<std::int16_t>(y), colour);
      screen.write_pixel(static_cast<std::int16_t>(x + 1), static_cast<std::int16_t>(y), colour);
    }
  }
}

bool TestScreen::pairs_equal() const {
  for (std::int16_t y = 0; y < screen_height; ++y) {
    for (std::int16_t x = 100; x < 300; x += 2) {
      if (screen.read_pixel(x, y) != screen.read_pixel(static_cast<std::int16_t>(x + 1), y)) return false;
    }
  }
  return true;
}

CapturedFile::CapturedFile() {
  std::FILE* file = std::tmpfile();
  fd_ = dup(fileno(file));
  std::fclose(file);
}

CapturedFile::~CapturedFile() { close(fd_); }

std::string read_whole_file(int fd) {
  std::string text;
  char buffer[4096];
  ssize_t count;
  off_t at = 0;
  while ((count = pread(fd, buffer, sizeof buffer, at)) > 0) {
    text.append(buffer, static_cast<std::size_t>(count));
    at += count;
  }
  return text;
}

std::string CapturedFile::contents() const { return read_whole_file(fd_); }

namespace {

ProcessResult run_with_input(const std::vector<std::string>& argv, const std::filesystem::path& directory, int in,
                             const std::function<std::uint64_t()>& while_running) {
  CapturedFile out, err;
  pid_t child = fork();
  if (child == 0) {
    dup2(in, STDIN_FILENO);
    dup2(out.fd(), STDOUT_FILENO);
    dup2(err.fd(), STDERR_FILENO);
    if (chdir(directory.c_str()) != 0) _exit(126);
    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  ProcessResult result;
  result.bytes_fed = while_running();
  int status = 0;
  struct rusage usage {};
  wait4(child, &status, 0, &usage);
  result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = out.contents();
  result.err = err.contents();
  result.peak_rss_kib = usage.ru_maxrss;
  return result;
}

}  // namespace

ProcessResult run_process(const std::vector<std::string>& argv, const std::filesystem::path& directory,
                          const std::string& input) {
  int in = ::open(input.empty() ? "/dev/null" : input.c_str(), O_RDONLY | O_CLOEXEC);
  ProcessResult result = run_with_input(argv, directory, in, [] { return std::uint64_t{0}; });
  close(in);
  return result;
}

ProcessResult run_fed_process(const std::vector<std::string>& argv, const std::filesystem::path& directory,
                              const std::function<std::string_view()>& feed) {
  int pipe_ends[2];
  if (pipe2(pipe_ends, O_CLOEXEC) != 0) return {};
  signal(SIGPIPE, SIG_IGN);
  ProcessResult result = run_with_input(argv, directory, pipe_ends[0], [&] {
    close(pipe_ends[0]);
    std::uint64_t fed = 0;
    for (std::string_view chunk = feed(); !chunk.empty(); chunk = feed()) {
      ssize_t written = write(pipe_ends[1], chunk.data(), chunk.size());
      if (written <= 0) break;
      fed += static_cast<std::uint64_t>(written);
      if (static_cast<std::size_t>(written) < chunk.size()) break;
    }
    close(pipe_ends[1]);
    return fed;
  });
  return result;
}

}  // namespace keldoran::testing
