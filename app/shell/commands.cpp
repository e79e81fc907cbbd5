/*
 * Builds the one command table the shell dispatches from. The table starts empty, each domain's
 * add function appends its rows in the order listed, and the filled table is returned by value.
 */
#include "shell/commands.hpp"

namespace tobrek::app::shell {

CommandTable build_command_table() {
  CommandTable table;
  // Each domain adds its rows here, one call each.
  add_shell_commands(table);
  add_customer_commands(table);
  add_rounding_commands(table);
  add_project_state_commands(table);
  add_catalogue_commands(table);
  add_cutting_commands(table);
  add_lines_commands(table);
  add_backup_commands(table);
  add_document_commands(table);
  add_pricing_commands(table);
  add_costing_commands(table);
  add_quote_commands(table);
  add_import_commands(table);
  return table;
}

} // namespace tobrek::app::shell
