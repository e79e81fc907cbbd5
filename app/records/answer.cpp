/*
 * Turns money into an answer value that carries the raw centimes next to the text formatted for
 * the language, and writes amounts and issues as JSON objects: an amount as {centimes, text}, an
 * issue as {code, params}.
 */
#include "records/answer.hpp"

#include "store/format.hpp"

namespace tobrek::app::records {

Amount amount_of(std::int64_t centimes, store::Lang lang) {
  return {centimes, store::format_amount(centimes, lang)};
}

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
