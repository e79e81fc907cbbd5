// The workshop pack of the self-test's order sheet (all five documents, 44
// pages in French) printed to PDF as the pack export does it: the real page
// in a hidden window of a real headless Chromium, its ready signal through
// the loopback server, the PDF written. Timed from the print's start (the
// window opening) to the page's ready signal, and to the PDF written and
// the window closed. The print browser is started once before the timing,
// as a program that has printed before has it.
//
// Run it on two cores as a workshop laptop has them:
//   taskset -c 2,3 build/bench/print_bench
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include <unistd.h>

#include "backup/backup.hpp"
#include "documents/pdf_export.hpp"
#include "platform/embedded_page.hpp"
#include "platform/printing.hpp"
#include "selftest/plan_steps.hpp"
#include "selftest/requests.hpp"
#include "shell/bridge.hpp"
#include "store/temp_dir.hpp"
#include "json/reader.hpp"

namespace {

using namespace tobrek::app;
namespace fs = std::filesystem;
namespace json = tobrek::core::json;
namespace platform = tobrek::platform;
using Clock = std::chrono::steady_clock;

// The pack's print script, made through the self-test's own steps on a
// fresh workspace: the order sheet entered, optimised and released.
std::expected<std::string, std::string> pack_script(const fs::path &dir,
                                                    const std::string &language) {
  const fs::path file = dir / "tobrek-workspace.sqlite";
  if (auto made = backup::open_workspace_db(file); !made)
    return std::unexpected(store::fmt_app_error(made.error()));
  auto ended = std::make_shared<std::promise<void>>();
  auto handle = shell::spawn_workspace_thread(
      {file, {}, &store::system_clock(), [ended] { ended->set_value(); }});
  if (!handle)
    return std::unexpected(store::fmt_app_error(handle.error()));
  const selftest::WorkspaceClient ws = [&](workspace::WorkspaceRequest request) {
    return shell::wait_workspace_reply(shell::send_workspace_request(*handle, std::move(request)));
  };
  std::expected<std::string, std::string> script = std::unexpected("no plan");
  auto plan = selftest::plan_roundtrip_step(ws);
  if (!plan.project) {
    script =
        std::unexpected(plan.outcome ? "no project" : store::fmt_app_error(plan.outcome.error()));
  } else {
    std::vector<std::string> documents(selftest::pack_document_names.begin(),
                                       selftest::pack_document_names.end());
    auto pack = selftest::ask<workspace::reply::Pack>(
        ws, workspace::PackViewRequest{{*plan.project, documents, language}}, "a pack request");
    if (!pack) {
      script = std::unexpected(store::fmt_app_error(pack.error()));
    } else {
      const auto doc = documents::pack_pdf_document(pack->value, *plan.project);
      script = "window." + doc.global + " = " + doc.payload + ";";
    }
  }
  handle = std::unexpected(store::AppError::other("done"));
  ended->get_future().wait();
  return script;
}

// The program's print parts: its server with the embedded page, a window
// host and the printer; the time of each window's ready signal.
struct PrintParts {
  std::unique_ptr<platform::IpcServer> server;
  std::unique_ptr<platform::WindowHost> windows;
  platform::ReadySignal ready;
  std::unique_ptr<platform::Printer> printer;
  std::atomic<Clock::rep> ready_at{0};
  std::string error;

