#pragma once

#include <filesystem>
#include <string>

#include "tests/test_support.hpp"

namespace keldoran::testing {

// A small tmpfs of the test's own, to make a full or a read-only
// filesystem; unmounted afterwards. Mounting needs privileges a test may
// not have: `mounted()` is false then, and `why_not()` tells.
class ScratchMount {
 public:
  // `options` as mount -o takes them, e.g. "size=12k".
  explicit ScratchMount(const std::string& options);
  ~ScratchMount();
  ScratchMount(const ScratchMount&) = delete;
  ScratchMount& operator=(const ScratchMount&) = delete;
  bool mounted() const { return mounted_; }
  const std::string& why_not() const { return why_not_; }
  const std::filesystem::path& path() const { return directory_.path(); }
  // Makes the mount read-only, keeping what it holds; false when refused.
  bool make_read_only();

 private:
  TempDir directory_;
  bool mounted_ = false;
  std::string why_not_;
};

}  // namespace keldoran::testing
