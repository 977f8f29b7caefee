// Text conversions at the Java boundary: Java strings are UTF-16, and JNI's name lookups take "modified UTF-8"
// (UTF-16 units encoded one by one, NUL as two bytes), while the front end's text is standard UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace platform {

/// UTF-8 to UTF-16; a byte that does not start or continue a valid sequence becomes U+FFFD.
std::u16string utf8_to_utf16(std::string_view text);

/// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
std::string utf16_to_utf8(std::u16string_view text);

/// UTF-8 to the modified UTF-8 of JNI names and signatures (invalid bytes become U+FFFD first).
std::string to_modified_utf8(std::string_view text);

}  // namespace platform
