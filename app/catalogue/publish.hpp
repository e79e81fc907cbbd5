// Publishing a system's draft as its next immutable revision: the draft
// must validate and must not drop what projects use; the articles table is
// brought in line with it in the same transaction, which also reads which
// projects use the system; and only after the commit are the cached
// revision, the draft's history and those projects' evaluations let go.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/cancel.hpp"
#include "calc/compiled.hpp"
#include "catalogue/draft_history.hpp"
#include "catalogue/loaded_system.hpp"
#include "records/answer.hpp"
#include "store/clock.hpp"
#include "store/error.hpp"
#include "store/sqlite.hpp"

namespace tobrek::app::catalogue {

struct PublishReply {
  std::string system;
  std::int64_t revision = 0;
  bool semantic_changed = true;
  std::int64_t constructions = 0;
  std::int64_t projects = 0;
  std::vector<records::IssueView> warnings;
  bool operator==(const PublishReply &) const = default;
};
// {system, revision, semanticChanged, constructions, projects, warnings}.
template <class W> void write_json(W &w, const PublishReply &reply);

// What publishing uses of the workspace thread, for one request.
struct PublishContext {
  store::Connection &conn;
  const store::Clock &clock;
  PublishedSystems &published;
  DraftHistories &histories;
  // Drops the evaluated state a project is held in, so it is evaluated
  // afresh against the new revision.
  std::function<void(std::int64_t project)> forget_project;
};

// E_TEXT_TOO_LONG {field: "note"}, E_NO_DRAFT, E_CANCELLED,
// E_PUBLISH_BLOCKED {count, codes}, E_INTERNAL, E_IN_USE,
// E_ITEM_KIND_CONFLICT or a database error; nothing is written unless the
// whole publication is.
std::expected<PublishReply, store::AppError> publish_system(PublishContext &ctx,
                                                            std::string_view system_id,
                                                            std::string_view note,
                                                            const core::CancelFlag &cancel);

// The warnings and acknowledged findings of a validated system, then its
// missing names, without locations.
std::vector<records::IssueView> publish_warnings(const core::calc::ValidatedSystem &validated);

} // namespace tobrek::app::catalogue
