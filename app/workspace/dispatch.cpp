/*
 * Routes each workspace request to the domain code that serves it. dispatch_workspace_message
 * visits the request variant with a Switch built for that one message, holding the actor and the
 * message's cancel flag; the matching overload calls the handler against the actor's connection
 * and in-memory caches and wraps its result in that request's reply type, while a failing step
 * returns its AppError through TOBREK_TRY. CutOptimize alone answers with a job for the serving
 * loop rather than a result. Private helpers build the shared contexts, take time stamps and check
 * system ids before catalogue commands run.
 */
#include "workspace/dispatch.hpp"

#include "catalogue/bench.hpp"
#include "catalogue/drafts.hpp"
#include "catalogue/formula_check.hpp"
#include "catalogue/publish.hpp"
#include "catalogue/published.hpp"
#include "catalogue/report.hpp"
#include "catalogue/revisions.hpp"
#include "catalogue/test_cases.hpp"
#include "catalogue/validated.hpp"
#include "costing/job_cost.hpp"
#include "costing/order_list.hpp"
#include "cutting/bar_views.hpp"
#include "cutting/release.hpp"
#include "cutting/settings.hpp"
#include "cutting/stock.hpp"
#include "documents/pack_view.hpp"
#include "lines/manual_lines.hpp"
#include "lines/rows.hpp"
#include "pricing/articles.hpp"
#include "pricing/families.hpp"
#include "pricing/finishes.hpp"
#include "pricing/price_import.hpp"
#include "pricing/prices.hpp"
#include "projects/customers.hpp"
#include "projects/projects.hpp"
#include "quotes/free_lines.hpp"
#include "quotes/issue.hpp"
#include "quotes/logo.hpp"
#include "quotes/preview.hpp"
#include "quotes/print_data.hpp"
#include "quotes/rates.hpp"
#include "quotes/settings.hpp"
#include "quotes/variant.hpp"
#include "store/time.hpp"
#include "store/try.hpp"
#include "workspace/edit.hpp"
#include "workspace/optimize.hpp"
#include "workspace/project_header.hpp"
#include "workspace/refresh.hpp"
#include "workspace/undo_redo.hpp"

namespace tobrek::app::workspace {

namespace {

// One overload per request: the switch's own checks, the domain's handler,
// and the Reply it answers with.
struct Switch {
  // Held by reference: handlers change the thread's one actor in place, and a Switch lives only
  // for one message.
  WorkspaceActor &actor;
  // The message's cancel flag, passed to the handlers that take one (rounding save, project open,
  // optimisation start, rate save, system check, publish, validation, test bench and marking).
  const core::CancelFlag &cancel;

