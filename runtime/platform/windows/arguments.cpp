#include "runtime/platform/arguments.hpp"

#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "runtime/platform/windows/wide_text.hpp"

namespace keldoran {

namespace {

struct ArgumentState {
  std::vector<std::string> texts;
  std::vector<char*> pointers;
};

ArgumentState& state() {
  static ArgumentState arguments;
  return arguments;
}

}  // namespace

// main() is handed the arguments in the local code page, which cannot hold
// every name; the wide command line can.
char** utf8_arguments(int argc, char** argv) {
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr || count != argc) {
    if (wide != nullptr) LocalFree(wide);
    return argv;
  }
  ArgumentState& arguments = state();
  arguments.texts.clear();
  for (int i = 0; i < count; ++i) arguments.texts.push_back(narrow(wide[i]));
  LocalFree(wide);
  arguments.pointers.clear();
  for (std::string& text : arguments.texts) arguments.pointers.push_back(text.data());
  arguments.pointers.push_back(nullptr);
  return arguments.pointers.data();
}

}  // namespace keldoran
