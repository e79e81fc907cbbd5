/*
 * Turns any Reply into JSON by visiting the variant and writing only the payload it holds. The
 * same template code drives either a TextWriter, which gives compact text, or a ValueBuilder,
 * which gives a JSON value. Scalars and optionals are written directly, vectors go through
 * put_list and records go through their write_json. The catalogue view can only write text, so it
 * is parsed back when a value is wanted. The public functions differ only in which writer they use
 * and in what they keep when writing fails.
 */
#include "workspace/reply.hpp"

#include <type_traits>

#include "store/try.hpp"
#include "json/reader.hpp"

namespace tobrek::app::workspace {

namespace {

using records::put_i64;
using records::put_list;
using records::put_opt_text;
using records::TextWriter;
using records::ValueBuilder;

// kIsList is true only for std::vector, so a list of any record takes the put_list branch before
// the write_json fallback.
template <class> constexpr bool kIsList = false;
template <class T> constexpr bool kIsList<std::vector<T>> = true;

template <class W> std::expected<void, std::string> write_payload(W &w, const Reply &reply) {
  return std::visit(
      [&](const auto &variant) -> std::expected<void, std::string> {
        using V = std::decay_t<decltype(variant)>;
        if constexpr (std::is_same_v<V, reply::Done>) {
          // Done carries no data and is written as JSON null.
          w.null();
        } else if constexpr (std::is_same_v<V, reply::Id>) {
          put_i64(w, variant.value);
        } else if constexpr (std::is_same_v<V, reply::Logo>) {
          // An empty logo is written as null, otherwise as its string.
          put_opt_text(w, variant.value);
        } else if constexpr (std::is_same_v<V, reply::Trace>) {
          w.value(variant.value);
        } else if constexpr (std::is_same_v<V, reply::Catalogue>) {
          if constexpr (std::is_same_v<W, TextWriter>) {
            catalogue::write_catalogue_view(w, variant.value);
          } else {
            // The view has a text writer only; its value is that text read back.
            TextWriter text;
            catalogue::write_catalogue_view(text, variant.value);
            auto value = core::json::parse_json(text.text());
            // A parse failure becomes the error string of the whole answer.
            if (!value)
              return std::unexpected(value.error().message());
            w.value(*value);
          }
        } else if constexpr (kIsList<decltype(variant.value)>) {
          put_list(w, variant.value);
        } else {
          write_json(w, variant.value);
        }
        return {};
      },
      reply);
}

} // namespace

// The writer's text is appended even when writing failed, which is why `out` may end with a
// partial answer.
std::expected<void, std::string> write_reply_json(const Reply &reply, std::string &out) {
  TextWriter w;
  auto written = write_payload(w, reply);
  out += w.text();
  return written;
}

std::expected<std::string, std::string> serialize_reply_text(Reply reply) {
  // Moving into a local ends the reply's life within this call, whether or not the write succeeds.
  const Reply taken = std::move(reply);
  TextWriter w;
  // On failure the partial text goes away with the writer.
  TOBREK_TRY(write_payload(w, taken));
  return w.take();
}

std::expected<core::json::Value, std::string> reply_to_value(const Reply &reply) {
  ValueBuilder b;
  TOBREK_TRY(write_payload(b, reply));
  return b.take();
}

core::json::Value pack_view_to_value(const documents::PackView &pack) {
  ValueBuilder b;
  write_json(b, pack);
  return b.take();
}

core::json::Value plan_meta_to_value(const cutting::PlanMeta &plan) {
  ValueBuilder b;
  write_json(b, plan);
  return b.take();
}

core::json::Value construction_rows_to_value(const std::vector<lines::ConstructionView> &rows) {
  ValueBuilder b;
  put_list(b, rows);
  return b.take();
}

// A bare string value, equal to the Logo answer when a logo is present.
core::json::Value string_to_value(std::string_view text) { return core::json::Value(text); }

} // namespace tobrek::app::workspace
