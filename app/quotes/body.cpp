/*
 * Writes and reads the frozen body of an issued quote. `write_devis_body` builds one compact JSON
 * text with a TextWriter, calling the member writers in a fixed order, and the four
 * `write_devis_*` member writers are also instantiated for ValueBuilder. `read_devis_body`
 * compares the SHA-256 hex of the text before parsing anything, then requires version 1, then
 * walks the parsed tree with TreeReader. The reader functions chain their calls with `&&`, so the
 * first missing or mistyped member stops the reading and the body is reported as E_DEVIS_CORRUPT.
 * `lookup_snapshot_article` maps a snapshot element's "articleId" to a workspace article.
 */
#include "quotes/body.hpp"

#include "records/answer.hpp"
#include "json/reader.hpp"
#include "json/sha256.hpp"

namespace tobrek::app::quotes {

using core::json::Array;
using core::json::Value;
using records::put_i64;
using records::put_opt_text;

namespace {

// A missing typology becomes null, and inside it each missing language is null, matching how
// `read_names` reads it back.
template <class W> void put_names(W &w, const std::optional<Names> &names) {
  if (!names) {
    w.null();
    return;
  }
  w.begin_object();
  w.key("fr");
  put_opt_text(w, names->fr);
  w.key("ar");
  put_opt_text(w, names->ar);
  w.key("en");
  put_opt_text(w, names->en);
  w.end_object();
}

template <class W> void put_glass(W &w, const std::optional<GlassArticle> &glass) {
  if (!glass) {
    w.null();
    return;
  }
  w.begin_object().key("code").string(glass->code).key("name").string(glass->name).end_object();
}

// Every member except drawing and components is always written. A line without a drawing or with
// no components omits those keys, and `read_body_line` reads them back as none and as an empty
// list, so such a line reads back equal.
template <class W> void write_body_line(W &w, const BodyLine &line) {
  w.begin_object();
  w.key("kind").string(line.kind);
  w.key("label").string(line.label);
  w.key("typology");
  put_names(w, line.typology);
  w.key("size");
  put_opt_text(w, line.size);
  w.key("glazing");
  put_opt_text(w, line.glazing);
  w.key("glassNotIncluded").boolean(line.glass_not_included);
  w.key("glass");
  put_glass(w, line.glass);
  w.key("quantityMilli");
  put_i64(w, line.quantity_milli);
  w.key("unitPrice");
  put_i64(w, line.unit_price);
  w.key("total");
  put_i64(w, line.total);
  if (line.drawing)
    write_devis_drawing(w, line.drawing);
  if (!line.components.empty())
    write_devis_components(w, line.components);
  w.end_object();
}

template <class W> void write_devis_lines(W &w, const std::vector<BodyLine> &lines) {
  w.key("lines").begin_array();
  for (const BodyLine &line : lines)
    write_body_line(w, line);
  w.end_array();
}

// The seven totals are written in this table's order, each as a signed integer; `read_totals`
// requires all of them.
template <class W> void write_devis_totals(W &w, const TotalsFigures &totals) {
  w.key("totals").begin_object();
  const std::pair<const char *, std::int64_t> members[] = {{"totalHt", totals.total_ht},
                                                           {"discountBp", totals.discount_bp},
                                                           {"discount", totals.discount},
                                                           {"netHt", totals.net_ht},
                                                           {"vatBp", totals.vat_bp},
                                                           {"vat", totals.vat},
                                                           {"ttc", totals.ttc}};
  for (const auto &[name, value] : members) {
    w.key(name);
    put_i64(w, value);
  }
  w.end_object();
}

// Reading from the parsed tree. Each reader fails (false) on a member of the
// wrong type, or a required one missing; missing and null are the same for
// an optional member.
class TreeReader {
public:
  // Holds only a pointer, so the value read must outlive the reader and every reader built from
  // it.
  explicit TreeReader(const Value &value) : value_(&value) {}
  bool is_object() const { return value_->as_object() != nullptr; }

