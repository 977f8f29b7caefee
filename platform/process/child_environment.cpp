/*
 * Records each variable set for this process alone and filters those entries out of the
 * environment handed to children.
 */
#include "platform/process/child_environment.hpp"

#include <cstdlib>
#include <string>
#include <string_view>

extern char** environ;

namespace platform {
namespace {

// Filled before any thread starts; read by child_environment afterwards.
std::vector<std::string>& set_entries() {
  static std::vector<std::string> entries;
  return entries;
}

}  // namespace

void set_for_this_process(const char* name, const char* value) {
  ::setenv(name, value, 1);
  set_entries().push_back(std::string(name) + "=" + value);
}

std::vector<char*> child_environment() {
  std::vector<char*> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    bool own = false;
    for (const std::string& set : set_entries()) {
      // Compares the whole NAME=value text, so a variable given another value later is passed on.
      own = own || std::string_view(*entry) == set;
    }
    if (!own) {
      entries.push_back(*entry);
    }
  }
  // The list ends with a null pointer, as exec expects; the others point into environ's own
  // strings.
  entries.push_back(nullptr);
  return entries;
}

}  // namespace platform
