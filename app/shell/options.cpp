/*
 * Reads the program's two options from its argument list by finding each name exactly and taking
 * the argument right after it.
 */
#include "shell/options.hpp"

#include <algorithm>

namespace tobrek::app::shell {

namespace {

std::optional<std::string> value_of(const std::vector<std::string> &args, std::string_view name) {
  // The program's own path is never an option.
  const auto from = args.empty() ? args.begin() : args.begin() + 1;
  const auto it = std::find(from, args.end(), name);
  // Not found, or found in last place with nothing after it: the option is absent.
  if (it == args.end() || it + 1 == args.end())
    return std::nullopt;
  return *(it + 1);
}

} // namespace

Options read_options(const std::vector<std::string> &args) {
  return Options{value_of(args, "--selftest"), value_of(args, "--data-dir")};
}

} // namespace tobrek::app::shell
