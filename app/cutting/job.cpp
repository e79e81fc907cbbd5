/*
 * Turns one project's rows and their evaluations into a job for the bar-cutting optimiser,
 * computing the plan input digest and snapshot in the same pass. The numbered steps run in order:
 * settings in nanometres, then constructions into demands. Next come per-system provenance, the
 * size limits and stock per profile-and-colour group, then the text length limit, duplicate
 * position codes, the digest and the snapshot. Rows that are not ready, or manual rows whose view
 * yields a status, are recorded as excluded and skipped. A missing system, article or bar length,
 * or a breached limit, returns the first error met. The pointers collected for the snapshot point
 * into in.pairs, in.systems and a local deque, all still alive when write_plan_snapshot runs.
 */
#include "cutting/job.hpp"

#include <algorithm>
#include <charconv>
#include <deque>
#include <map>
#include <set>

#include "cutting/input_digest.hpp"
#include "cutting/settings.hpp"
#include "cutting/snapshot.hpp"
#include "lines/manual_results.hpp"
#include "lines/views.hpp"
#include "numbers/quantity.hpp"
#include "store/try.hpp"

namespace tobrek::app::cutting {

namespace num = core::numbers;
using store::ErrorCode;

namespace {

// E_INTERNAL carrying the name of the field or value that could not be mapped.
AppError internal_field(std::string_view field) {
  return store::error_with_param(store::internal_error(), "field", field);
}

// Keeps the exact decimal text next to the rational it came from.
num::Angle angle_of(const num::Rational &degrees) {
  return num::Angle{num::exact_decimal_text(degrees), degrees};
}

// Falls back to the id itself when no profile has it, so the error still names something.
std::string catalogue_profile_code(const core::catalog::System &system, const std::string &id) {
  for (const auto &profile : system.profiles)
    if (profile.id == id)
      return profile.code;
  return id;
}

// The group's article id, read from its profile text; none for a text that
// does not read as a decimal integer with an optional sign.
std::optional<std::int64_t> article_id_of(std::string_view text) {
  // from_chars rejects a leading '+', so it is stripped first: "+42" reads as 42 and "-7" as -7,
  // while "42x" and "+" give none.
  if (text.starts_with('+'))
    text.remove_prefix(1);
  std::int64_t id = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
  if (ec != std::errc{} || end != text.data() + text.size() || text.empty())
    return std::nullopt;
  return id;
}

} // namespace

// Only builds the error; every caller compares the value with its limit before calling.
AppError check_job_limit(std::string_view what, std::uint64_t value, std::uint64_t limit) {
  AppError error = store::coded_error(ErrorCode::E_JOB_TOO_LARGE);
  error = store::error_with_param(std::move(error), "what", what);
  error = store::error_with_value(std::move(error), "value", std::to_string(value));
  return store::error_with_value(std::move(error), "limit", std::to_string(limit));
}

std::expected<PreparedJob, AppError> build_cutting_job(const JobBuildInputs &in) {
  PreparedJob out;
  opt::Job &job = out.job;
  job.id = in.job_id;

  // 1. Settings.
  std::uint64_t *settings[] = {&job.settings.kerf, &job.settings.start_trim, &job.settings.end_trim,
                               &job.settings.min_offcut};
  // Slot i of the settings array receives the value for cutting_setting_keys[i], so both must list
  // the settings in the same order.
  for (std::size_t i = 0; i < std::size(cutting_setting_keys); ++i) {
    auto nm = cutting_setting_nm(in.settings, cutting_setting_keys[i]);
    TOBREK_TRY(nm);
    *settings[i] = *nm;
  }

  // 2-5. Constructions, in pair order.
  std::vector<JobPieceRef> catalogue;
  // A deque, because manual keeps the address of each element, and emplace_back on a deque does
  // not move existing elements.
  std::deque<lines::ManualResults> manual_results;
  std::vector<ManualJobRef> manual;
  std::vector<ExcludedConstruction> excluded;
  // Used when a manual construction has no entry in the lines map, so its view is built from an
  // empty list.
  const std::vector<lines::ManualLine> no_lines;
  for (const auto &pair : in.pairs) {
    const lines::Construction &row = pair.row;
    const lines::EvaluatedConstruction &evaluation = *pair.evaluation;
    if (row.kind == lines::ConstructionKind::manual) {
      auto lines_of = in.manual_lines.find(row.id);
      auto outcome = lines::build_manual_construction_view(
          row, lines_of == in.manual_lines.end() ? no_lines : lines_of->second, in.manual_articles);
      // A status instead of results means this manual construction cannot be cut; it is listed
      // with its first issue, if any, and adds no demands.
      if (auto *status = std::get_if<lines::ManualStatus>(&outcome)) {
        excluded.push_back(ExcludedConstruction{
            row.id, row.position_code, status->status,
            status->issues.empty() ? std::nullopt : std::optional(status->issues.front())});
        continue;
      }
      auto &results =
          manual_results.emplace_back(std::get<lines::ManualResults>(std::move(outcome)));
      job.demands.insert(job.demands.end(), results.pieces.begin(), results.pieces.end());
      manual.push_back(ManualJobRef{&row, &results});
      continue;
    }
    // A row marked ready but without a result is excluded too, keeping its ready status.
    if (evaluation.status != lines::RowStatus::ready || !evaluation.result) {
      excluded.push_back(ExcludedConstruction{
          row.id, row.position_code, evaluation.status,
          evaluation.issues.empty() ? std::nullopt : std::optional(evaluation.issues.front())});
      continue;
    }
    auto system = std::find_if(in.systems.begin(), in.systems.end(), [&](const SystemArticles &s) {
      return s.system->system.id == row.system_id;
    });
    // Every included catalogue row's system should be among in.systems, so a miss here is an
    // internal error.
    if (system == in.systems.end())
      return std::unexpected(internal_field("system"));
    const core::calc::LineResult &result = *evaluation.result;
    std::vector<opt::ProfileCut> pieces;
    pieces.reserve(result.pieces.size());
    for (const auto &piece : result.pieces) {
      // A piece whose profile has no matched article fails the whole job with E_ARTICLE_MISSING,
      // naming the catalogue profile code rather than its id.
      if (!system->profile_articles.contains(piece.profile))
        return std::unexpected(
            store::error_with_value(store::coded_error(ErrorCode::E_ARTICLE_MISSING), "profile",
                                    catalogue_profile_code(system->system->system, piece.profile)));
      pieces.push_back(opt::ProfileCut{
          piece.role, piece.profile,
          opt::LengthRatio{piece.output.value.numerator, piece.output.value.denominator},
          angle_of(piece.ends.start), angle_of(piece.ends.end), piece.quantity,
          lines::convention_of(piece.measuring)});
    }
    // Rows without a colour share a group key with rows whose colour text is empty.
    const std::string colour = row.colour.value_or("");
    // A negative row quantity counts as 0, and each demand is labelled with the construction id.
    // The group key is the article id as text plus the colour, so different profiles mapped to one
    // article and colour share stock.
    auto demands = opt::demands_from_pieces(
        pieces, std::to_string(row.id),
        static_cast<std::uint64_t>(std::max<std::int64_t>(row.quantity, 0)),
        [&](const std::string &profile) -> std::optional<opt::GroupKey> {
          auto article = system->profile_articles.find(profile);
          if (article == system->profile_articles.end())
            return std::nullopt;
          return opt::GroupKey{std::to_string(article->second.id), colour};
        });
    if (!demands)
      return std::unexpected(internal_field("profile"));
    job.demands.insert(job.demands.end(), std::make_move_iterator(demands->begin()),
                       std::make_move_iterator(demands->end()));
    // Only included catalogue rows are recorded, so provenance, duplicate codes and the snapshot
    // see those rows alone.
    catalogue.push_back(JobPieceRef{&row, &evaluation, &*system});
  }

  // 6. Provenance, system by system.
  std::vector<std::optional<core::calc::CalcProvenance>> pins;
  // One pin per system in in.systems order; the first failing check ends the job.
  for (const auto &system : in.systems) {
    auto pin = check_catalogue_provenance(system, catalogue);
    TOBREK_TRY(pin);
    pins.push_back(std::move(*pin));
  }

  // 7-9. Demands, pieces, groups.
  if (job.demands.size() > opt::max_demands)
    return std::unexpected(check_job_limit("demands", job.demands.size(), opt::max_demands));
  // A saturating sum: an overflow pins the total at UINT64_MAX rather than wrapping round to a
  // small count.
  std::uint64_t pieces = 0;
  for (const auto &demand : job.demands)
    if (__builtin_add_overflow(pieces, demand.quantity, &pieces))
      pieces = UINT64_MAX;
  if (pieces > opt::max_pieces)
    return std::unexpected(check_job_limit("pieces", pieces, opt::max_pieces));
  // Demands with zero quantity form no group, so they need neither an article nor stock.
  std::set<opt::GroupKey> groups;
  for (const auto &demand : job.demands)
    if (demand.quantity != 0)
      groups.insert(demand.group);
  if (groups.size() > opt::max_groups)
    return std::unexpected(check_job_limit("groups", groups.size(), opt::max_groups));

  // 10. Stock, group by group.
  std::map<std::string, JobArticle> articles;
  // try_emplace keeps the first article seen under an id, so system profile articles win over
  // manual articles that share it.
  for (const auto &system : in.systems)
    for (const auto &[profile, article] : system.profile_articles)
      articles.try_emplace(std::to_string(article.id),
                           JobArticle{article.id, article.code, article.name, article.supplier,
                                      article.bar_lengths});
  for (const auto &[id, article] : in.manual_articles)
    articles.try_emplace(std::to_string(id), JobArticle{article.id, article.code, article.name,
                                                        article.supplier, article.bar_lengths});
  for (const auto &key : groups) {
    // key.profile is an article id as text, so it must match a key built by std::to_string above.
    auto found = articles.find(key.profile);
    if (found == articles.end())
      return std::unexpected(internal_field(key.profile));
    const JobArticle &article = found->second;
    // An article with no bar lengths cannot be stocked; E_NO_BAR_LENGTH names its code.
    if (article.bar_lengths.empty())
      return std::unexpected(store::error_with_value(store::coded_error(ErrorCode::E_NO_BAR_LENGTH),
                                                     "article", article.code));
    opt::GroupStock stock;
    for (const auto &text : article.bar_lengths) {
      // A stored bar length that does not parse as a length, or does not fit a bounded fraction,
      // is an internal error naming the article.
      auto length = num::parse_quantity(text, num::Dim::length, false);
      if (!length)
        return std::unexpected(internal_field(article.code));
      auto bounded = num::to_bounded_fraction(length->value);
      if (!bounded)
        return std::unexpected(internal_field(article.code));
      stock.bar_lengths.push_back(opt::LengthRatio{bounded->numerator, bounded->denominator});
    }
    if (stock.bar_lengths.size() > opt::max_bar_lengths)
      return std::unexpected(
          check_job_limit("bar_lengths", stock.bar_lengths.size(), opt::max_bar_lengths));
    if (in.use_offcuts) {
      // The group's profile text is read back to an article id. Offcuts match on status available,
      // same item id and same colour, with a length above 0 and no more than max_setting_nm.
      const auto article_id = article_id_of(key.profile);
      std::vector<const OffcutRow *> matches;
      for (const auto &offcut : in.offcuts)
        if (article_id && offcut.status == OffcutStatus::available &&
            offcut.item_id == article_id && offcut.colour == key.colour && offcut.length_nm > 0 &&
            static_cast<std::uint64_t>(offcut.length_nm) <= opt::max_setting_nm)
          matches.push_back(&offcut);
      // Longest first and then by code; stable_sort keeps the input order of full ties. When the
      // list is capped, the longest offcuts are the ones kept.
      std::stable_sort(matches.begin(), matches.end(), [](const OffcutRow *a, const OffcutRow *b) {
        if (a->length_nm != b->length_nm)
          return a->length_nm > b->length_nm;
        return a->code < b->code;
      });
      // The cap is reported with the limit and the matched count before the list is cut down to
      // the limit.
      if (matches.size() > opt::max_offcuts) {
        out.offcut_caps.push_back(
            OffcutCap{article.code, key.colour, opt::max_offcuts, matches.size()});
        matches.resize(opt::max_offcuts);
      }
      for (const OffcutRow *offcut : matches)
        stock.offcuts.push_back(
            opt::StockOffcut{offcut->code, opt::LengthRatio{offcut->length_nm, 1}});
    }
    job.stock.emplace(key, std::move(stock));
  }

  // 11. Texts, in bytes.
  std::size_t longest = job.id.size();
  for (const auto &demand : job.demands)
    longest = std::max(
        {longest, demand.label.size(), demand.group.profile.size(), demand.group.colour.size()});
  for (const auto &[key, stock] : job.stock)
    for (const auto &offcut : stock.offcuts)
      longest = std::max(longest, offcut.id.size());
  if (longest > opt::max_text_bytes)
    return std::unexpected(check_job_limit("text", longest, opt::max_text_bytes));

  // 12. Position codes carried twice or more by included constructions.
  std::map<std::string, std::size_t> code_counts;
  // Only included rows are counted, so an excluded row never makes a code a duplicate; duplicates
  // come out in ascending code order.
  for (const auto &ref : catalogue)
    ++code_counts[ref.row->position_code];
  for (const auto &ref : manual)
    ++code_counts[ref.row->position_code];
  std::vector<std::string> duplicates;
  for (const auto &[code, count] : code_counts)
    if (count > 1)
      duplicates.push_back(code);

  // 13. Input digest over every row, ascending construction id.
  std::map<std::int64_t, std::string> row_digests;
  // Every pair is digested, excluded rows too, as current_plan_input_digest digests every loaded
  // row; emplace keeps the first row of a repeated id.
  for (const auto &pair : in.pairs)
    row_digests.emplace(pair.row.id, construction_row_digest(pair.row));
  std::vector<std::string> digests;
  digests.reserve(row_digests.size());
  // The digests are moved out, since row_digests is not read again.
  for (auto &[id, digest] : row_digests)
    digests.push_back(std::move(digest));
  out.input_digest =
      plan_input_digest(in.systems, digests, in.settings, in.rounding, in.use_offcuts,
                        lines::manual_digest_value(in.manual_lines, in.manual_articles));

  // 14. Snapshot, with one profile article per distinct group profile.
  std::vector<JobArticle> profiles;
  const std::string *last_profile = nullptr;
  for (const auto &key : groups) {
    // Only the previous key is compared, so this yields one article per profile only where groups
    // with equal profiles sit next to each other in the set's order.
    if (last_profile != nullptr && *last_profile == key.profile)
      continue;
    last_profile = &key.profile;
    // Step 10 already returned for any group profile without an article, so this lookup finds one
    // for each distinct profile.
    if (auto found = articles.find(key.profile); found != articles.end())
      profiles.push_back(found->second);
  }
  SnapshotParts parts;
  parts.systems = &in.systems;
  parts.pins = pins;
  parts.settings = &in.settings;
  parts.catalogue = catalogue;
  parts.manual = manual;
  parts.excluded = excluded;
  parts.duplicate_codes = duplicates;
  parts.profiles = profiles;
  // parts holds pointers to the inputs and to these locals, so the snapshot is written while all
  // of them are still in scope.
  out.snapshot = write_plan_snapshot(parts);
  return out;
}

} // namespace tobrek::app::cutting
