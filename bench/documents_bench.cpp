// The workshop pack of a project of 500 constructions, through the real
// workspace thread once its plan is made and released: the whole pack as the
// page receives it, and the pack's lists written as the CSV files' bytes.
#include <benchmark/benchmark.h>

#include <future>

#include "documents/csv.hpp"
#include "lines_project.hpp"
#include "shell/bridge.hpp"
#include "workspace/reply.hpp"

namespace {

using namespace tobrek::app;

// The project with its released plan, and the workspace thread serving it.
class Released {
public:
  Released() {
    (void)p_.conn
        .exec("INSERT INTO cutting_settings (key, value) VALUES ('kerf', '3mm'), "
              "('start_trim', '10mm'), ('end_trim', '10mm'), ('min_offcut', '300mm');"
              "INSERT INTO workshop_rounding (output_kind, mode, increment) VALUES "
              "('cut_length', 'half_even', '1mm'), ('glass_dimension', 'half_even', '1mm'), "
              "('gasket_length', 'half_even', '1mm')")
        .value();
    auto ended = ended_;
    handle_ = shell::spawn_workspace_thread(
        {p_.dir / "tobrek-workspace.sqlite", {}, &store::system_clock(), [ended] {
           ended->set_value();
         }});
    if (!handle_)
      return;
    for (workspace::WorkspaceRequest request :
         {workspace::WorkspaceRequest(workspace::CutOptimize{1, false}),
          workspace::WorkspaceRequest(workspace::CutRelease{1})})
      if (auto done = call(std::move(request)); !done) {
        error_ = store::fmt_app_error(done.error());
        return;
      }
  }
  ~Released() {
    const bool started = handle_.has_value();
    handle_ = std::unexpected(store::AppError::other("done"));
    if (started)
      ended_->get_future().wait();
  }
  std::expected<workspace::Reply, store::AppError> call(workspace::WorkspaceRequest request) {
    return shell::wait_workspace_reply(shell::send_workspace_request(*handle_, std::move(request)));
  }
  std::optional<std::string> error() const {
    if (!handle_)
      return "the workspace thread did not start";
    return error_;
  }

private:
  tobrek::bench::Project p_;
  std::shared_ptr<std::promise<void>> ended_ = std::make_shared<std::promise<void>>();
  std::expected<shell::WorkspaceHandle, store::AppError> handle_ =
      std::unexpected(store::AppError::other("not started"));
  std::optional<std::string> error_;
};

// The pack of the documents, or none once the benchmark is told why.
std::optional<documents::PackView> pack_of(Released &r, benchmark::State &state,
                                           std::vector<std::string> documents) {
  auto reply =
      r.call(workspace::PackViewRequest{documents::PackRequest{1, std::move(documents), "fr"}});
  if (!reply) {
    state.SkipWithError(store::fmt_app_error(reply.error()).c_str());
    return std::nullopt;
  }
  return std::move(std::get<workspace::reply::Pack>(*reply).value);
}

void pack_view_500_constructions(benchmark::State &state) {
  Released r;
  if (auto e = r.error()) {
    state.SkipWithError(e->c_str());
    return;
  }
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto pack = pack_of(r, state, {"cut_list", "bars", "glass", "accessories", "constructions"});
    if (!pack)
      break;
    auto text = workspace::serialize_reply_text(workspace::reply::Pack{std::move(*pack)});
    bytes = text ? text->size() : 0;
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["answer_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(pack_view_500_constructions)->Unit(benchmark::kMillisecond)->UseRealTime();

// What the CSV export computes before writing: the pack of its three lists
// and the bytes of the three files.
void csv_lists_500_constructions(benchmark::State &state) {
  Released r;
  if (auto e = r.error()) {
    state.SkipWithError(e->c_str());
    return;
  }
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto pack = pack_of(r, state, {"cut_list", "glass", "accessories"});
    if (!pack)
      break;
    bytes = 0;
    for (const std::string_view list : {"cut_list", "glass", "accessories"})
      bytes +=
          documents::write_csv_file(documents::csv_pack_list_rows(*pack, list, store::Lang::fr))
              .size();
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["csv_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(csv_lists_500_constructions)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
