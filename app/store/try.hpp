// TOBREK_TRY(x): ends the enclosing function with the error of `x`, a
// std::expected (a named one is not copied), when it holds one.
#pragma once

#include <expected>
#include <utility>

#define TOBREK_TRY(...)                                                                            \
  do {                                                                                             \
    if (auto &&tobrek_try_ = (__VA_ARGS__); !tobrek_try_) {                                        \
      return std::unexpected(std::move(tobrek_try_.error()));                                      \
    }                                                                                              \
  } while (0)
