// Reads a JSON text into a record declared with json_record.hpp, strictly: the text is one complete,
// well-formed JSON object with only whitespace after it; members are matched to fields by exact,
// case-sensitive name (after unescaping); members the record lacks are skipped (they must still be
// well-formed); a missing member leaves its field at the default; when a member repeats, the last wins.
// A record with `json_exact_members` refuses both instead (json_record.hpp).
//
//   engine::Result<VpnNode> node = engine::read_json<VpnNode>(text);
//   if (!node) engine::log_line(node.error());
//
// Every refusal comes back as one line that names the member where reading stopped and the fault
// ("nodes[3].p: expected a whole number in the 32-bit range, got 2048.0"; the fault alone when it lies in
// the text as a whole), whatever the input (malformed, nested deeper than kJsonMaxDepth, huge numbers,
// invalid UTF-8); nothing is thrown and nothing is half-filled for the caller.
// Not for re-entrant use on one thread (it keeps one parser per thread); any number of threads may read.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/core/result.hpp"
#include "engine/json/json_record.hpp"

namespace engine {

/// Arrays and objects nested deeper than this are refused.
inline constexpr int kJsonMaxDepth = 512;

namespace json_detail {
/// Fills `record` (a default-made record of `info`'s type) from `text`; the refusal's line when refused.
std::optional<std::string> read_record(std::string_view text, const RecordInfo& info, void* record);
}  // namespace json_detail

/// The record held by `text`, or why it was refused.
template <JsonRecord T>
Result<T> read_json(std::string_view text) {
  T record{};
  if (std::optional<std::string> refusal = json_detail::read_record(text, json_detail::RecordTable<T>::info, &record)) {
    return failed(std::move(*refusal));
  }
  return record;
}

}  // namespace engine
