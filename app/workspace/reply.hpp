// What the workspace thread answers a request with: one Reply variant (the
// answer records and their writer live with the records), or an AppError.
#pragma once

#include <expected>

#include "records/reply.hpp"
#include "store/error.hpp"

namespace tobrek::app::workspace {

using records::Reply;
namespace reply = records::reply;

using WorkspaceResult = std::expected<Reply, store::AppError>;

} // namespace tobrek::app::workspace
