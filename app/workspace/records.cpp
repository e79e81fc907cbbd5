/*
 * Writes the open and edit answers as JSON objects through a writer type W. The project, customer,
 * construction rows and summary are handed to the domain writers. Both answers share their undo
 * and redo members through put_history, and TOBREK_ANSWER_WRITER is applied to each answer type.
 */
#include "workspace/records.hpp"

namespace tobrek::app::workspace {

using records::put_i64;
using records::put_name;
using records::put_opt_text;
using records::put_optional;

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
  // write_construction_rows takes its key itself, so no w.key call precedes it.
  lines::write_construction_rows(w, "constructions", reply.constructions);
  w.key("summary");
  write_json(w, reply.summary);
  put_history(w, reply);
  w.key("planState");
  put_name(w, reply.plan_state);
  w.end_object();
}

template <class W> void write_json(W &w, const EditReply &reply) {
  w.begin_object();
  lines::write_construction_rows(w, "changed", reply.changed);
  w.key("removed").begin_array();
  // Removed rows are written as a plain array of ids.
  for (std::int64_t id : reply.removed) {
    put_i64(w, id);
  }
  w.end_array();
  w.key("summary");
  write_json(w, reply.summary);
  put_history(w, reply);
  w.key("focus");
  // The key is always written, and put_optional decides the value when focus or project is unset.
  put_optional(w, reply.focus);
  w.key("project");
  put_optional(w, reply.project);
  w.key("planState");
  put_name(w, reply.plan_state);
  w.end_object();
}

TOBREK_ANSWER_WRITER(OpenReply);
TOBREK_ANSWER_WRITER(EditReply);

} // namespace tobrek::app::workspace