  WorkspaceResult operator()(GetRounding &) const {
    // Answered from the in-memory policies alone; nothing is read from the file.
    return reply::Rounding{get_rounding_settings(actor.workshop_policies)};
  }
  WorkspaceResult operator()(SetRounding &request) const {
    TOBREK_TRY(set_rounding_settings(actor, request.settings, cancel));
    // The answer is read back from the actor's policies after the save, not echoed from the
    // request.
    return reply::Rounding{get_rounding_settings(actor.workshop_policies)};
  }
  // The sender has already set the run's flag.
  WorkspaceResult operator()(CutCancel &) const { return reply::Done{}; }
  // The job only: the serving loop hands it to an "optimize" thread.
  Dispatched operator()(CutOptimize &request) const {
    auto run = start_optimization(actor, request.project, request.use_offcuts, cancel);
    if (!run)
      return WorkspaceResult(std::unexpected(std::move(run.error())));
    return StartOptimizer{std::move(*run)};
  }
  WorkspaceResult operator()(OptimizeDone &request) const {
    // The finished optimisation comes back as a message of its own and is stored here on the
    // workspace thread; the answer is the resulting cut view.
    auto view = store_draft_plan(actor, request, cancel);
    TOBREK_TRY(view);
    return reply::Cut{std::move(*view)};
  }
  WorkspaceResult operator()(CutViewRequest &request) const {
    // cut_view_context gathers the actor's connection, systems, rounding and row digests for the
    // cutting, costing, document and quote handlers.
    auto ctx = cut_view_context(actor);
    auto view = cutting::load_cut_view(ctx, request.project);
    TOBREK_TRY(view);
    return reply::Cut{std::move(*view)};
  }
  WorkspaceResult operator()(OpenProject &request) const {
    ProjectContext ctx = project_context(actor);
    auto reply = open_project(ctx, request.id, cancel);
    TOBREK_TRY(reply);
    return reply::Opened{std::move(*reply)};
  }
  WorkspaceResult operator()(Undo &request) const { return step(request.project, true); }
  WorkspaceResult operator()(Redo &request) const { return step(request.project, false); }
  // Undo and redo share one path; the flag picks the direction, true for undo.
  WorkspaceResult step(std::int64_t project, bool undo) const {
    ProjectContext ctx = project_context(actor);
    auto reply = undo_redo_project(ctx, project, undo);
    TOBREK_TRY(reply);
    return reply::Edited{std::move(*reply)};
  }
  WorkspaceResult operator()(Edit &request) const {
    ProjectContext ctx = project_context(actor);
    // The edit takes its time stamps from the actor's clock, which tests replace with a fixed one.
    auto reply = apply_project_edit(ctx, *actor.clock, request.project, request.op);
    TOBREK_TRY(reply);
    return reply::Edited{std::move(*reply)};
  }
  WorkspaceResult operator()(ManualLines &request) const {
    auto lines = lines::list_manual_lines(actor.connection, request.construction);
    TOBREK_TRY(lines);
    return reply::ManualLines{std::move(*lines)};
  }
  WorkspaceResult operator()(Trace &request) const {
    // The trace is read from the evaluated project states held in memory, not from the file.
    auto trace =
        lines::trace_output(actor.projects.project_states, request.construction, request.output);
    TOBREK_TRY(trace);
    return reply::Trace{std::move(*trace)};
  }
  WorkspaceResult operator()(GetCuttingSettings &) const {
    auto view = cutting::get_cutting_settings(actor.connection);
    TOBREK_TRY(view);
    return reply::Cutting{std::move(*view)};
  }
  WorkspaceResult operator()(SetCuttingSettings &request) const {
    auto view = cutting::set_cutting_settings(actor.connection, request.settings);
    TOBREK_TRY(view);
    return reply::Cutting{std::move(*view)};
  }
  WorkspaceResult operator()(StockList &request) const {
    auto stock = cutting::list_stock(actor.connection, request.status);
    TOBREK_TRY(stock);
    return reply::Stock{std::move(*stock)};
  }
  WorkspaceResult operator()(StockProfiles &) const {
    auto profiles = cutting::list_stock_profiles(actor.connection);
    TOBREK_TRY(profiles);
    return reply::StockProfiles{std::move(*profiles)};
  }
  // One time stamp per stock change, taken before the handler runs.
  WorkspaceResult operator()(StockAdd &request) const {
    const std::string now = store::now_rfc3339(*actor.clock);
    auto added = cutting::add_stock_offcut(actor.connection, request.item_id, request.colour,
                                           request.length, now);
    TOBREK_TRY(added);
    return reply::StockItem{std::move(*added)};
  }
  WorkspaceResult operator()(StockDiscard &request) const {
    const std::string now = store::now_rfc3339(*actor.clock);
    TOBREK_TRY(cutting::discard_offcut(actor.connection, request.id, now));
    return reply::Done{};
  }
  // Both answer the cut view once their transaction is committed.
  WorkspaceResult operator()(CutRelease &request) const {
    auto ctx = cut_view_context(actor);
    // The view is loaded only after the release succeeds; a refused release answers its error and
    // reads nothing.
    TOBREK_TRY(cutting::release_plan(ctx.conn, ctx.systems, ctx.rounding, ctx.row_digests,
                                     request.project, *actor.clock));
    return cut_view(ctx, request.project);
  }
  WorkspaceResult operator()(CutCancelRelease &request) const {
    auto ctx = cut_view_context(actor);
    TOBREK_TRY(cutting::cancel_release(actor.connection, request.project, *actor.clock));
    return cut_view(ctx, request.project);
  }
  // Static, so both release handlers share one reload of the view from the same context.
  static WorkspaceResult cut_view(cutting::CutViewContext &ctx, std::int64_t project) {
    auto view = cutting::load_cut_view(ctx, project);
    TOBREK_TRY(view);
    return reply::Cut{std::move(*view)};
  }
  WorkspaceResult operator()(CutBars &request) const {
    auto bars = cutting::load_cut_bars(actor.connection, request.project, request.group);
    TOBREK_TRY(bars);
    return reply::Bars{std::move(*bars)};
  }
  WorkspaceResult operator()(PackViewRequest &request) const {
    auto ctx = cut_view_context(actor);
    auto pack = documents::load_pack_view(ctx, *actor.clock, request.request);
    TOBREK_TRY(pack);
    return reply::Pack{std::move(*pack)};
  }
  // The chosen plan is not part of the answer.
  WorkspaceResult operator()(CostView &request) const {
    auto ctx = cut_view_context(actor);
    auto view = costing::build_cost_view(ctx, request.project, request.lang);
    TOBREK_TRY(view);
    return reply::Cost{std::move(view->cost)};
  }
  WorkspaceResult operator()(OrderListData &request) const {
    auto ctx = cut_view_context(actor);
    auto order = costing::load_order_list(ctx, request.project, request.lang, request.with_prices);
    TOBREK_TRY(order);
    return reply::Order{std::move(*order)};
  }
  WorkspaceResult operator()(OrderPrintData &request) const {
    auto ctx = cut_view_context(actor);
    auto doc = costing::order_print_data(ctx, *actor.clock, request.project, request.lang,
                                         request.with_prices);
    TOBREK_TRY(doc);
    return reply::OrderPrint{std::move(*doc)};
  }
  WorkspaceResult operator()(DevisSettingsGet &) const {
    return answer_as<reply::DevisSettings>(quotes::get_devis_settings(actor.connection));
  }
  // The record as received, once stored.
  WorkspaceResult operator()(DevisSettingsSet &request) const {
    TOBREK_TRY(quotes::set_devis_settings(actor.connection, request.settings, now()));
    return reply::DevisSettings{std::move(request.settings)};
  }
  WorkspaceResult operator()(RatesList &request) const {
    return answer_as<reply::Rates>(quotes::list_rates(actor.connection, request.lang));
  }
  WorkspaceResult operator()(RateSave &request) const {
    return answer_as<reply::Rates>(
        quotes::save_rate(actor.connection, {actor.loaded_example, actor.published_systems}, cancel,
                          request.fields, request.lang));
  }
  WorkspaceResult operator()(RateDelete &request) const {
    return answer_as<reply::Rates>(
        quotes::delete_rate(actor.connection, request.system, request.typology, request.lang));
  }
  WorkspaceResult operator()(ProjectLinesList &request) const {
    return answer_as<reply::ProjectLines>(
        quotes::list_project_lines(actor.connection, request.project, request.lang));
  }
  WorkspaceResult operator()(ProjectLineSave &request) const {
    return answer_as<reply::ProjectLines>(quotes::save_project_line(
        actor.connection, request.project, request.id, request.fields, request.lang, now()));
  }
  WorkspaceResult operator()(ProjectLineDelete &request) const {
    return answer_as<reply::ProjectLines>(
        quotes::delete_project_line(actor.connection, request.project, request.id, request.lang));
  }
  WorkspaceResult operator()(DevisOptionsSet &request) const {
    TOBREK_TRY(quotes::set_devis_options(actor.connection, request.project, request.options));
    return reply::Done{};
  }
  WorkspaceResult operator()(DevisPreview &request) const {
    auto ctx = cut_view_context(actor);
    return answer_as<reply::Devis>(quotes::devis_preview(ctx, request.project, request.lang));
  }
  // The issue time is taken once, before the handler runs.
  WorkspaceResult operator()(DevisIssue &request) const {
    auto ctx = cut_view_context(actor);
    return answer_as<reply::DevisItem>(
        quotes::issue_devis_for_project(ctx, *actor.clock, request.project, request.lang, now()));
  }
  WorkspaceResult operator()(DevisList &request) const {
    return answer_as<reply::DevisList>(
        quotes::list_devis(actor.connection, *actor.clock, request.project, request.lang));
  }
  WorkspaceResult operator()(DevisPrintData &request) const {
    auto row = quotes::load_devis(actor.connection, request.id);
    TOBREK_TRY(row);
    // load_devis yields an optional row; a missing quote becomes a not-found error naming the
    // requested id.
    if (!*row)
      return std::unexpected(store::not_found_error(request.id));
    return answer_as<reply::DevisPrint>(
        quotes::devis_print_data(**row, request.lang, *actor.clock));
  }
  WorkspaceResult operator()(DuplicateVariant &request) const {
    return answer_as<reply::Project>(
        quotes::duplicate_project_variant(actor.connection, request.project, now()));
  }
  WorkspaceResult operator()(LogoStore &request) const {
    TOBREK_TRY(quotes::set_devis_logo(actor.connection, request.data_url, now()));
    return reply::Done{};
  }
  WorkspaceResult operator()(LogoClear &) const {
    TOBREK_TRY(quotes::set_devis_logo(actor.connection, std::nullopt, now()));
    return reply::Done{};
  }
  WorkspaceResult operator()(LogoGet &) const {
    return answer_as<reply::Logo>(quotes::get_devis_logo(actor.connection));
  }
  WorkspaceResult operator()(Catalogue &request) const {
    // With no system named, the built-in example's view is built from memory; otherwise
    // check_system_available loads the named system first and its refusal is the answer.
    if (!request.system)
      return reply::Catalogue{catalogue::build_catalogue_view(actor.loaded_example)};
    auto loaded = catalogue::check_system_available(
        actor.connection, {actor.loaded_example, actor.published_systems}, *request.system, cancel);
    TOBREK_TRY(loaded);
    return reply::Catalogue{catalogue::build_catalogue_view(*loaded)};
  }

