// The argument records shared by several commands, read by the rules of
// records/args.hpp: each either refuses or ignores keys it does not define,
// as its reader says; optional members take the defaults written here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "catalog/system.hpp"
#include "numbers/rational.hpp"
#include "records/answer.hpp"
#include "records/args.hpp"
#include "store/lang.hpp"
#include "json/value.hpp"

namespace tobrek::app::records {

using core::catalog::OutputKind;
using core::numbers::RoundingMode;

// One workshop rounding rule; also what the rounding answer lists. Unknown
// keys are ignored.
struct RoundingSetting {
  OutputKind output_kind = OutputKind::cut_length;
  RoundingMode mode = RoundingMode::half_even;
  std::string increment; // as typed, checked by the handler
  bool operator==(const RoundingSetting &) const = default;
};
Status read_rounding_setting(Reader &r, RoundingSetting &out);
Status read_rounding_settings(Reader &r, std::vector<RoundingSetting> &out);
template <class W> void write_json(W &w, const RoundingSetting &setting);

} // namespace tobrek::app::records
