// Outside text made safe to show in one error line: control characters (C0 and DEL) are written as escapes,
// so that a line end or an ESC inside a URL, a key or a path can neither break the line nor drive the
// terminal. Everything else, UTF-8 included, is kept as it is.
#pragma once

#include <string>
#include <string_view>

namespace engine {

/// `text` with \n, \r and \t written as those two-character escapes and every other control character as
/// \xHH (two lower-case hex digits).
std::string escape_controls(std::string_view text);

}  // namespace engine
