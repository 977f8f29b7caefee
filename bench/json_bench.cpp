// Reading the catalogue answer: the strict record reader against a plain On-Demand walk of the same two
// documents (the floor). The record reader's figure includes its copy of each text into a padded buffer.
#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bench/sample_catalogue.hpp"
#include "engine/json/json_reader.hpp"
#include "src/net/vpn_records.hpp"

namespace {

namespace od = simdjson::ondemand;

void BM_JsonCatalogueRecords(benchmark::State& state) {
  const std::string answer = bench::sample_catalogue_answer();
  for (auto _ : state) {
    engine::Result<JsonData> envelope = engine::read_json<JsonData>(answer);
    if (!envelope || !envelope->data) {
      state.SkipWithError(envelope.error().c_str());
      break;
    }
    // The envelope's data member is a string that itself holds JSON text, so the catalogue is a
    // second document that can be read only once the first has yielded that string.
    engine::Result<VpnNode> catalogue = engine::read_json<VpnNode>(*envelope->data);
    if (!catalogue || !catalogue->nodes) {
      state.SkipWithError(catalogue.error().c_str());
      break;
    }
    // Keeps the parsed nodes observable, so the optimiser can't drop the work being timed.
    benchmark::DoNotOptimize(catalogue->nodes->data());
  }
  // Counts the answer once per iteration, as the floor does, so the two throughput figures compare
  // directly.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * answer.size()));
}
BENCHMARK(BM_JsonCatalogueRecords)->Unit(benchmark::kMicrosecond);

// Reads every scalar and walks every container, as cheaply as On-Demand allows.
std::size_t touch(od::value value) {
  // Folds what it reads into a sum so that no read is idle: {"p":443} gives 112 for the raw first
  // byte of the key plus 443, so 555. On-Demand parses a value only when asked, so a member that
  // is not read costs almost nothing and would lower the floor.
  switch (value.type().value()) {
    case od::json_type::object: {
      std::size_t sum = 0;
      for (auto field : value.get_object()) {
        sum += field.key().value().raw()[0] + touch(field.value());
      }
      return sum;
    }
    case od::json_type::array: {
      std::size_t sum = 0;
      for (auto element : value.get_array()) {
        sum += touch(element.value());
      }
      return sum;
    }
    case od::json_type::string:
      return value.get_string().value().size();
    case od::json_type::number:
      return static_cast<std::size_t>(value.get_double().value());
    case od::json_type::boolean:
      return value.get_bool().value();
    case od::json_type::null:
      return value.is_null().value();
  }
  return 0;
}

void BM_JsonCatalogueFloor(benchmark::State& state) {
  const simdjson::padded_string answer(bench::sample_catalogue_answer());
  // Declared outside the loop so that later iterations reuse the parsers' buffers. There are two
  // because a parser serves one live document at a time, and envelope is still in scope while
  // nodes is walked.
  od::parser envelope_parser;
  od::parser catalogue_parser;
  for (auto _ : state) {
    std::size_t sum = 0;
    simdjson::padded_string catalogue;
    od::document envelope = envelope_parser.iterate(answer).value();
    for (auto field : envelope.get_object()) {
      // Each envelope member must be a string, as value() throws on another type.
      const std::string_view text = field.value().get_string().value();
      if (field.key().value() == "data") {
        // The text lies in the parser's own string buffer; this timed copy adds the padding that
        // iterate needs, and must outlive the walk of nodes.
        catalogue = simdjson::padded_string(text);
      }
      sum += text.size();
    }
    od::document nodes = catalogue_parser.iterate(catalogue).value();
    for (auto field : nodes.get_object()) {
      sum += touch(field.value());
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * answer.size()));
}
BENCHMARK(BM_JsonCatalogueFloor)->Unit(benchmark::kMicrosecond);

}  // namespace
