// A small nested record for the JSON reader's round-trip checks (the conformance test and the fuzz target):
// one nullable text and one whole number, with the writer that puts it back into JSON text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "engine/json/json_record.hpp"
#include "engine/json/json_writer.hpp"

namespace test_support {

struct SampleEntry {
  std::optional<std::string> c;
  std::int32_t p = 0;
  bool operator==(const SampleEntry&) const = default;
  static constexpr auto json_fields() {
    return std::tuple{engine::json_field("c", &SampleEntry::c), engine::json_field("p", &SampleEntry::p)};
  }
};

inline void write_entry(engine::JsonWriter& out, const SampleEntry& entry) {
  out.begin_object().key("c");
  entry.c ? out.value(*entry.c) : out.null();
  out.key("p").value(entry.p).end_object();
}

inline void write_entries(engine::JsonWriter& out, const std::vector<SampleEntry>& entries) {
  out.begin_array();
  for (const SampleEntry& entry : entries) {
    write_entry(out, entry);
  }
  out.end_array();
}

/// An absent list is written as null.
inline void write_entries(engine::JsonWriter& out, const std::optional<std::vector<SampleEntry>>& entries) {
  entries ? write_entries(out, *entries) : void(out.null());
}

}  // namespace test_support
