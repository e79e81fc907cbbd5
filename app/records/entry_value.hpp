// How a stored entry text is shown: a length in millimetres without unit
// ("1.5m" shows as 1500), anything else as it is.
#pragma once

#include <string>
#include <string_view>

namespace tobrek::app::records {

std::string parse_entry_value(std::string_view stored);

} // namespace tobrek::app::records
