/*
 * Reads and writes the JSON that the backup commands exchange. read_restore_source uses the "kind"
 * tag to pick a variant and then reads that variant's members. The two writers emit the check
 * facts and the backup list as compact JSON text built with TextWriter.
 */
#include "backup/records.hpp"

#include "json/writer.hpp"

namespace tobrek::app::backup {

namespace typed = core::json::typed;

records::Status read_restore_source(records::Reader &r, RestoreSource &out) {
  return typed::read_tagged(
      r, "RestoreSource", core::enum_names<RestoreSource::Kind>(),
      [&](std::size_t variant, const typed::HeldMembers &held) -> records::Status {
        // The variant index is the position in the enum names "backup", "file", so it matches the
        // order of the Kind enumerators.
        out.kind = static_cast<RestoreSource::Kind>(variant);
        if (out.kind == RestoreSource::Kind::file)
          return held.read<RestoreSource>({}, out, typed::Unknown::skip);
        // A backup source reads only "name", into RestoreSource::name.
        static constexpr typed::Member<RestoreSource> kBackup[] = {
            {"name", true, typed::text<&RestoreSource::name>}};
        return held.read<RestoreSource>(kBackup, out);
      });
}

// The keys are fixed in this order, and counts are written as signed numbers. Example:
// {"schema":6,"customers":2,"projects":1,"devis":0,"currentUnreadable":false}.
std::string write_backup_check(const BackupCheck &check) {
  core::json::TextWriter out;
  out.begin_object()
      .key("schema")
      .number(core::json::Number::from_signed(check.schema))
      .key("customers")
      .number(core::json::Number::from_signed(check.customers))
      .key("projects")
      .number(core::json::Number::from_signed(check.projects))
      .key("devis")
      .number(core::json::Number::from_signed(check.devis))
      .key("currentUnreadable")
      .boolean(check.current_unreadable)
      .end_object();
  return out.take();
}

// The objects come out in the vector's order. The kind is written as text through
// backup_kind_text.
std::string write_backup_list(const std::vector<BackupFile> &files) {
  core::json::TextWriter out;
  out.begin_array();
  for (const auto &file : files) {
    out.begin_object()
        .key("name")
        .string(file.name)
        .key("kind")
        .string(backup_kind_text(file.kind()))
        .key("stamp")
        .string(file.stamp)
        .key("size")
        .number(file.size)
        .end_object();
  }
  return out.end_array().take();
}

} // namespace tobrek::app::backup
