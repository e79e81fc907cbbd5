#include "platform/window_title.hpp"

#include "platform/tasks.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

namespace tobrek::platform {

namespace {

// A window may be gone by the time it is read or written: its errors are
// expected, and Xlib's default handler would end the program.
int ignore_error(Display *, XErrorEvent *) { return 0; }

// A lost connection (the X server ended) is no reason to end the program:
// Xlib's default calls exit from whichever thread met it. Returning from
// here hands the matter to the display's exit handler (below).
int ignore_io_error(Display *) { return 0; }

class XTitleKeeper final : public WindowTitleKeeper {
public:
  XTitleKeeper(Display *display, std::string title) : display_(display), title_(std::move(title)) {
    // Once the connection is lost Xlib answers every later call at once
    // without asking the server; the keeper then stops.
    XSetIOErrorExitHandler(
        display_,
        [](Display *, void *lost) { static_cast<std::atomic<bool> *>(lost)->store(true); }, &lost_);
    net_name_ = XInternAtom(display_, "_NET_WM_NAME", False);
    utf8_ = XInternAtom(display_, "UTF8_STRING", False);
    pid_atom_ = XInternAtom(display_, "_NET_WM_PID", False);
    XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
    // A round trip, not a flush: the server may read another client's
    // requests before ours, and a window it creates before our selection
    // takes effect would never be seen.
    XSync(display_, False);
    // The keeper's thread closes the display too: after a lost connection
    // Xlib keeps the display locked for the thread that met the loss.
    thread_ = std::jthread([this](std::stop_token stop) {
      begin_thread("window-title");
      run_guarded("the window title keeper", [&] { run(stop); });
      XCloseDisplay(display_);
    });
  }
  ~XTitleKeeper() override {
    thread_.request_stop();
    thread_.join();
  }
  void follow(pid_t browser) override { browser_ = browser; }

private:
  void run(const std::stop_token &stop) {
    std::set<Window> watched;
    pollfd fd{ConnectionNumber(display_), POLLIN, 0};
    while (!stop.stop_requested() && !lost_) {
      // Windows created before the browser's process was known are looked
      // at again once it is.
      if (const pid_t now = browser_.load(); now != followed_) {
        followed_ = now;
        for (Window w : watched)
          keep(w);
      }
      while (!lost_ && XPending(display_) > 0) {
        XEvent e;
        XNextEvent(display_, &e);
        if (e.type == CreateNotify) {
          const Window w = e.xcreatewindow.window;
          XSelectInput(display_, w, PropertyChangeMask);
          watched.insert(w);
          keep(w);
        } else if (e.type == DestroyNotify) {
          watched.erase(e.xdestroywindow.window);
        } else if (e.type == PropertyNotify &&
                   (e.xproperty.atom == net_name_ || e.xproperty.atom == XA_WM_NAME ||
                    e.xproperty.atom == pid_atom_)) {
          keep(e.xproperty.window);
        }
      }
      XFlush(display_);
      (void)poll(&fd, 1, 50);
    }
  }

  std::optional<std::string> property(Window w, Atom name, Atom type) {
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(display_, w, name, 0, 1024, False, type, &actual, &format, &count,
                           &after, &data) != Success ||
        data == nullptr)
      return std::nullopt;
    std::optional<std::string> out;
    if ((actual == type || type == AnyPropertyType) && format == 8)
      out = std::string(reinterpret_cast<const char *>(data), count);
    else if (actual == type && format == 32 && count > 0)
      out = std::to_string(*reinterpret_cast<const unsigned long *>(data));
    XFree(data);
    return out;
  }

  // A window of the browser that carries a name other than ours gets ours;
  // one with no name yet (a menu, a tooltip) is left alone.
  void keep(Window w) {
    if (followed_ <= 0 || property(w, pid_atom_, XA_CARDINAL) != std::to_string(followed_))
      return;
    const auto name = property(w, net_name_, utf8_);
    const auto legacy = property(w, XA_WM_NAME, AnyPropertyType);
    if ((!name || name->empty()) && (!legacy || legacy->empty()))
      return;
    const auto *bytes = reinterpret_cast<const unsigned char *>(title_.data());
    const int size = static_cast<int>(title_.size());
    if (name != title_)
      XChangeProperty(display_, w, net_name_, utf8_, 8, PropModeReplace, bytes, size);
    if (legacy != title_)
      XChangeProperty(display_, w, XA_WM_NAME, utf8_, 8, PropModeReplace, bytes, size);
  }

  Display *display_;
  std::string title_;
  Atom net_name_ = None, utf8_ = None, pid_atom_ = None;
  std::atomic<pid_t> browser_{0};
  std::atomic<bool> lost_ = false;
  pid_t followed_ = 0;
  std::jthread thread_;
};

} // namespace

std::unique_ptr<WindowTitleKeeper> WindowTitleKeeper::watch(std::string title) {
  static std::once_flag handler;
  std::call_once(handler, [] {
    XSetErrorHandler(ignore_error);
    XSetIOErrorHandler(ignore_io_error);
  });
  Display *display = XOpenDisplay(nullptr);
  if (display == nullptr)
    return nullptr;
  return std::make_unique<XTitleKeeper>(display, std::move(title));
}

} // namespace tobrek::platform
