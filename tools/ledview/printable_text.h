// QEMU's text as it may be shown on a terminal: control characters and
// bytes outside printable ASCII become \xNN escapes, so a log line cannot
// move the cursor, change colours or hide what follows it.
#pragma once

#include <string>
#include <string_view>

std::string printable_text(std::string_view text);
