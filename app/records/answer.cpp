#include "records/answer.hpp"

namespace tobrek::app::records {

template <class W> void write_json(W &w, const Amount &amount) {
  w.begin_object();
  w.key("centimes");
  put_i64(w, amount.centimes);
  w.key("text").string(amount.text);
  w.end_object();
}

template <class W> void write_json(W &w, const IssueView &issue) {
  w.begin_object();
  w.key("code").string(issue.code);
  w.key("params");
  put_text_map(w, issue.params);
  w.end_object();
}

TOBREK_ANSWER_WRITER(Amount);
TOBREK_ANSWER_WRITER(IssueView);

} // namespace tobrek::app::records
