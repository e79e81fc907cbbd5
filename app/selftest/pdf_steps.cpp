/*
 * Prints the print test page through the host to PDF files and checks what was written. The export
 * step prints one file, reads it back and reports its path and size. The concurrent step starts
 * one print on a task the host spawns, runs the second on the calling thread meanwhile, then waits
 * on the first through a promise. Both files are read back whole, since two successful calls alone
 * do not prove two separate PDFs.
 */
#include "selftest/pdf_steps.hpp"

#include <exception>
#include <future>
#include <optional>

namespace tobrek::app::selftest {

namespace fs = std::filesystem;

namespace {

// Whether the file is there and, read whole, a PDF: two prints writing into
// each other's file, or one left empty, must not pass for two exports.
bool written_pdf(const fs::path &path) {
  const auto bytes = read_file_bytes(path);
  return bytes && valid_pdf(*bytes);
}

} // namespace

// The size bound is strict: "%PDF-1.7\n" (9 bytes) plus 992 bytes makes 1001 and passes, plus 991
// makes 1000 and fails.
bool valid_pdf(std::string_view bytes) { return bytes.size() > 1000 && bytes.starts_with("%PDF"); }

StepOutcome pdf_export_step(Host &host, const fs::path &folder) {
  const fs::path out = folder / "selftest.pdf";
  if (auto printed = host.print_to_pdf(std::string(print_test_page), out, std::nullopt); !printed)
    return std::unexpected(printed.error());
  const auto bytes = read_file_bytes(out);
  if (!bytes)
    return std::unexpected(bytes.error());
  // Taken before the check so the failure text can name the size too.
  const std::string size = std::to_string(bytes->size());
  if (!valid_pdf(*bytes))
    return std::unexpected(other_error("not a valid PDF (" + size + " bytes)"));
  return out.string() + " (" + size + " bytes)";
}

StepOutcome pdf_concurrent_step(Host &host, const fs::path &folder) {
  const fs::path a = folder / "concurrent-a.pdf";
  const fs::path b = folder / "concurrent-b.pdf";
  // Held by shared pointer so the task keeps its own reference to the promise, apart from this
  // function's frame.
  auto a_done = std::make_shared<std::promise<std::expected<void, AppError>>>();
  auto a_result = a_done->get_future();
  const bool started = host.spawn([&host, a, a_done] {
    try {
      // Any exception is passed through the promise, so get() rethrows it here on the calling
      // thread.
      a_done->set_value(host.print_to_pdf(std::string(print_test_page), a, std::nullopt));
    } catch (...) {
      a_done->set_exception(std::current_exception());
    }
  });
  const auto b_result = host.print_to_pdf(std::string(print_test_page), b, std::nullopt);
  // Checked before get(), so a task that never started is never waited on.
  if (!started)
    return std::unexpected(other_error("the task of the first print could not start"));
  std::expected<void, AppError> a_printed;
  try {
    a_printed = a_result.get();
  } catch (const std::exception &e) {
    return std::unexpected(
        other_error(std::string("the task of the first print failed: ") + e.what()));
  } catch (...) {
    return std::unexpected(other_error("the task of the first print failed"));
  }
  // The first print's error is reported before the second's, so when both fail the first one's
  // error wins.
  if (!a_printed)
    return std::unexpected(a_printed.error());
  if (!b_result)
    return std::unexpected(b_result.error());
  // Files are checked even when both calls succeeded: a missing, short or non-PDF file fails the
  // step.
  if (!written_pdf(a) || !written_pdf(b))
    return std::unexpected(other_error("a concurrent export file is missing"));
  return std::string("both concurrent exports written");
}

} // namespace tobrek::app::selftest
