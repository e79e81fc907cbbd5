// Messages for the codes raised by the workspace store and the general entry
// codes, in the three languages. The page keeps its own tables for display;
// these serve the program where it must say something itself (start-up).
#pragma once

#include <map>
#include <span>
#include <string>
#include <string_view>

#include "store/lang.hpp"

namespace tobrek::app::store {

struct IssueMessage {
  std::string_view code;
  std::string_view en;
  std::string_view fr;
  std::string_view ar;
};

std::span<const IssueMessage> issue_messages();
const IssueMessage *find_issue_message(std::string_view code);
std::string_view issue_message_text(const IssueMessage &message, Lang lang);
// Replaces each {{name}} by its parameter; unknown placeholders stay as written.
std::string interpolate_message(std::string_view text,
                                const std::map<std::string, std::string> &params);

} // namespace tobrek::app::store
