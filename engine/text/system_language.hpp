// The device's system language as the platform's language enumeration gives it: the codes the app's
// localisation compares with, and one value for every other language (C and POSIX included).
#pragma once

#include <cstdint>

namespace engine {

enum class SystemLanguage : std::int32_t {
  Chinese = 6,
  English = 10,
  Estonian = 11,
  French = 14,
  German = 15,
  ChineseSimplified = 40,
  ChineseTraditional = 41,
  Other = 42,
};

}  // namespace engine
