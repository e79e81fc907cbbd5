#include "workspace/records.hpp"

namespace tobrek::app::workspace {

using records::put_i64;
using records::put_name;
using records::put_opt_text;
using records::put_optional;
using records::put_u64;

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

template <class W> void write_json(W &w, const Focus &focus) {
  w.begin_object();
  w.key("id");
  put_i64(w, focus.id);
  w.key("field").string(focus.field);
  w.end_object();
}

namespace {

// The undo and redo members shared by the opened and edited answers.
template <class W, class R> void put_history(W &w, const R &reply) {
  w.key("canUndo").boolean(reply.can_undo);
  w.key("canRedo").boolean(reply.can_redo);
  w.key("undoLabel");
  put_opt_text(w, reply.undo_label);
  w.key("redoLabel");
  put_opt_text(w, reply.redo_label);
}

} // namespace

template <class W> void write_json(W &w, const OpenReply &reply) {
  w.begin_object();
  w.key("project");
  write_json(w, reply.project);
  w.key("customer");
  write_json(w, reply.customer);
  lines::write_construction_rows(w, "constructions", reply.constructions);
  w.key("summary");
  write_json(w, reply.summary);
  put_history(w, reply);
  w.key("planState");
  put_name(w, plan_state_names, reply.plan_state);
  w.end_object();
}

template <class W> void write_json(W &w, const EditReply &reply) {
  w.begin_object();
  lines::write_construction_rows(w, "changed", reply.changed);
  w.key("removed").begin_array();
  for (std::int64_t id : reply.removed) {
    put_i64(w, id);
  }
  w.end_array();
  w.key("summary");
  write_json(w, reply.summary);
  put_history(w, reply);
  w.key("focus");
  put_optional(w, reply.focus);
  w.key("project");
  put_optional(w, reply.project);
  w.key("planState");
  put_name(w, plan_state_names, reply.plan_state);
  w.end_object();
}

TOBREK_ANSWER_WRITER(CustomerRow);
TOBREK_ANSWER_WRITER(CustomerListItem);
TOBREK_ANSWER_WRITER(ProjectRow);
TOBREK_ANSWER_WRITER(ProjectSummary);
TOBREK_ANSWER_WRITER(ProjectListItem);
TOBREK_ANSWER_WRITER(Focus);
TOBREK_ANSWER_WRITER(OpenReply);
TOBREK_ANSWER_WRITER(EditReply);

} // namespace tobrek::app::workspace