  PrintParts() {
    platform::Permissions permissions(
        {{"print", "", {"print-*"}, {platform::allow_permission("print_ready")}}}, {"print_ready"});
    auto started =
        platform::IpcServer::start(platform::embedded_page(), std::move(permissions),
                                   [this](platform::CommandCall call, platform::Responder r) {
                                     ready_at = Clock::now().time_since_epoch().count();
                                     std::optional<std::string> failure;
                                     if (auto args = json::parse_json(call.args); args)
                                       if (const auto *e = args->find("error"); e && e->as_string())
                                         failure = *e->as_string();
                                     ready.signal(call.window, failure);
                                     r.succeed("null");
                                   });
    if (!started) {
      error = started.error().text;
      return;
    }
    server = std::move(*started);
    windows = std::make_unique<platform::WindowHost>(*server, platform::BrowserOptions{});
    printer = std::make_unique<platform::Printer>(*windows, ready);
  }
  ~PrintParts() {
    printer.reset();
    windows.reset();
  }
};

// CPU seconds used so far by the live processes of the process group
// `group` (the print browser and its helpers): on a busy machine the wall
// time says little, the CPU time the print costs does.
double group_cpu_seconds(pid_t group) {
  double ticks = 0;
  for (const auto &entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos)
      continue;
    std::ifstream in(entry.path() / "stat");
    std::string stat((std::istreambuf_iterator<char>(in)), {});
    // Fields after the command's closing parenthesis: state is field 3,
    // the process group 5, user and system time 14 and 15.
    const auto close = stat.rfind(')');
    if (close == std::string::npos)
      continue;
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    long long pgrp = 0, utime = 0, stime = 0;
    for (int at = 3; at <= 15 && fields >> field; ++at) {
      if (at == 5)
        pgrp = std::atoll(field.c_str());
      else if (at == 14)
        utime = std::atoll(field.c_str());
      else if (at == 15)
        stime = std::atoll(field.c_str());
    }
    if (pgrp == group)
      ticks += static_cast<double>(utime + stime);
  }
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

std::size_t pdf_pages(const fs::path &file) {
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  auto pages = selftest::complete_pdf_pages(bytes);
  return pages ? *pages : 0;
}

void print_pack(benchmark::State &state, const std::string &language, std::size_t pages) {
  store::TempDir dir;
  auto script = pack_script(dir.path(), language);
  if (!script) {
    state.SkipWithError(script.error().c_str());
    return;
  }
  PrintParts parts;
  if (!parts.error.empty()) {
    state.SkipWithError(parts.error.c_str());
    return;
  }
  // The print browser starts with the first print: the sample page.
  const auto warm_start = Clock::now();
  if (auto warm = parts.printer->print("index.html#/print", dir / "sample.pdf", std::nullopt);
      !warm) {
    state.SkipWithError(("the sample page did not print: " + warm.error().text).c_str());
    return;
  }
  const double first_print_s = std::chrono::duration<double>(Clock::now() - warm_start).count();

  const auto browser = parts.windows->hidden_browser_pid();
  if (!browser) {
    state.SkipWithError("no print browser");
    return;
  }
  double ready_total = 0, cpu_total = 0;
  const fs::path out = dir / "pack.pdf";
  for (auto _ : state) {
    parts.ready_at = 0;
    const double cpu_before = group_cpu_seconds(*browser);
    const auto start = Clock::now();
    auto printed = parts.printer->print("index.html#/print/pack", out, *script);
    const auto end = Clock::now();
    if (!printed) {
      state.SkipWithError(("the pack did not print: " + printed.error().text).c_str());
      return;
    }
    cpu_total += group_cpu_seconds(*browser) - cpu_before;
    const Clock::time_point ready_at{Clock::duration{parts.ready_at.load()}};
    ready_total += std::chrono::duration<double>(ready_at - start).count();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
  if (const auto printed = pdf_pages(out); printed != pages)
    state.SkipWithError(("the pack printed " + std::to_string(printed) + " pages, expected " +
                         std::to_string(pages))
                            .c_str());
  state.counters["ready_s"] = ready_total / static_cast<double>(state.iterations());
  state.counters["browser_cpu_s"] = cpu_total / static_cast<double>(state.iterations());
  state.counters["pages"] = static_cast<double>(pages);
  state.counters["pdf_bytes"] = static_cast<double>(fs::file_size(out));
  state.counters["first_print_s"] = first_print_s;
}

void pack_fr_44_pages(benchmark::State &state) { print_pack(state, "fr", 44); }
BENCHMARK(pack_fr_44_pages)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(5);

void pack_ar_48_pages(benchmark::State &state) { print_pack(state, "ar", 48); }
BENCHMARK(pack_ar_48_pages)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(3);

} // namespace

BENCHMARK_MAIN();
