/*
 * Runs permission probes from a hidden print window and checks that none of them got through. Each
 * step opens the window through the Host and waits for the page's first ready signal. It then
 * evaluates a script that fires a fixed list of command calls at once, waits for the second ready
 * signal, and requires the shell to have counted exactly one refusal per call. A step-specific
 * check then searches the database, the workspace or the capability documents for any trace a call
 * could have left. A scope guard closes the window on every path once it has opened.
 */
#include "selftest/probes.hpp"

#include <array>
#include <optional>

#include "documents/exports.hpp"
#include "selftest/answers.hpp"
#include "selftest/pdf_steps.hpp"
#include "store/kv.hpp"
#include "json/reader.hpp"
#include "json/writer.hpp"

namespace tobrek::app::selftest {

namespace json = core::json;
using Outcome = platform::ReadySignal::Waiter::Outcome;

namespace {

// Returned by the checks when the Host has no run database or workspace; tests compare these texts
// exactly.
constexpr std::string_view no_database = "no database available for the ACL probe";
constexpr std::string_view no_workspace = "no workspace available for the ACL probe";

// The key 'acl-probe' written here is the one the kv check reads back afterwards, so the two must
// change together.
constexpr std::array<std::string_view, 1> kv_probes = {"'kv_set',{key:'acl-probe',value:'y'}"};

// Each entry is a command name and its argument object in the page's script syntax, pasted
// verbatim into the call. newId 'acl_probe' and code 'ACL' are the traces the check searches for.
// The size 17 is also written out in the step's success text.
constexpr std::array<std::string_view, 17> new_command_probes = {
    "'catalogue_duplicate',{source:'example_system',newId:'acl_probe'}",
    "'catalogue_publish',{system:'example_system',note:'acl'}",
    "'items_quick_add',{input:{kind:'profile',code:'ACL',name:'x',supplier:'acl',unit:null,"
    "price:null,barLengths:['6000mm'],lang:'en'}}",
    R"('import_apply',{source:{kind:'paste',text:'c;n;p\nACL;x;1\n'},mapping:)"
    "{supplier:'acl',columns:[{role:'code'},{role:'name'},{role:'price',finishId:null}],"
    "decimal:'dot',newCodes:'create'}"
    ",lang:'en',digest:'x'}",
    "'import_pick_file',{}",
    "'ws_edit',{project:1,op:{InsertManual:{after:null}}}",
    "'ws_manual_lines',{construction:1}",
    "'backup_save_copy',{name:'tobrek-20250101-000000-00.sqlite'}",
    "'backup_check',{name:'tobrek-20250101-000000-00.sqlite'}",
    "'backup_check_file',{}",
    "'restore_status',{}",
    "'restore_notice',{}",
    "'log_client_error',{source:'acl',text:'acl'}",
    "'diag_info',{}",
    "'diag_save_report',{}",
    "'backup_auto_status',{}",
    "'restore_schedule',{source:{kind:'backup',name:'tobrek-20250101-000000-00.sqlite'}}",
};

// The prefix 'ACL' and the rate systemId 'acl' are traces the check searches for, and the export
// commands would add rows to the export register. The array's size feeds the success text
// directly.
constexpr std::array<std::string_view, 22> m7b_probes = {
    "'ws_cost_view',{project:1,lang:'en'}",
    "'ws_order_list_data',{project:1,lang:'en',withPrices:true}",
    "'ws_devis_preview',{project:1,lang:'en'}",
    "'ws_devis_issue',{project:1,lang:'en'}",
    "'ws_devis_list',{project:1,lang:'en'}",
    "'ws_devis_print_data',{id:1,lang:'en'}",
    "'ws_project_duplicate_variant',{project:1}",
    "'ws_devis_logo_pick',{}",
    "'ws_devis_logo_clear',{}",
    "'ws_devis_logo_get',{}",
    "'ws_rates_list',{lang:'en'}",
    "'ws_rate_save',{fields:{systemId:'acl',typologyId:'acl',labourBasis:null,labour:null,"
    "sellM2:null,sellUnit:'1'},lang:'en'}",
    "'ws_rate_delete',{system:'example_system',typology:'fixed_window',lang:'en'}",
    "'ws_devis_settings_set',{settings:"
    "{vatBp:1,method:{kind:'fixed'},prefix:'ACL',header:'acl',footer:'acl',showDrawing:true,"
    "showComponents:true}"
    "}",
    "'ws_devis_settings_get',{}",
    "'ws_devis_options_set',{project:1,options:{variant:'acl',discountBp:0,showDrawing:null,"
    "showComponents:null}}",
    "'ws_project_lines',{project:1,lang:'en'}",
    "'ws_project_line_save',{project:1,id:null,fields:"
    "{itemId:null,label:'acl',quantity:'1',unit:'piece',unitPrice:'1',unitCost:null,"
    "internal:false}"
    ",lang:'en'}",
    "'ws_project_line_delete',{project:1,id:1,lang:'en'}",
    "'doc_export_devis',{id:1,language:'en'}",
    "'doc_export_order',{project:1,language:'en',withPrices:true}",
    "'doc_export_csv',{project:1,lists:['glass'],language:'en'}",
};

// The check expects the customer list to be empty afterwards, so a run database that already holds
// customers fails this step.
constexpr std::array<std::string_view, 1> workspace_probes = {
    "'ws_create_customer',{fields:{name:'acl-probe'}}"};

// Wraps the page's error text as E_PRINT_FAILED with a "reason" parameter; the displayed text is
// only the code, as the tests show.
AppError print_failed(const std::string &reason) {
  return store::error_with_param(store::coded_error(store::ErrorCode::E_PRINT_FAILED), "reason",
                                 reason);
}

// The outcome of a wait that did not end in the ready signal.
std::optional<AppError> wait_failure(const platform::ReadySignal::Waiter::Result &waited,
                                     std::string_view no_signal) {
  switch (waited.outcome) {
  case Outcome::ready:
    return std::nullopt;
  case Outcome::page_error:
    return print_failed(waited.text);
  case Outcome::no_signal:
    // No signal falls through to the caller's text, so each wait reports which stage stalled.
    break;
  }
  return other_error(no_signal);
}

// Whether the array holds an object whose member `key` is the text `text`.
bool holds_member(const json::Value &list, std::string_view key, std::string_view text) {
  // A reply that is not an array counts as holding no trace.
  const auto *items = list.as_array();
  if (!items)
    return false;
  for (const auto &item : *items) {
    const auto *member = item.find(key);
    // Only a string member equal to `text` matches; a number or null with the same spelling never
    // does.
    if (member && member->as_string() && *member->as_string() == text)
      return true;
  }
  return false;
}

} // namespace

// Example: call F and probes 'a',{} and 'b',{} give
// Promise.all([F('a',{}).catch(()=>{}),F('b',{}).catch(()=>{})]).finally(()=>F('print_ready')).
// The catch stops one refusal from rejecting Promise.all early, so print_ready comes only after
// every call has settled. Probes are inserted without escaping.
std::string probe_script(std::string_view call, std::span<const std::string_view> probes) {
  std::string calls;
  for (const auto probe : probes) {
    // Commas go only between entries; an empty list yields Promise.all([]), which settles at once.
    if (!calls.empty())
      calls += ",";
    calls += std::string(call) + "(" + std::string(probe) + ").catch(()=>{})";
  }
  return "Promise.all([" + calls + "]).finally(()=>" + std::string(call) + "('print_ready'))";
}

StepOutcome run_print_window_probe(Host &host, const std::string &label,
                                   std::span<const std::string_view> probes,
                                   const ProbeCheck &check, std::chrono::milliseconds wait) {
  // Installed before the window exists, so the page's first signal cannot
  // be missed.
  auto first = host.ready().expect(label);
  // An open failure returns before the guard exists, so a window that never opened is never closed
  // (the label-in-use test expects no close).
  if (auto opened = host.open_hidden(label, std::string(print_test_page)); !opened)
    return std::unexpected(other_error(opened.error()));
  // Its destructor closes `label` on every return from here on, including a failing check. It
  // holds references to `host` and `label`, both of which outlive it.
  struct CloseWindow {
    Host &host;
    const std::string &label;
    ~CloseWindow() { host.close(label); }
  } close_window{host, label};

  if (auto failed = wait_failure(first->wait(wait), "print page never became ready"))
    return std::unexpected(*failed);
  // Installed before the script runs, so the print_ready the script sends at its end cannot arrive
  // before anyone waits for it.
  auto second = host.ready().expect(label);
  const auto script = probe_script(host.command_call_function(), probes);
  if (auto evaluated = host.evaluate(label, script); !evaluated)
    return std::unexpected(other_error(evaluated.error()));
  if (auto failed = wait_failure(second->wait(wait), "print_ready failed after the probe"))
    return std::unexpected(*failed);
  // A command granted by mistake leaves no trace when it only reads: the
  // shell's own count of refusals tells.
  const std::size_t refused = host.refusals(label);
  // Exactly one refusal per probe: 16 of 17 means a call got through, and a count above the list's
  // size fails too.
  if (refused != probes.size())
    return std::unexpected(other_error("the shell refused " + std::to_string(refused) + " of " +
                                       std::to_string(probes.size()) +
                                       " probe calls from the print window"));
  // The check runs only after both signals arrived and every call was refused.
  return check();
}

StepOutcome acl_print_window_step(Host &host) {
  // Any stored value under the probe key fails the step, and the message quotes that value.
  return run_print_window_probe(host, "print-acl", kv_probes, [&host]() -> StepOutcome {
    const auto db = host.db();
    if (!db)
      return std::unexpected(other_error(no_database));
    auto stored = store::kv_read(*db, "acl-probe");
    if (!stored)
      return std::unexpected(stored.error());
    if (*stored)
      return std::unexpected(other_error("print window wrote kv: " + **stored));
    return std::string("kv_set blocked, print_ready allowed");
  });
}

StepOutcome acl_new_commands_step(Host &host) {
  return run_print_window_probe(
      host, "print-acl-new", new_command_probes, [&host]() -> StepOutcome {
        const auto ws = host.workspace();
        if (!ws)
          return std::unexpected(other_error(no_workspace));
        // Only the duplicated system id and the quick-added item code are searched for; other
        // probes in this list are covered by the refusal count alone.
        auto systems = selftest_request_value(*ws, workspace::CatalogueSystems{});
        if (!systems)
          return std::unexpected(systems.error());
        auto items = selftest_request_value(*ws, workspace::ItemsList{{}, store::Lang::en});
        if (!items)
          return std::unexpected(items.error());
        if (holds_member(*systems, "id", "acl_probe") || holds_member(*items, "code", "ACL"))
          return std::unexpected(other_error("print window reached a catalogue or items command"));
        // The 17 here is written out by hand and must match new_command_probes.size().
        return std::string("17 catalogue/items/import/manual/backup/restore/diagnostics commands "
                           "refused from a print window, nothing created");
      });
}

StepOutcome acl_m7b_commands_step(Host &host) {
  return run_print_window_probe(host, "print-acl-m7b", m7b_probes, [&host]() -> StepOutcome {
    const auto ws = host.workspace();
    if (!ws)
      return std::unexpected(other_error(no_workspace));
    const auto db = host.db();
    if (!db)
      return std::unexpected(other_error(no_database));
    auto settings = selftest_request_value(*ws, workspace::DevisSettingsGet{});
    if (!settings)
      return std::unexpected(settings.error());
    auto rates = selftest_request_value(*ws, workspace::RatesList{store::Lang::en});
    if (!rates)
      return std::unexpected(rates.error());
    auto exported = documents::list_exports(*db, std::nullopt);
    if (!exported)
      return std::unexpected(exported.error());
    // If several documents are named "print", the last one wins. With none, the empty text fails
    // to parse and that JSON error becomes the outcome.
    std::optional<std::string> print_text;
    for (const auto &document : host.capabilities())
      if (document.name == "print")
        print_text = document.text;
    auto print = json_error_to_app_error(json::parse_json(print_text.value_or("")));
    if (!print)
      return std::unexpected(print.error());
    const json::Value *permissions = print->find("permissions");
    // The permissions must be exactly the one-element array ["allow-print-ready"]; a missing
    // member or any extra entry fails.
    if (!permissions || *permissions != json::Value(json::Array{json::Value("allow-print-ready")}))
      return std::unexpected(other_error("the print capability grants more than print_ready"));
    const json::Value *prefix = settings->find("prefix");
    const bool prefix_set = prefix && prefix->as_string() && *prefix->as_string() == "ACL";
    // The rates are written compactly and searched for "acl" anywhere in the text. Any row in the
    // export register fails the step, so the run database must start with no exports.
    if (prefix_set || json::write_compact(*rates).find("acl") != std::string::npos ||
        !exported->empty())
      return std::unexpected(other_error("print window reached a devis, rate or export command"));
    return std::to_string(m7b_probes.size()) +
           " cost/order/devis/logo/rate/variant/line/export commands refused from a print "
           "window, nothing changed";
  });
}

StepOutcome acl_workspace_step(Host &host) {
  return run_print_window_probe(host, "print-acl-ws", workspace_probes, [&host]() -> StepOutcome {
    const auto ws = host.workspace();
    if (!ws)
      return std::unexpected(other_error(no_workspace));
    // Passes only when the reply is Customers and the list is empty.
    auto answer = (*ws)(workspace::ListCustomers{});
    if (!answer)
      return std::unexpected(answer.error());
    const auto *customers = std::get_if<workspace::reply::Customers>(&*answer);
    if (customers && customers->value.empty())
      return std::string("ws_create_customer blocked, no customer created");
    // Any other reply is shown as compact JSON, or as its conversion error, after "Customers " or
    // "reply ".
    const auto value = workspace::reply_to_value(*answer);
    const std::string contents = value ? json::write_compact(*value) : value.error();
    return std::unexpected(other_error(
        "print window reached the workspace: " + std::string(customers ? "Customers " : "reply ") +
        contents));
  });
}

} // namespace tobrek::app::selftest
