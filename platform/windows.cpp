/*
 * Runs the program's browser windows through the browser's protocol commands: a visible main
 * window in a browser of its own, and hidden windows that share one headless browser. attach turns
 * a page target into a Window (browser, target, session), registers its label with the IPC server
 * for a token, and installs a script that calls the server with that token before the page loads.
 * windows_ maps labels to Windows under mutex_. Browser deaths, closed or crashed hidden pages and
 * close() remove entries and revoke tokens, and the first two also tell the lost listeners.
 */
#include "platform/windows.hpp"

#include "json/writer.hpp"

#include "platform/tasks.hpp"

#include <algorithm>

#include <fstream>
#include <thread>

namespace tobrek::platform {

namespace json = core::json;
namespace fs = std::filesystem;

namespace {

// Writes text as a quoted JSON string literal, so origin, label, token and version reach the
// script as literals and not as code.
std::string js_string(std::string_view text) {
  std::string out;
  json::append_json_string(out, text);
  return out;
}

// Null when the member is missing or is not a string, so callers can chain lookups and check once.
const std::string *string_member(const json::Value &v, std::string_view name) {
  const auto *m = v.find(name);
  return m ? m->as_string() : nullptr;
}

} // namespace

// The script stops unless it runs in the top frame of the server's origin. invoke posts to
// /ipc/<command> and setTheme to /shell/set_theme, each with the token header and an order header
// made of a random page id, a dot and a counter, so the page's third call ends in ".3". listen
// reads /events as blocks separated by a blank line, hands on only those whose event name matches,
// and reconnects a second after the stream ends or fails, but stops for good on a non-ok answer.
std::string internals_script(const std::string &origin, const std::string &label,
                             const std::string &token, const std::string &version) {
  // The internals object is frozen and defined neither writable nor configurable, so later page
  // script cannot swap invoke or listen for its own.
  return "(() => {\n"
         "const origin = " +
         js_string(origin) + ", label = " + js_string(label) + ", token = " + js_string(token) +
         ", version = " + js_string(version) + ", tokenHeader = " + js_string(token_header) +
         ", orderHeader = " + js_string(order_header) + R"(;
if (window.top !== window || location.origin !== origin) return;
// Each call carries its place in this page's order, so the program starts
// the page's calls in the order they were made.
const page = Array.from(crypto.getRandomValues(new Uint8Array(16)), (b) => b.toString(16).padStart(2, '0')).join('');
let calls = 0;
const call = async (path, args) => {
  // Written first: a number taken by a call that never leaves would hold
  // back every later call.
  const body = JSON.stringify(args === undefined ? {} : args);
  const res = await fetch(path, {
    method: 'POST', cache: 'no-store', body,
    headers: { 'Content-Type': 'application/json', [tokenHeader]: token, [orderHeader]: page + '.' + ++calls },
  });
  const text = await res.text();
  let value;
  try { value = JSON.parse(text); } catch { value = text; }
  if (res.ok) return value;
  throw value;
};
const invoke = (command, args) => call('/ipc/' + encodeURIComponent(command), args);
const setTheme = (theme) => call('/shell/set_theme', { theme: theme ?? null });
const listen = (event, handler) => {
  const stop = new AbortController();
  (async () => {
    while (!stop.signal.aborted) {
      try {
        const res = await fetch('/events', { cache: 'no-store', headers: { [tokenHeader]: token }, signal: stop.signal });
        if (!res.ok || !res.body) return;
        const reader = res.body.getReader();
        const decoder = new TextDecoder();
        let buffer = '';
        for (;;) {
          const { value, done } = await reader.read();
          if (done) break;
          buffer += decoder.decode(value, { stream: true });
          let end;
          while ((end = buffer.indexOf('\n\n')) >= 0) {
            const block = buffer.slice(0, end);
            buffer = buffer.slice(end + 2);
            let name = '', data = 'null';
            for (const line of block.split('\n')) {
              if (line.startsWith('event: ')) name = line.slice(7);
              else if (line.startsWith('data: ')) data = line.slice(6);
            }
            if (name !== event) continue;
            let payload = null;
            try { payload = JSON.parse(data); } catch {}
            try { handler(payload); } catch (e) { setTimeout(() => { throw e; }); }
          }
        }
      } catch {}
      if (!stop.signal.aborted) await new Promise((r) => setTimeout(r, 1000));
    }
  })();
  return () => stop.abort();
};
Object.defineProperty(window, '__TOBREK_INTERNALS__', {
  value: Object.freeze({ label, version, invoke, listen, setTheme }),
  writable: false, configurable: false, enumerable: false,
});
})();
)";
}