  // A missing or non-string member fails and leaves `out` untouched.
  bool text(std::string_view name, std::string &out) const {
    const Value *v = get(name);
    if (v == nullptr || v->as_string() == nullptr)
      return false;
    out = *v->as_string();
    return true;
  }
  // Missing or null succeeds without touching `out`, so a freshly made record keeps none; any
  // other non-string fails.
  bool opt_text(std::string_view name, std::optional<std::string> &out) const {
    const Value *v = get(name);
    if (v == nullptr || v->is_null())
      return true;
    if (v->as_string() == nullptr)
      return false;
    out = *v->as_string();
    return true;
  }
  bool flag(std::string_view name, bool &out) const {
    const Value *v = get(name);
    if (v == nullptr || v->as_bool() == nullptr)
      return false;
    out = *v->as_bool();
    return true;
  }
  // Fails on a missing member, a non-number, or a number that `as_i64` does not give.
  bool i64(std::string_view name, std::int64_t &out) const {
    const Value *v = get(name);
    const core::json::Number *n = v != nullptr ? v->as_number() : nullptr;
    if (n == nullptr || !n->as_i64())
      return false;
    out = *n->as_i64();
    return true;
  }
  // A count of zero or more, or null.
  bool opt_count(std::string_view name, std::optional<std::uint64_t> &out) const {
    const Value *v = get(name);
    if (v == nullptr || v->is_null())
      return true;
    const core::json::Number *n = v->as_number();
    if (n == nullptr || !n->as_u64())
      return false;
    out = *n->as_u64();
    return true;
  }
  // A record or null; `read` fills it.
  template <class T, class F>
  bool opt_record(std::string_view name, std::optional<T> &out, F read) const {
    const Value *v = get(name);
    if (v == nullptr || v->is_null())
      return true;
    TreeReader inner(*v);
    return inner.is_object() && read(inner, out.emplace());
  }
  // Required: both a missing member and a null fail, since null is not an object.
  template <class T, class F> bool record(std::string_view name, T &out, F read) const {
    const Value *v = get(name);
    if (v == nullptr)
      return false;
    TreeReader inner(*v);
    return inner.is_object() && read(inner, out);
  }
  // A list of records; a missing one is empty when `optional`.
  template <class T, class F>
  bool list(std::string_view name, std::vector<T> &out, F read, bool optional = false) const {
    const Value *v = get(name);
    if (v == nullptr)
      return optional;
    const Array *items = v->as_array();
    if (items == nullptr)
      return false;
    for (const Value &item : *items) {
      TreeReader inner(item);
      if (!inner.is_object() || !read(inner, out.emplace_back()))
        return false;
    }
    return true;
  }
  const Value *get(std::string_view name) const { return value_->find(name); }

private:
  const Value *value_;
};

bool read_party(const TreeReader &r, Party &out) {
  return r.text("name", out.name) && r.opt_text("phone", out.phone) &&
         r.opt_text("address", out.address);
}

bool read_project_info(const TreeReader &r, ProjectInfo &out) {
  return r.text("name", out.name) && r.opt_text("reference", out.reference) &&
         r.opt_text("date", out.date);
}

bool read_names(const TreeReader &r, Names &out) {
  return r.opt_text("fr", out.fr) && r.opt_text("ar", out.ar) && r.opt_text("en", out.en);
}

bool read_glass(const TreeReader &r, GlassArticle &out) {
  return r.text("code", out.code) && r.text("name", out.name);
}

bool read_component(const TreeReader &r, Component &out) {
  return r.text("code", out.code) && r.text("name", out.name) && r.opt_count("count", out.count) &&
         r.opt_text("length", out.length);
}

// The required members come first; the components list alone may be missing.
bool read_body_line(const TreeReader &r, BodyLine &out) {
  if (!(r.text("kind", out.kind) && r.text("label", out.label) &&
        r.opt_record("typology", out.typology, read_names) && r.opt_text("size", out.size) &&
        r.opt_text("glazing", out.glazing) && r.flag("glassNotIncluded", out.glass_not_included) &&
        r.opt_record("glass", out.glass, read_glass) &&
        r.i64("quantityMilli", out.quantity_milli) && r.i64("unitPrice", out.unit_price) &&
        r.i64("total", out.total) && r.list("components", out.components, read_component, true)))
    return false;
  // The drawing is kept as the whole parsed value, unchecked. A missing or null drawing leaves it
  // none.
  if (const Value *drawing = r.get("drawing"); drawing != nullptr && !drawing->is_null())
    out.drawing = *drawing;
  return true;
}

bool read_totals(const TreeReader &r, TotalsFigures &out) {
  return r.i64("totalHt", out.total_ht) && r.i64("discountBp", out.discount_bp) &&
         r.i64("discount", out.discount) && r.i64("netHt", out.net_ht) &&
         r.i64("vatBp", out.vat_bp) && r.i64("vat", out.vat) && r.i64("ttc", out.ttc);
}

// "version" is not read here because `read_devis_body` checks it first; the Body's version stays
// at its default of 1.
bool read_body(const TreeReader &r, Body &out) {
  return r.text("number", out.number) && r.text("issuedAt", out.issued_at) &&
         r.opt_text("variant", out.variant) && r.text("header", out.header) &&
         r.text("footer", out.footer) && r.opt_text("logo", out.logo) &&
         r.record("customer", out.customer, read_party) &&
         r.record("project", out.project, read_project_info) &&
         r.flag("showDrawing", out.show_drawing) && r.flag("showComponents", out.show_components) &&
         r.list("lines", out.lines, read_body_line) && r.record("totals", out.totals, read_totals);
}

// The single error for any unreadable body, carrying the stored row's number.
store::AppError corrupt(std::string_view number) {
  return store::error_with_param(store::coded_error(store::ErrorCode::E_DEVIS_CORRUPT), "number",
                                 number);
}

} // namespace

template <class W> void write_devis_party(W &w, const Party &party) {
  w.key("customer").begin_object();
  w.key("name").string(party.name);
  w.key("phone");
  put_opt_text(w, party.phone);
  w.key("address");
  put_opt_text(w, party.address);
  w.end_object();
}

template <class W> void write_devis_project_info(W &w, const ProjectInfo &project) {
  w.key("project").begin_object();
  w.key("name").string(project.name);
  w.key("reference");
  put_opt_text(w, project.reference);
  w.key("date");
  put_opt_text(w, project.date);
  w.end_object();
}

// Writes null when there is no drawing, although `write_body_line` only calls it when there is
// one.
template <class W> void write_devis_drawing(W &w, const std::optional<Value> &drawing) {
  w.key("drawing");
  if (drawing)
    w.value(*drawing); // objects come out in byte order of their names
  else
    w.null();
}

// The count is written as an unsigned number, or null when the accessory is counted by length.
template <class W> void write_devis_components(W &w, const std::vector<Component> &components) {
  w.key("components").begin_array();
  for (const Component &c : components) {
    w.begin_object();
    w.key("code").string(c.code);
    w.key("name").string(c.name);
    w.key("count");
    if (c.count)
      records::put_u64(w, *c.count);
    else
      w.null();
    w.key("length");
    put_opt_text(w, c.length);
    w.end_object();
  }
  w.end_array();
}

// The templates are defined only in this file, so these explicit instantiations for the two writer
// types are what other files can link against.
#define TOBREK_BODY_WRITERS(W)                                                                     \
  template void write_devis_party(W &, const Party &);                                             \
  template void write_devis_project_info(W &, const ProjectInfo &);                                \
  template void write_devis_drawing(W &, const std::optional<Value> &);                            \
  template void write_devis_components(W &, const std::vector<Component> &)
TOBREK_BODY_WRITERS(core::json::TextWriter);
TOBREK_BODY_WRITERS(core::json::ValueBuilder);
#undef TOBREK_BODY_WRITERS

// The version leads the object, then the members in the order `read_body` expects them.
std::string write_devis_body(const Body &body) {
  core::json::TextWriter w;
  w.begin_object();
  w.key("version");
  records::put_u64(w, body.version);
  w.key("number").string(body.number);
  w.key("issuedAt").string(body.issued_at);
  w.key("variant");
  put_opt_text(w, body.variant);
  w.key("header").string(body.header);
  w.key("footer").string(body.footer);
  w.key("logo");
  put_opt_text(w, body.logo);
  write_devis_party(w, body.customer);
  write_devis_project_info(w, body.project);
  w.key("showDrawing").boolean(body.show_drawing);
  w.key("showComponents").boolean(body.show_components);
  write_devis_lines(w, body.lines);
  write_devis_totals(w, body.totals);
  w.end_object();
  return w.take();
}

// The checks run in a fixed order: digest, then JSON, then version, then members. The digest is
// compared as exact text, so an uppercase copy of the right hex is refused like any other
// mismatch.
std::expected<Body, store::AppError> read_devis_body(std::string_view number, std::string_view body,
                                                     std::string_view body_sha256) {
  if (core::json::sha256_hex(body) != body_sha256)
    return std::unexpected(corrupt(number));
  auto value = core::json::parse_json(body);
  if (!value)
    return std::unexpected(corrupt(number));
  const Value *version = value->find("version");
  const core::json::Number *n = version != nullptr ? version->as_number() : nullptr;
  // A number that `as_u64` does not give yields none and is unequal to 1. A missing, mistyped or
  // other version is reported with "found": "null" when absent or null, otherwise its compact
  // JSON, for example found=2 for version 2.
  if (n == nullptr || n->as_u64() != std::optional<std::uint64_t>(1)) {
    const bool absent = version == nullptr || version->is_null();
    auto error = store::error_with_param(store::coded_error(store::ErrorCode::E_DEVIS_VERSION),
                                         "number", number);
    return std::unexpected(store::error_with_param(
        std::move(error), "found", absent ? "null" : core::json::write_compact(*version)));
  }
  Body out;
  const TreeReader r(*value);
  if (!read_body(r, out))
    return std::unexpected(corrupt(number));
  return out;
}

// The result points into `articles` and stays valid only while that map is unchanged. It is null
// when "articleId" is missing, not a string, does not parse, or names no article in the map.
const costing::ItemRow *lookup_snapshot_article(const costing::Articles &articles,
                                                const Value &element) {
  const Value *id = element.find("articleId");
  if (id == nullptr || id->as_string() == nullptr)
    return nullptr;
  auto parsed = costing::parse_article_id(*id->as_string());
  if (!parsed)
    return nullptr;
  auto found = articles.find(*parsed);
  return found == articles.end() ? nullptr : &found->second;
}

} // namespace tobrek::app::quotes
