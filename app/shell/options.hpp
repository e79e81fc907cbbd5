// The program's two command-line options. Each takes the argument that
// follows it, whatever that is; the first occurrence counts; an option in
// last place counts as absent; everything else is ignored.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tobrek::app::shell {

struct Options {
  std::optional<std::string> selftest; // the self-test folder
  std::optional<std::string> data_dir; // the data folder instead of the default
};

// `args` as the process received them, the program's own path first.
Options read_options(const std::vector<std::string> &args);

} // namespace tobrek::app::shell