  WorkspaceResult operator()(ListCustomers &) const {
    // Construction counts per project are read once and handed to the listing.
    auto counts = lines::count_project_constructions(actor.connection);
    TOBREK_TRY(counts);
    auto list = projects::list_customers(actor.connection, *actor.clock, *counts);
    TOBREK_TRY(list);
    return reply::Customers{std::move(*list)};
  }
  WorkspaceResult operator()(CreateCustomer &request) const {
    auto row = projects::create_customer(actor.connection, *actor.clock, request.fields);
    TOBREK_TRY(row);
    return reply::Customer{std::move(*row)};
  }
  WorkspaceResult operator()(UpdateCustomer &request) const {
    auto row =
        projects::update_customer(actor.connection, *actor.clock, request.id, request.fields);
    TOBREK_TRY(row);
    return reply::Customer{std::move(*row)};
  }
  WorkspaceResult operator()(DeleteCustomer &request) const {
    auto projects = projects::delete_customer(actor.connection, request.id, request.safety_copy);
    TOBREK_TRY(projects);
    // Each project id returned by delete_customer has its cached state dropped, so no evaluation,
    // history or digest of a deleted project remains in memory.
    for (const std::int64_t project : *projects)
      forget_project_state(actor.projects, project);
    return reply::Done{};
  }

