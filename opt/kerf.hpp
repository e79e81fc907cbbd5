// How much of the bar's length a saw cut at an end angle takes: the kerf
// divided by the sine of the angle, in whole nanometres, computed exactly with
// a fixed pi and a fixed series so that every caller gets the same number.
#pragma once

#include "numbers/rational.hpp"

#include <cstdint>
#include <optional>
#include <string_view>

namespace tobrek::opt {

// None above 90 degrees and when the width does not fit 64 bits.
std::optional<std::uint64_t> kerf_along_bar(std::uint64_t kerf,
                                            const core::numbers::Rational &angle_degrees);

// The same for an angle given as its plain decimal text; a text that is not a
// valid angle gives none.
std::optional<std::uint64_t> kerf_for_angle_text(std::uint64_t kerf, std::string_view angle_text);

} // namespace tobrek::opt
