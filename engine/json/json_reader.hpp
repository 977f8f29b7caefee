// Reads a JSON text into a record declared with json_record.hpp, strictly: the text is one complete,
// well-formed JSON object with only whitespace after it; members are matched to fields by exact,
// case-sensitive name (after unescaping); members the record lacks are skipped (they must still be
// well-formed); a missing member leaves its field at the default; when a member repeats, the last wins.
//
//   engine::JsonResult<VpnNode> node = engine::read_json<VpnNode>(text);
//   if (!node) engine::log_line(node.error().message());
//
// Every refusal comes back as a JsonError, whatever the input (malformed, nested deeper than
// kJsonMaxDepth, huge numbers, invalid UTF-8); nothing is thrown and nothing is half-filled for the caller.
// Not for re-entrant use on one thread (it keeps one parser per thread); any number of threads may read.
#pragma once

#include <optional>
#include <string_view>

#include "engine/json/json_record.hpp"
#include "engine/json/json_result.hpp"

namespace engine {

/// Arrays and objects nested deeper than this are refused.
inline constexpr int kJsonMaxDepth = 512;

namespace json_detail {
/// Fills `record` (a default-made record of `info`'s type) from `text`; the error when refused.
std::optional<JsonError> read_record(std::string_view text, const RecordInfo& info, void* record);
}  // namespace json_detail

/// The record held by `text`, or why it was refused.
template <JsonRecord T>
JsonResult<T> read_json(std::string_view text) {
  T record{};
  if (std::optional<JsonError> error = json_detail::read_record(text, json_detail::RecordTable<T>::info, &record)) {
    return JsonResult<T>(std::move(*error));
  }
  return JsonResult<T>(std::move(record));
}

}  // namespace engine