  WorkspaceResult operator()(ListProjects &request) const {
    ProjectContext ctx = project_context(actor);
    // A lazy summary: list_projects calls it per project, and each call evaluates that project
    // into the caches if it is not there yet, then summarises from them.
    const projects::Summarize summarize =
        [&ctx](std::int64_t project) -> std::expected<ProjectSummary, store::AppError> {
      TOBREK_TRY(ensure_project_state(ctx, project));
      return summarize_project(ctx.caches, project);
    };
    auto counts = lines::count_project_constructions(actor.connection);
    TOBREK_TRY(counts);
    auto list = projects::list_projects(actor.connection, *actor.clock, request.customer, summarize,
                                        *counts);
    TOBREK_TRY(list);
    return reply::Projects{std::move(*list)};
  }
  WorkspaceResult operator()(CreateProject &request) const {
    auto row =
        projects::create_project(actor.connection, *actor.clock, request.customer, request.fields);
    TOBREK_TRY(row);
    return reply::Project{std::move(*row)};
  }
  // The header change joins the project's history only when something was
  // written; the answer is built from the change either way.
  WorkspaceResult operator()(UpdateProject &request) const {
    ProjectContext ctx = project_context(actor);
    // The project is evaluated before anything is written, so one that cannot be evaluated is
    // refused with the file untouched.
    TOBREK_TRY(ensure_project_state(ctx, request.id));
    auto update = update_project(actor.connection, *actor.clock, request.id, request.fields);
    TOBREK_TRY(update);
    if (update->changed)
      lines::push_project_history(ctx.caches.histories[request.id],
                                  lines::HistoryEntry{"update_project", {update->change}, {}});
    // The refresh takes a span of changes; here it is the single header change, length one.
    auto reply = refresh_project_state(ctx, request.id, std::span(&update->change, 1), false, {});
    TOBREK_TRY(reply);
    return reply::Edited{std::move(*reply)};
  }
  WorkspaceResult operator()(DeleteProject &request) const {
    TOBREK_TRY(projects::delete_project(actor.connection, request.id, request.safety_copy));
    forget_project_state(actor.projects, request.id);
    return reply::Done{};
  }
  // The articles and their prices. Each change takes one time stamp.
  std::string now() const { return store::now_rfc3339(*actor.clock); }
  pricing::LoadCatalogueSystems catalogue_systems() const {
    // A deferred loader capturing this: the published systems are read only when the pricing
    // function calls it, and only during this handler's call.
    return [this] {
      return catalogue::load_published_systems(actor.connection, actor.loaded_example->system);
    };
  }
  template <class T> static WorkspaceResult answer(std::expected<T, store::AppError> value) {
    TOBREK_TRY(value);
    // A void result answers Done; any other result is taken as an id, e.g. a created article's new
    // row id becomes reply::Id.
    if constexpr (std::is_void_v<T>)
      return reply::Done{};
    else
      return reply::Id{*value};
  }
  WorkspaceResult operator()(ItemsList &request) const {
    auto items = pricing::list_items(actor.connection, request.filter, request.lang);
    TOBREK_TRY(items);
    return reply::Items{std::move(*items)};
  }
  WorkspaceResult operator()(ItemsCreate &request) const {
    return answer(pricing::create_item(actor.connection, request.input, now()));
  }
  WorkspaceResult operator()(ItemsUpdate &request) const {
    return answer(pricing::update_item(actor.connection, request.id, request.input, now()));
  }
  WorkspaceResult operator()(ItemsQuickAdd &request) const {
    return answer(pricing::quick_add_item(actor.connection, request.input, now()));
  }
  WorkspaceResult operator()(ItemsDelete &request) const {
    return answer(pricing::delete_item(actor.connection, request.id, catalogue_systems()));
  }
  WorkspaceResult operator()(ItemsRenameSupplier &request) const {
    return answer(pricing::rename_supplier(actor.connection, request.from, request.to,
                                           catalogue_systems(), now()));
  }
  WorkspaceResult operator()(PricesSet &request) const {
    return answer(pricing::set_price(actor.connection, request.item, request.finish, request.amount,
                                     request.lang, now()));
  }
  WorkspaceResult operator()(PricesClear &request) const {
    return answer(pricing::clear_price(actor.connection, request.item, request.finish));
  }

