// The page built from ui/ and compiled into the program.
#pragma once

#include "platform/site.hpp"

namespace tobrek::platform {

Site embedded_page();

} // namespace tobrek::platform
