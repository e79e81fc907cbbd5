/*
 * Shows a stored entry as millimetres when it parses as a length, otherwise returns the stored
 * text unchanged.
 */
#include "records/entry_value.hpp"

#include "numbers/quantity.hpp"

namespace tobrek::app::records {

std::string parse_entry_value(std::string_view stored) {
  auto length = core::numbers::parse_quantity(stored, core::numbers::Dim::length, false);
  if (!length)
    return std::string(stored);
  return core::numbers::nm_to_mm_text(length->value);
}

} // namespace tobrek::app::records
