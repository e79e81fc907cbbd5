// Which window may call which command: the program's 116 command names in
// the order the main window's capability grants them, the two capability
// documents built into the program, and the permissions the shell checks
// every call against.
#pragma once

#include "platform/permissions.hpp"

#include <array>
#include <string_view>

namespace tobrek::app::shell {

// Every command the page may ever name; print_ready last. A name in this list
// whose handler is not built yet reaches the switch and is answered as not
// found; a name outside it is refused by the shell in the same words.
extern const std::array<std::string_view, 116> command_names;

// The capability documents, as JSON texts: "default" for the main window and
// "print" for the hidden print windows.
std::string_view default_capability_json();
std::string_view print_capability_json();

// The resolved grants the shell checks calls against.
platform::Permissions command_permissions();

} // namespace tobrek::app::shell
