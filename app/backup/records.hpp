// The JSON of the backup commands: the restore source they read, the backup
// list and the facts of a checked backup they answer.
#pragma once

#include <string>
#include <vector>

#include "backup/backup.hpp"
#include "backup/check.hpp"
#include "records/args.hpp"

namespace tobrek::app::backup {

// Where a restore comes from, tagged by "kind": a listed backup by its
// "name", or the file picked and checked before.
struct RestoreSource {
  enum class Kind : std::uint8_t { backup, file };
  Kind kind = Kind::backup;
  std::string name;
  bool operator==(const RestoreSource &) const = default;
};
TOBREK_ENUM_NAMES(RestoreSource::Kind, "backup", "file")
records::Status read_restore_source(records::Reader &r, RestoreSource &out);

// {"schema","customers","projects","devis","currentUnreadable"}.
std::string write_backup_check(const BackupCheck &check);
// [{"name","kind","stamp","size"}...] in the list's order.
std::string write_backup_list(const std::vector<BackupFile> &files);

} // namespace tobrek::app::backup
