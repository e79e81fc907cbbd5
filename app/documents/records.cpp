/*
 * Writes an export row as one JSON object with ten members in a fixed order. The ids go through
 * put_i64 and the document names are written as an array of strings, so an empty name still
 * appears as "".
 */
#include "documents/records.hpp"

namespace tobrek::app::documents {

using records::put_i64;

template <class W> void write_json(W &w, const ExportRow &row) {
  w.begin_object();
  w.key("id");
  put_i64(w, row.id);
  w.key("projectId");
  put_i64(w, row.project_id);
  w.key("projectName").string(row.project_name);
  w.key("customerName").string(row.customer_name);
  w.key("planId");
  put_i64(w, row.plan_id);
  w.key("documents").begin_array();
  for (const auto &name : row.documents)
    w.string(name);
  w.end_array();
  w.key("language").string(row.language);
  w.key("path").string(row.path);
  w.key("createdAt").string(row.created_at);
  w.key("missing").boolean(row.missing);
  w.end_object();
}

TOBREK_ANSWER_WRITER(ExportRow);

} // namespace tobrek::app::documents