// Portrait paper 8.27 by 11.69 with no margins, no header or footer, and backgrounds printed.
json::Value pdf_print_settings() {
  json::Object s;
  s["landscape"] = false;
  s["displayHeaderFooter"] = false;
  s["printBackground"] = true;
  // The structure tree the browser would add by default doubles the time of
  // a long pack's print and the file's size, and changes nothing on paper.
  s["generateTaggedPDF"] = false;
  s["paperWidth"] = json::Number::from_fraction_text("8.27");
  s["paperHeight"] = json::Number::from_fraction_text("11.69");
  for (const char *m : {"marginTop", "marginBottom", "marginLeft", "marginRight"})
    s[m] = 0;
  return s;
}

// Only stores settings; no browser starts until open_main or open_hidden is called.
WindowHost::WindowHost(IpcServer &server, BrowserOptions main_browser, std::string executable,
                       std::string app_version)
    : server_(server), main_options_(std::move(main_browser)), executable_(std::move(executable)),
      app_version_(std::move(app_version)) {}

// The size keeper stops first because its thread calls into the main browser. Tokens are then
// revoked, and the browsers are moved out so they are destroyed at the end, after mutex_ is
// released. Any exit callback that runs at that point finds windows_ and the listeners empty and
// has nothing to report.
WindowHost::~WindowHost() {
  if (size_keeper_.joinable()) {
    size_keeper_.request_stop();
    size_keeper_.join();
  }
  // Labels are copied out so that revoke_window runs without mutex_ held.
  std::vector<std::string> labels;
  {
    std::lock_guard lock(mutex_);
    for (const auto &[label, w] : windows_)
      labels.push_back(label);
  }
  for (const auto &l : labels)
    server_.revoke_window(l);
  // Browsers end here; their exit listeners must not reach a dying host.
  std::unique_ptr<Browser> main, hidden;
  {
    std::lock_guard lock(mutex_);
    windows_.clear();
    lost_listeners_.clear();
    main = std::move(main_browser_);
    hidden = std::move(hidden_browser_);
  }
}

// Ids only count up, so forget_listener with an old id cannot remove a listener added later.
int WindowHost::on_window_lost(LostListener listener) {
  std::lock_guard lock(mutex_);
  lost_listeners_.emplace(next_listener_, std::move(listener));
  return next_listener_++;
}

void WindowHost::forget_listener(int id) {
  std::lock_guard lock(mutex_);
  lost_listeners_.erase(id);
}

// Drops every window the dead browser held: the main window, or all print windows of the hidden
// browser. The map is edited under the lock, and the reporting happens after it, so listeners run
// without mutex_ held.
void WindowHost::browser_died(Browser *browser) {
  std::vector<std::string> lost;
  {
    std::lock_guard lock(mutex_);
    for (auto it = windows_.begin(); it != windows_.end();) {
      if (it->second.browser == browser) {
        lost.push_back(it->first);
        it = windows_.erase(it);
      } else {
        ++it;
      }
    }
  }
  report_lost(lost, "the browser ended");
}

// Reached for both destroyed and crashed targets. Only the first window that matches both browser
// and target is removed. An empty result means close() or browser_died took the window already, or
// the target never was a window.
void WindowHost::hidden_target_gone(Browser *browser, const std::string &target,
                                    const std::string &why) {
  std::vector<std::string> lost;
  {
    std::lock_guard lock(mutex_);
    for (auto it = windows_.begin(); it != windows_.end(); ++it)
      if (it->second.browser == browser && it->second.target == target) {
        lost.push_back(it->first);
        windows_.erase(it);
        break;
      }
  }
  if (lost.empty())
    return; // closed here, or not ours
  // A crashed page stays a target of the browser until it is closed.
  browser->send("Target.closeTarget", json::Object{{"targetId", target}});
  report_lost(lost, why);
}

