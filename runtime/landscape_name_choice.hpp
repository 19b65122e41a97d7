#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace keldoran {

// Where no file has the landscape's exact name, the folder's entry that
// matches it but for ASCII case is taken; of several, the first in byte
// order.
class LandscapeNameChoice {
 public:
  void consider(std::string_view entry);
  // The exact name when no entry matched.
  std::string chosen() const;

 private:
  std::optional<std::string> first_;
};

}  // namespace keldoran
