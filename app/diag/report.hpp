// The diagnostic report: a ZIP archive of the diagnostic header and the
// program's own logs (the client error log and its older generations, the
// crash reports), for whoever supports the installation. Nothing else of the
// data folder goes in: not the workspace, the backups, the exports or the
// browser's profile with its secrets.
#pragma once

#include "store/error.hpp"

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace tobrek::app::diag {

// The archive's bytes: "versions.txt" holding `header`, then "logs/" and
// the name of each file of the logs folder whose name begins with "app.log",
// or with "crash-" and ends with ".txt", in byte order of the names, with
// the file's bytes; every entry deflated at level 6
// and dated 1980-01-01 00:00:00. A selected file that cannot be read fails
// it with the io error.
std::expected<std::string, store::AppError> diagnostic_archive(std::string_view header,
                                                               const std::filesystem::path &logs);

// Writes the archive to `target`, replacing any file there.
std::expected<void, store::AppError> save_diagnostic_report(const std::filesystem::path &target,
                                                            std::string_view header,
                                                            const std::filesystem::path &logs);

} // namespace tobrek::app::diag
