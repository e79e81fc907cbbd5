/*
 * Turns the customer and project records into JSON objects. Each writer emits its members in
 * declared order under camelCase keys: ids as signed integers, optional texts through
 * `put_opt_text`, counts as unsigned integers, and a list item's summary through `put_optional`.
 * The templates are defined in this file rather than in records.hpp, and each record is then named
 * once in `TOBREK_ANSWER_WRITER`.
 */
#include "projects/records.hpp"

namespace tobrek::app::projects {

using records::put_i64;
using records::put_opt_text;
using records::put_optional;
using records::put_u64;

// The stored customer keeps both timestamps, unlike its list row.
template <class W> void write_json(W &w, const CustomerRow &row) {
  w.begin_object();
  w.key("id");
  put_i64(w, row.id);
  w.key("name").string(row.name);
  w.key("phone");
  put_opt_text(w, row.phone);
  w.key("address");
  put_opt_text(w, row.address);
  w.key("notes");
  put_opt_text(w, row.notes);
  w.key("createdAt");
  put_opt_text(w, row.created_at);
  w.key("updatedAt");
  put_opt_text(w, row.updated_at);
  w.end_object();
}

// The list row replaces `createdAt` with `updatedDisplay`, which is always a string, and adds the
// project and construction counts.
template <class W> void write_json(W &w, const CustomerListItem &item) {
  w.begin_object();
  w.key("id");
  put_i64(w, item.id);
  w.key("name").string(item.name);
  w.key("phone");
  put_opt_text(w, item.phone);
  w.key("address");
  put_opt_text(w, item.address);
  w.key("notes");
  put_opt_text(w, item.notes);
  w.key("updatedAt");
  put_opt_text(w, item.updated_at);
  w.key("updatedDisplay").string(item.updated_display);
  w.key("projectCount");
  put_u64(w, item.project_count);
  w.key("constructionCount");
  put_u64(w, item.construction_count);
  w.end_object();
}

// `customerId` is written as a plain integer; the customer's name appears only in the list row.
template <class W> void write_json(W &w, const ProjectRow &row) {
  w.begin_object();
  w.key("id");
  put_i64(w, row.id);
  w.key("name").string(row.name);
  w.key("customerId");
  put_i64(w, row.customer_id);
  w.key("reference");
  put_opt_text(w, row.reference);
  w.key("date");
  put_opt_text(w, row.date);
  w.key("notes");
  put_opt_text(w, row.notes);
  w.key("createdAt");
  put_opt_text(w, row.created_at);
  w.key("updatedAt");
  put_opt_text(w, row.updated_at);
  w.end_object();
}

// The four construction counts, written as unsigned integers in declared order.
template <class W> void write_json(W &w, const ProjectSummary &summary) {
  w.begin_object();
  w.key("ready");
  put_u64(w, summary.ready);
  w.key("incomplete");
  put_u64(w, summary.incomplete);
  w.key("errors");
  put_u64(w, summary.errors);
  w.key("needsRounding");
  put_u64(w, summary.needs_rounding);
  w.end_object();
}

// The most complete record: it carries the customer's name, both counts and the optional nested
// summary, written by the ProjectSummary writer above.
template <class W> void write_json(W &w, const ProjectListItem &item) {
  w.begin_object();
  w.key("id");
  put_i64(w, item.id);
  w.key("name").string(item.name);
  w.key("customerId");
  put_i64(w, item.customer_id);
  w.key("customerName").string(item.customer_name);
  w.key("reference");
  put_opt_text(w, item.reference);
  w.key("date");
  put_opt_text(w, item.date);
  w.key("notes");
  put_opt_text(w, item.notes);
  w.key("updatedAt");
  put_opt_text(w, item.updated_at);
  w.key("updatedDisplay").string(item.updated_display);
  w.key("constructionCount");
  put_u64(w, item.construction_count);
  w.key("devisCount");
  put_u64(w, item.devis_count);
  w.key("summary");
  put_optional(w, item.summary);
  w.end_object();
}

TOBREK_ANSWER_WRITER(CustomerRow);
TOBREK_ANSWER_WRITER(CustomerListItem);
TOBREK_ANSWER_WRITER(ProjectRow);
TOBREK_ANSWER_WRITER(ProjectSummary);
TOBREK_ANSWER_WRITER(ProjectListItem);

} // namespace tobrek::app::projects
