#include "platform/error.hpp"

#include "base/enum_names.hpp"

#include <array>

namespace tobrek::platform {

namespace {
constexpr std::array<std::string_view, 6> kind_names = {"io",    "not_found", "timed_out",
                                                        "ended", "refused",   "failed"};
}

std::string_view error_kind_name(ErrorKind kind) { return core::enum_name(kind_names, kind); }

} // namespace tobrek::platform