// Listeners are copied out under the lock and called without it. Each label's token is revoked
// before any listener hears of its loss.
void WindowHost::report_lost(const std::vector<std::string> &labels, const std::string &why) {
  std::vector<LostListener> listeners;
  {
    std::lock_guard lock(mutex_);
    for (const auto &[id, l] : lost_listeners_)
      listeners.push_back(l);
  }
  for (const auto &label : labels) {
    server_.revoke_window(label);
    for (const auto &l : listeners)
      l(label, why);
  }
}

// Either waits for the first page target the browser lists (the app window it starts with) or
// creates a blank one. It then attaches a flattened session, registers the label for a token and
// installs the scripts. It navigates only after that, so the scripts run on the page's first
// document. Every failure after the target exists closes it, and every failure after registration
// also revokes the token, so no half-made window is left behind.
std::expected<WindowHost::Window, Error>
WindowHost::attach(Browser &browser, const std::string &label, const std::string &page,
                   const std::optional<std::string> &start_script, bool reuse_first_page) {
  std::string target;
  if (reuse_first_page) {
    // The app window opens with the browser; find its page. A busy machine
    // may take long to show it.
    const auto give_up = std::chrono::steady_clock::now() + browser_start_wait;
    // Polls every 100 ms until a page target shows or browser_start_wait has passed. A failed
    // Target.getTargets ends the wait at once.
    while (target.empty() && std::chrono::steady_clock::now() < give_up) {
      auto targets = browser.call("Target.getTargets", json::Object{}, {}, browser_start_wait);
      if (!targets)
        return std::unexpected(targets.error());
      // The first target of type page wins. The break leaves the inner loop, and the non-empty
      // target then ends the outer one.
      if (const auto *infos = targets->find("targetInfos"); infos && infos->as_array())
        for (const auto &info : *infos->as_array())
          if (const auto *type = string_member(info, "type"); type && *type == "page")
            if (const auto *id = string_member(info, "targetId")) {
              target = *id;
              break;
            }
      if (target.empty())
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (target.empty())
      return std::unexpected(Error{ErrorKind::timed_out, "the app window did not appear"});
  } else {
    auto created = browser.call("Target.createTarget", json::Object{{"url", "about:blank"}}, {},
                                browser_start_wait);
    if (!created)
      return std::unexpected(created.error());
    const auto *id = string_member(*created, "targetId");
    if (!id)
      return std::unexpected(Error{ErrorKind::failed, "the browser gave no window"});
    target = *id;
  }
  // A new page answers once its renderer has started, which a loaded
  // machine may take long to do: each call until the page loads waits as
  // long as the browser's own start may.
  auto attached =
      browser.call("Target.attachToTarget", json::Object{{"targetId", target}, {"flatten", true}},
                   {}, browser_start_wait);
  // A failed call and an answer without sessionId both end here; the error passed back is the
  // call's own when the call failed.
  const std::string *session = attached ? string_member(*attached, "sessionId") : nullptr;
  if (!session) {
    (void)browser.call("Target.closeTarget", json::Object{{"targetId", target}});
    return std::unexpected(attached ? Error{ErrorKind::failed, "no session for the window"}
                                    : attached.error());
  }
  Window w{&browser, target, *session};
  auto token = server_.register_window(label);
  if (!token) {
    (void)browser.call("Target.closeTarget", json::Object{{"targetId", target}});
    return std::unexpected(token.error());
  }
  // Used for failures once the token exists: revokes it, then closes the page.
  auto fail = [&](Error why) -> std::expected<Window, Error> {
    server_.revoke_window(label);
    (void)browser.call("Target.closeTarget", json::Object{{"targetId", target}});
    return std::unexpected(std::move(why));
  };
  // The internals are registered before the caller's start script. The start script is wrapped in
  // the same top-frame and origin check, so frames and foreign pages skip it.
  std::vector<std::string> scripts{internals_script(server_.origin(), label, *token, app_version_)};
  // The caller's start script belongs to the window's own page only.
  if (start_script)
    scripts.push_back("if (window.top === window && location.origin === " +
                      js_string(server_.origin()) + ") {\n" + *start_script + "\n}");
  if (auto r = w.browser->call("Page.enable", json::Object{}, w.session, browser_start_wait); !r)
    return fail(r.error());
  for (const auto &s : scripts)
    if (auto r = w.browser->call("Page.addScriptToEvaluateOnNewDocument",
                                 json::Object{{"source", s}}, w.session, browser_start_wait);
        !r)
      return fail(r.error());
  auto nav = w.browser->call("Page.navigate", json::Object{{"url", server_.origin() + "/" + page}},
                             w.session, browser_start_wait);
  if (!nav)
    return fail(nav.error());
  // A navigation answered with a non-empty errorText counts as a failed load and undoes the window
  // like any other failure.
  if (const auto *err = string_member(*nav, "errorText"); err && !err->empty())
    return fail(Error{ErrorKind::failed, "cannot load the page: " + *err});
  return w;
}

// Refused while a main window or main browser exists. The browser runs headless when there is no
// display. Otherwise it opens straight on the opening page, and the title keeper follows its pid
// from the start. The browser is stored only once its window is attached; if anything fails
// earlier, the local unique_ptr destroys it on return.
std::expected<void, Error> WindowHost::open_main(const std::string &page,
                                                 std::function<void()> on_closed) {
  {
    std::lock_guard lock(mutex_);
    if (windows_.contains("main") || main_browser_)
      return std::unexpected(Error{ErrorKind::refused, "a window labelled main already exists"});
  }
  BrowserOptions options = main_options_;
  options.executable = executable_;
  options.headless = !has_display();
  // The app window opens on a page of the program's own, so that it is an
  // app window from its first frame; the page itself follows once its
  // internals are in place.
  options.app_url = server_.origin() + opening_page_path;
  // Watching from before the browser starts, so its window is titled from
  // its creation on.
  if (!options.headless && !title_keeper_)
    title_keeper_ = WindowTitleKeeper::watch(server_.page_title());
  if (title_keeper_)
    options.on_started = [keeper = title_keeper_.get()](pid_t pid) { keeper->follow(pid); };
  auto browser = Browser::launch(options);
  if (!browser)
    return std::unexpected(browser.error());
  Browser *raw = browser->get();
  // The browser's first page is reused only when there is an app window, that is, when not
  // headless; a headless browser gets a new blank target.
  auto window = attach(*raw, "main", page, std::nullopt, !options.headless);
  if (!window)
    return std::unexpected(window.error());
  // Both the target's destruction and the browser's exit call closed. The shared once_flag, copied
  // into each lambda through the shared_ptr, lets on_closed run at most once.
  auto closed_once = std::make_shared<std::once_flag>();
  auto closed = [closed_once, on_closed] {
    if (on_closed)
      std::call_once(*closed_once, on_closed);
  };
  const std::string target = window->target;
  raw->on_event([target, closed](const BrowserEvent &e) {
    if (e.method != "Target.targetDestroyed")
      return;
    if (const auto *id = string_member(e.params, "targetId"); id && *id == target)
      closed();
  });
  watch_main(*raw, *window);
  // On exit the window is first dropped and reported lost, then on_closed runs.
  raw->on_exit([this, raw, closed] {
    browser_died(raw);
    closed();
  });
  // The size keeper thread starts only when a minimum is set. It captures its own copy of the
  // Window.
  if (main_options_.min_width > 0 || main_options_.min_height > 0)
    size_keeper_ = std::jthread(
        [this, w = *window](std::stop_token stop) { keep_minimum_size(w, std::move(stop)); });
  std::lock_guard lock(mutex_);
  main_browser_ = std::move(*browser);
  windows_.emplace("main", *window);
  return {};
}

// The main window shows the program's page and nothing else: a page or
// window that anything opens beside it is closed, a navigation away from
// the program's pages is dropped, and a resize wakes the size keeper.
void WindowHost::watch_main(Browser &browser, const Window &window) {
  Browser *raw = &browser;
  const std::string target = window.target;
  const std::string session = window.session;
  const std::string own = server_.origin() + "/";
  raw->on_event([this, raw, target, session, own](const BrowserEvent &e) {
    // With Fetch.enable below, each document request of the main session pauses here. Requests
    // under the server's origin go on; any other fails as Aborted, which drops a navigation away
    // from the program.
    if (e.method == "Fetch.requestPaused" && e.session == session) {
      const auto *id = string_member(e.params, "requestId");
      const auto *request = e.params.find("request");
      const auto *url = request ? string_member(*request, "url") : nullptr;
      // A pause without a request id cannot be answered, so it is passed over.
      if (!id)
        return;
      if (url && url->starts_with(own))
        raw->send("Fetch.continueRequest", json::Object{{"requestId", *id}}, session);
      else
        raw->send("Fetch.failRequest", json::Object{{"requestId", *id}, {"errorReason", "Aborted"}},
                  session);
      return;
    }
    // The flag is set under resize_mutex_ before notifying, so keep_minimum_size cannot miss a
    // resize that lands between its check and its wait.
    if (e.method == "Page.frameResized" && e.session == session) {
      {
        std::lock_guard lock(resize_mutex_);
        resized_ = true;
      }
      resized_wake_.notify_all();
      return;
    }
    // Browser keys that open windows (Ctrl+N, Ctrl+Shift+N, Ctrl+T) would
    // leave a plain browser window beside the program: close any page we
    // did not open. The app window hands those keys to the page as well,
    // which keeps Ctrl+N for its own "new" actions.
    if (e.method != "Target.targetCreated")
      return;
    const auto *info = e.params.find("targetInfo");
    const auto *type = info ? string_member(*info, "type") : nullptr;
    const auto *id = info ? string_member(*info, "targetId") : nullptr;
    // Only page targets other than the main window are closed; other target types are left open.
    if (!type || !id || *type != "page" || *id == target)
      return;
    raw->send("Target.closeTarget", json::Object{{"targetId", *id}});
  });
  // Only Document requests pause, so scripts, images and the page's fetch calls pass untouched.
  // Target discovery makes the browser send the targetCreated events handled above.
  json::Array documents{json::Object{{"urlPattern", "*"}, {"resourceType", "Document"}}};
  (void)raw->call("Fetch.enable", json::Object{{"patterns", std::move(documents)}}, session);
  (void)raw->call("Target.setDiscoverTargets", json::Object{{"discover", true}});
}

namespace {

// Returns 0 when the member is missing, is not a number or gives no i64; callers treat 0 as
// unknown.
int int_member(const json::Value &v, std::string_view name) {
  const auto *m = v.find(name);
  const auto *n = m ? m->as_number() : nullptr;
  const auto i = n ? n->as_i64() : std::nullopt;
  return i ? static_cast<int>(*i) : 0;
}

} // namespace

// Sleeps until a resize wakes it and reads the page's inner size. When either side falls below the
// minimum and the window's state is normal, it grows the outer bounds by the shortfall. It ends
// when stop is requested.
void WindowHost::keep_minimum_size(const Window &window, std::stop_token stop) {
  begin_thread("window-size");
  const int min_width = main_options_.min_width, min_height = main_options_.min_height;
  for (;;) {
    {
      std::unique_lock lock(resize_mutex_);
      // The stop-aware wait returns false once stop is requested, which ends the thread. The flag
      // is cleared under the lock, so a resize during the work below wakes the loop again.
      if (!resized_wake_.wait(lock, stop, [this] { return resized_; }))
        return;
      resized_ = false;
    }
    auto inner = window.browser->call(
        "Runtime.evaluate",
        json::Object{{"expression", "({width: innerWidth, height: innerHeight})"},
                     {"returnByValue", true}},
        window.session, std::chrono::seconds(10));
    const auto *result = inner ? inner->find("result") : nullptr;
    const auto *value = result ? result->find("value") : nullptr;
    if (!value)
      continue;
    const int width = int_member(*value, "width"), height = int_member(*value, "height");
    // A size of zero or less means the reading failed. Nothing is done while both sides already
    // meet the minimum.
    if (width <= 0 || height <= 0 || (width >= min_width && height >= min_height))
      continue;
    auto found = window.browser->call("Browser.getWindowForTarget",
                                      json::Object{{"targetId", window.target}});
    const auto *bounds = found ? found->find("bounds") : nullptr;
    const auto *state = bounds ? string_member(*bounds, "windowState") : nullptr;
    // Maximized, minimized or fullscreen windows are left alone; a missing windowState counts as
    // normal.
    if (!bounds || (state && *state != "normal"))
      continue;
    // With a minimum of 800x600, an inner size of 700x650 and bounds of 716x740, the window
    // becomes 816x740: the width grows by 100, and the height by max(0, 600 - 650) = 0.
    json::Object grown{
        {"width", int_member(*bounds, "width") + std::max(0, min_width - width)},
        {"height", int_member(*bounds, "height") + std::max(0, min_height - height)}};
    (void)window.browser->call(
        "Browser.setWindowBounds",
        json::Object{{"windowId", int_member(*found, "windowId")}, {"bounds", std::move(grown)}});
  }
}

// Returns the running headless browser, and starts a new one when there is none or the last has
// died.
std::expected<Browser *, Error> WindowHost::hidden_browser() {
  // One start at a time, without holding the window map meanwhile: a
  // browser that dies at once reports through browser_died, which takes it.
  std::lock_guard launching(launch_mutex_);
  {
    std::lock_guard lock(mutex_);
    if (hidden_browser_ && hidden_browser_->alive())
      return hidden_browser_.get();
  }
  // Default options, so a hidden browser takes nothing from main_options_ except the executable.
  BrowserOptions options;
  options.executable = executable_;
  options.headless = true;
  auto browser = Browser::launch(options);
  if (!browser)
    return std::unexpected(browser.error());
  Browser *raw = browser->get();
  {
    std::lock_guard lock(mutex_);
    // A dead predecessor moves to retired_ instead of being destroyed here. A Window that find()
    // copied out earlier and that still points at it does not dangle.
    if (hidden_browser_)
      retired_.push_back(std::move(hidden_browser_));
    hidden_browser_ = std::move(*browser);
  }
  raw->on_exit([this, raw] { browser_died(raw); });
  // A print window that closes itself or whose page crashes ends its job's
  // wait at once, and its token goes with it.
  raw->on_event([this, raw](const BrowserEvent &e) {
    // Both events go to hidden_target_gone, which ignores targets that hold no window, such as
    // those close() removed.
    const bool crashed = e.method == "Target.targetCrashed";
    if (!crashed && e.method != "Target.targetDestroyed")
      return;
    if (const auto *id = string_member(e.params, "targetId"))
      hidden_target_gone(raw, *id, crashed ? "the print window failed" : "the print window closed");
  });
  (void)raw->call("Target.setDiscoverTargets", json::Object{{"discover", true}});
  return raw;
}

// Checks the label, attaches a new blank page in the shared headless browser with the caller's
// start script, and lists it. It then checks again that the browser is still alive.
std::expected<void, Error> WindowHost::open_hidden(const std::string &label,
                                                   const std::string &page,
                                                   const std::optional<std::string> &start_script) {
  {
    std::lock_guard lock(mutex_);
    if (windows_.contains(label))
      return std::unexpected(
          Error{ErrorKind::refused, "a window labelled " + label + " already exists"});
  }
  auto browser = hidden_browser();
  if (!browser)
    return std::unexpected(browser.error());
  auto window = attach(**browser, label, page, start_script, false);
  if (!window)
    return std::unexpected(window.error());
  {
    std::lock_guard lock(mutex_);
    windows_.emplace(label, *window);
  }
  // A browser that ended before the window was listed has already reported
  // its windows lost, without this one.
  if (!(*browser)->alive()) {
    // close() removes the entry again, revokes the token and closes the page.
    close(label);
    return std::unexpected(Error{ErrorKind::ended, "the browser ended"});
  }
  return {};
}

// Returns a copy of the Window, so callers use it without holding mutex_.
std::expected<WindowHost::Window, Error> WindowHost::find(const std::string &label) const {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(label);
  if (it == windows_.end())
    return std::unexpected(Error{ErrorKind::not_found, "no window labelled " + label});
  return it->second;
}

// A thrown exception becomes a failed Error carrying the exception's text, or the whole
// exceptionDetails as compact JSON when there is no text. A result without a value gives a default
// json::Value.
std::expected<json::Value, Error> WindowHost::evaluate(const std::string &label,
                                                       const std::string &script,
                                                       std::chrono::milliseconds timeout) {
  auto found = find(label);
  if (!found)
    return std::unexpected(found.error());
  const Window w = *found;
  auto r = w.browser->call("Runtime.evaluate",
                           json::Object{{"expression", script}, {"returnByValue", true}}, w.session,
                           timeout);
  if (!r)
    return std::unexpected(r.error());
  if (const auto *ex = r->find("exceptionDetails")) {
    const auto *text = string_member(*ex, "text");
    return std::unexpected(Error{ErrorKind::failed, "the script failed: " +
                                                        (text ? *text : json::write_compact(*ex))});
  }
  const auto *result = r->find("result");
  const auto *value = result ? result->find("value") : nullptr;
  return value ? *value : json::Value();
}

// The browser answers with the PDF as base64 in data. It is decoded and written over out, and a
// failed write or close shows in the stream state checked after close.
std::expected<void, Error> WindowHost::print_to_pdf(const std::string &label, const fs::path &out,
                                                    std::chrono::milliseconds timeout) {
  auto found = find(label);
  if (!found)
    return std::unexpected(found.error());
  const Window w = *found;
  auto r = w.browser->call("Page.printToPDF", pdf_print_settings(), w.session, timeout);
  if (!r)
    return std::unexpected(r.error());
  const auto *data = string_member(*r, "data");
  if (!data)
    return std::unexpected(Error{ErrorKind::failed, "the browser gave no PDF data"});
  auto pdf = decode_base64(*data);
  if (!pdf)
    return std::unexpected(pdf.error());
  std::ofstream file(out, std::ios::binary | std::ios::trunc);
  file.write(pdf->data(), static_cast<std::streamsize>(pdf->size()));
  file.close();
  if (!file)
    return std::unexpected(Error{ErrorKind::io, "cannot write " + out.string(), errno});
  return {};
}

std::expected<void, Error> WindowHost::set_theme(const std::string &label,
                                                 const std::optional<std::string> &theme) {
  auto found = find(label);
  if (!found)
    return std::unexpected(found.error());
  // No theme sends an empty value for prefers-color-scheme, which leaves the browser's own
  // preference in effect.
  json::Array features{
      json::Object{{"name", "prefers-color-scheme"}, {"value", theme.value_or("")}}};
  auto r = found->browser->call("Emulation.setEmulatedMedia",
                                json::Object{{"features", std::move(features)}}, found->session);
  if (!r)
    return std::unexpected(r.error());
  return {};
}

// Unknown labels are ignored. The entry is removed and its token revoked before the page closes,
// so for a hidden window the targetDestroyed event that follows finds nothing and reports no loss.
// The close waits at most five seconds.
void WindowHost::close(const std::string &label) {
  Window w;
  {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(label);
    if (it == windows_.end())
      return;
    w = it->second;
    windows_.erase(it);
  }
  server_.revoke_window(label);
  (void)w.browser->call("Target.closeTarget", json::Object{{"targetId", w.target}}, {},
                        std::chrono::seconds(5));
}

bool WindowHost::is_open(const std::string &label) const {
  std::lock_guard lock(mutex_);
  return windows_.contains(label);
}

// Nothing when no hidden browser exists or it has ended; main_browser_pid below follows the same
// rule for the main browser.
std::optional<pid_t> WindowHost::hidden_browser_pid() const {
  std::lock_guard lock(mutex_);
  if (!hidden_browser_ || !hidden_browser_->alive())
    return std::nullopt;
  return hidden_browser_->pid();
}

std::optional<pid_t> WindowHost::main_browser_pid() const {
  std::lock_guard lock(mutex_);
  if (!main_browser_ || !main_browser_->alive())
    return std::nullopt;
  return main_browser_->pid();
}

} // namespace tobrek::platform