  // A change of finishes, colours or families answers with the list read
  // after it; a refused change answers its error and reads nothing.
  WorkspaceResult finishes(std::expected<void, store::AppError> changed = {}) const {
    // The default argument is success, so the plain list requests go through the same path with
    // nothing to check.
    TOBREK_TRY(changed);
    auto list = pricing::load_finishes(actor.connection);
    TOBREK_TRY(list);
    return reply::Finishes{std::move(*list)};
  }
  WorkspaceResult colours(std::expected<void, store::AppError> changed = {}) const {
    TOBREK_TRY(changed);
    auto list = pricing::load_colours(actor.connection);
    TOBREK_TRY(list);
    return reply::Colours{std::move(*list)};
  }
  WorkspaceResult families(store::Lang lang,
                           std::expected<void, store::AppError> changed = {}) const {
    TOBREK_TRY(changed);
    auto list = pricing::list_families(actor.connection, lang);
    TOBREK_TRY(list);
    return reply::Families{std::move(*list)};
  }
  WorkspaceResult operator()(FinishesList &) const { return finishes(); }
  WorkspaceResult operator()(FinishesCreate &request) const {
    return finishes(pricing::create_finish(actor.connection, request.name));
  }
  WorkspaceResult operator()(FinishesRename &request) const {
    return finishes(pricing::rename_finish(actor.connection, request.id, request.name));
  }
  WorkspaceResult operator()(FinishesDelete &request) const {
    return finishes(pricing::delete_finish(actor.connection, request.id));
  }
  WorkspaceResult operator()(ColoursList &) const { return colours(); }
  WorkspaceResult operator()(ColoursCreate &request) const {
    return colours(pricing::create_colour(actor.connection, request.name, request.finish));
  }
  WorkspaceResult operator()(ColoursUpdate &request) const {
    return colours(
        pricing::update_colour(actor.connection, request.id, request.name, request.finish));
  }
  WorkspaceResult operator()(ColoursDelete &request) const {
    return colours(pricing::delete_colour(actor.connection, request.id));
  }
  WorkspaceResult operator()(FamiliesList &request) const { return families(request.lang); }
  WorkspaceResult operator()(FamiliesCreate &request) const {
    // Create and update take the language from their input record; list and delete carry it on the
    // request itself.
    return families(request.input.lang, pricing::create_family(actor.connection, request.input));
  }
  WorkspaceResult operator()(FamiliesUpdate &request) const {
    return families(request.input.lang,
                    pricing::update_family(actor.connection, request.id, request.input));
  }
  WorkspaceResult operator()(FamiliesDelete &request) const {
    return families(request.lang, pricing::delete_family(actor.connection, request.id));
  }
  WorkspaceResult operator()(ImportPreviewRequest &request) const {
    return answer_as<reply::ImportPreview>(
        pricing::preview_import(actor.connection, request.rows, request.mapping, request.lang));
  }
  WorkspaceResult operator()(ImportApplyRequest &request) const {
    return answer_as<reply::ImportDone>(pricing::apply_import(
        actor.connection, request.rows, request.mapping, request.file_name, request.lang, now()));
  }
  WorkspaceResult operator()(ImportRevertRequest &request) const {
    return answer_as<reply::ImportReverted>(
        pricing::revert_import(actor.connection, request.id, request.lang, now()));
  }

