// The frozen body of an issued quote: everything its printed document shows,
// written once as one compact JSON text of version 1 and kept beside its
// SHA-256. Reading a body back checks the digest first, so a body changed
// outside the program is refused rather than shown.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "costing/unit_costs.hpp"
#include "quotes/preview.hpp"
#include "store/error.hpp"
#include "json/value.hpp"
#include "json/writer.hpp"

namespace tobrek::app::quotes {

struct Party {
  std::string name;
  std::optional<std::string> phone;
  std::optional<std::string> address;
  bool operator==(const Party &) const = default;
};

struct ProjectInfo {
  std::string name;
  std::optional<std::string> reference;
  std::optional<std::string> date;
  bool operator==(const ProjectInfo &) const = default;
};

// A typology's name in each language, none where that language has none.
struct Names {
  std::optional<std::string> fr;
  std::optional<std::string> ar;
  std::optional<std::string> en;
  bool operator==(const Names &) const = default;
};

struct GlassArticle {
  std::string code;
  std::string name;
  bool operator==(const GlassArticle &) const = default;
};

struct Component {
  std::string code;
  std::string name;
  std::optional<std::uint64_t> count; // a counted accessory
  std::optional<std::string> length;  // an accessory by length
  bool operator==(const Component &) const = default;
};

struct BodyLine {
  std::string kind; // "construction" or "free"
  std::string label;
  std::optional<Names> typology;
  std::optional<std::string> size;
  std::optional<std::string> glazing;
  bool glass_not_included = false;
  std::optional<GlassArticle> glass;
  std::int64_t quantity_milli = 0;
  std::int64_t unit_price = 0;
  std::int64_t total = 0;
  std::optional<core::json::Value> drawing; // as the plan snapshot froze it
  std::vector<Component> components;
  bool operator==(const BodyLine &) const = default;
};

struct Body {
  std::uint32_t version = 1;
  std::string number;
  std::string issued_at;
  std::optional<std::string> variant;
  std::string header;
  std::string footer;
  std::optional<std::string> logo;
  Party customer;
  ProjectInfo project;
  bool show_drawing = false;
  bool show_components = false;
  std::vector<BodyLine> lines;
  TotalsFigures totals;
  bool operator==(const Body &) const = default;
};

// Each writes one member: its name and its value.
template <class W> void write_devis_party(W &w, const Party &party);
template <class W> void write_devis_project_info(W &w, const ProjectInfo &project);
template <class W> void write_devis_drawing(W &w, const std::optional<core::json::Value> &drawing);
template <class W> void write_devis_components(W &w, const std::vector<Component> &components);

// The body's text: compact, members in declared order, a line's drawing
// and components written only when it has them.
std::string write_devis_body(const Body &body);

// The body of a stored quote row: E_DEVIS_CORRUPT {number} for a digest
// that differs (letter case included), a text that is not JSON or a body
// that does not read; E_DEVIS_VERSION {number, found} for a version other
// than 1. `number` is the row's.
std::expected<Body, store::AppError> read_devis_body(std::string_view number, std::string_view body,
                                                     std::string_view body_sha256);

// The article a snapshot accessory element names by its "articleId" text
// (a signed decimal integer), if the workspace has it.
const costing::ItemRow *lookup_snapshot_article(const costing::Articles &articles,
                                                const core::json::Value &element);

} // namespace tobrek::app::quotes
