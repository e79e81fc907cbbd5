/*
 * Names each error kind through the shared enum name table.
 */
#include "platform/error.hpp"

namespace tobrek::platform {

std::string_view error_kind_name(ErrorKind kind) { return core::enum_name(kind); }

} // namespace tobrek::platform