  catalogue::DraftContext drafts() const {
    // Built afresh per call from the actor's connection, clock, example system and draft
    // histories.
    return {actor.connection, *actor.clock, actor.loaded_example->system, actor.draft_histories};
  }
  // Every catalogue command that names a system has it checked first.
  template <class Handler>
  static WorkspaceResult named(std::string_view system, Handler &&handler) {
    // check_system_id yields an error only for a bad id; then the handler never runs, so no
    // catalogue handler sees an unchecked system id.
    if (auto bad = catalogue::check_system_id(system))
      return std::unexpected(std::move(*bad));
    return handler();
  }
  template <class Reply, class T>
  static WorkspaceResult answer_as(std::expected<T, store::AppError> result) {
    TOBREK_TRY(result);
    // Wraps any successful value in the named reply type; an error passes through unchanged.
    return Reply{std::move(*result)};
  }
  WorkspaceResult operator()(CatalogueDuplicate &r) const {
    return named(r.source, [&] {
      auto ctx = drafts();
      return answer_as<reply::Draft>(catalogue::duplicate_system(ctx, r.source, r.new_id));
    });
  }
  WorkspaceResult operator()(CatalogueDelete &r) const {
    // The explicit return type is needed because the lambda returns both an error and Done.
    return named(r.system, [&]() -> WorkspaceResult {
      auto ctx = drafts();
      TOBREK_TRY(catalogue::delete_system(ctx, r.system));
      return reply::Done{};
    });
  }
  WorkspaceResult operator()(DraftOpen &r) const {
    return named(r.system, [&] {
      auto ctx = drafts();
      return answer_as<reply::Draft>(catalogue::open_draft(ctx, r.system));
    });
  }
  WorkspaceResult operator()(DraftGet &r) const {
    return named(r.system, [&] {
      auto ctx = drafts();
      return answer_as<reply::Draft>(catalogue::get_draft(ctx, r.system));
    });
  }
  WorkspaceResult operator()(DraftEdit &r) const {
    return named(r.system, [&] {
      auto ctx = drafts();
      return answer_as<reply::Draft>(catalogue::apply_draft_op(ctx, r.system, r.op));
    });
  }
  WorkspaceResult operator()(DraftUndo &r) const {
    return named(r.system, [&] {
      auto ctx = drafts();
      return answer_as<reply::Draft>(catalogue::undo_redo_draft(ctx, r.system, true));
    });
  }
  WorkspaceResult operator()(DraftRedo &r) const {
    return named(r.system, [&] {
      auto ctx = drafts();
      return answer_as<reply::Draft>(catalogue::undo_redo_draft(ctx, r.system, false));
    });
  }
  WorkspaceResult operator()(CataloguePublish &r) const {
    return named(r.system, [&] {
      catalogue::PublishContext ctx{
          actor.connection, *actor.clock, actor.published_systems, actor.draft_histories,
          // Only the evaluation goes: the rows, their history and their
          // digests do not depend on the revision.
          [this](std::int64_t project) { actor.projects.project_states.erase(project); }};
      return answer_as<reply::Published>(catalogue::publish_system(ctx, r.system, r.note, cancel));
    });
  }
  WorkspaceResult operator()(CheckFormula &r) const {
    return named(r.system, [&] {
      return answer_as<reply::Formula>(catalogue::check_catalogue_formula(
          actor.connection, actor.loaded_example->system, r.system, r.typology, r.field, r.text));
    });
  }
  WorkspaceResult operator()(CatalogueValidate &r) const {
    return named(r.system, [&] {
      return answer_as<reply::Validation>(catalogue::validate_catalogue(
          actor.connection, actor.loaded_example->system, r.system, cancel));
    });
  }
  catalogue::BenchContext bench() const {
    // The bench context carries the message's cancel flag so a test run or trace can stop early.
    return {actor.connection, actor.loaded_example->system, actor.workshop_policies, cancel};
  }
  WorkspaceResult operator()(TestList &r) const {
    return named(r.system, [&] {
      return answer_as<reply::Tests>(catalogue::list_tests(actor.connection, r.system));
    });
  }
  WorkspaceResult operator()(TestSave &r) const {
    return named(r.system, [&] {
      return answer_as<reply::Id>(catalogue::save_test(actor.connection, *actor.clock,
                                                       actor.loaded_example->system, r.system, r.id,
                                                       r.test_case));
    });
  }
  WorkspaceResult operator()(TestDelete &r) const {
    return named(r.system, [&]() -> WorkspaceResult {
      // The error is forwarded by hand and a success answers Done, since delete_test yields no
      // value to wrap.
      if (auto done = catalogue::delete_test(actor.connection, r.system, r.id); !done)
        return std::unexpected(std::move(done.error()));
      return reply::Done{};
    });
  }
  WorkspaceResult operator()(TestRun &r) const {
    return named(r.system, [&] {
      return answer_as<reply::Bench>(
          catalogue::run_test(bench(), r.system, r.test_case, r.revision));
    });
  }
  WorkspaceResult operator()(TestTrace &r) const {
    return named(r.system, [&] {
      return answer_as<reply::Trace>(
          catalogue::trace_test(bench(), r.system, r.test_case, r.revision, r.output));
    });
  }
  // The mark reads the rounding as the page does, in the workspace's order.
  template <class Handler>
  WorkspaceResult marking(std::string_view system, Handler &&handler) const {
    return named(system, [&] {
      // The settings list is read from the policies at marking time and passed alongside the
      // policies themselves.
      const auto settings = get_rounding_settings(actor.workshop_policies);
      catalogue::MarkContext ctx{actor.connection, *actor.clock, actor.loaded_example->system,
                                 actor.workshop_policies, settings};
      return answer_as<reply::ValidationStatus>(handler(ctx));
    });
  }
  WorkspaceResult operator()(MarkValidated &r) const {
    return marking(r.system, [&](const catalogue::MarkContext &ctx) {
      return catalogue::mark_validated(ctx, r.system, cancel);
    });
  }
  WorkspaceResult operator()(ValidationStatusRequest &r) const {
    return marking(r.system, [&](const catalogue::MarkContext &ctx) {
      return catalogue::validation_status(ctx, r.system);
    });
  }
  WorkspaceResult operator()(CatalogueSystems &) const {
    auto rows = catalogue::list_catalogue_systems(actor.connection, actor.loaded_example->system);
    TOBREK_TRY(rows);
    return reply::Systems{std::move(*rows)};
  }
};

} // namespace

Dispatched dispatch_workspace_message(WorkspaceActor &actor, WorkspaceRequest &request,
                                      const core::CancelFlag &cancel) {
  // A fresh Switch per message; each overload's result converts to Dispatched, and CutOptimize's
  // already is one.
  return std::visit([&](auto &r) -> Dispatched { return Switch{actor, cancel}(r); }, request);
}

} // namespace tobrek::app::workspace
