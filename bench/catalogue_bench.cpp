// The catalogue answer from completed transfer to selected server: the app's answer rule on the answer text
// of as many entries as the benchmark's argument (200, 2,000 and 20,000) (envelope read, ret check, catalogue read in full, text kept, recommend selected),
// against a floor that does the same checks with a bare On-Demand walk and keeps the same results.
#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "bench/sample_catalogue.hpp"
#include "src/net/catalogue.hpp"

namespace {

namespace od = simdjson::ondemand;

void BM_CatalogueAnswerRule(benchmark::State& state) {
  const std::string answer = bench::sample_catalogue_answer(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    std::string node_data;
    VpnData selected;
    if (apply_catalogue_answer(false, answer, node_data, selected) != CatalogueOutcome::accepted) {
      state.SkipWithError("the sample answer was not accepted");
      break;
    }
    benchmark::DoNotOptimize(selected.p);
    benchmark::DoNotOptimize(node_data.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * answer.size()));
}
BENCHMARK(BM_CatalogueAnswerRule)->Unit(benchmark::kMicrosecond)->Arg(200)->Arg(2000)->Arg(20000);

/// An entry's members with the types the rule demands (texts or null, p a whole number in 32 bits); the
/// entry's other members are skipped unread.
bool read_entry(od::value value, VpnData* out) {
  od::object entry;
  if (value.get_object().get(entry) != simdjson::SUCCESS) {
    return false;
  }
  for (auto field : entry) {
    std::string_view key;
    if (field.unescaped_key().get(key) != simdjson::SUCCESS) {
      return false;
    }
    if (key == "c" || key == "i") {
      std::string_view text;
      if (field.value().get_string().get(text) != simdjson::SUCCESS) {
        if (!field.value().is_null()) {
          return false;
        }
        continue;
      }
      if (out != nullptr) {
        (key == "c" ? out->c : out->i) = std::string(text);
      }
    } else if (key == "p") {
      std::int64_t port = 0;
      if (field.value().get_int64().get(port) != simdjson::SUCCESS || port < std::numeric_limits<std::int32_t>::min() ||
          port > std::numeric_limits<std::int32_t>::max()) {
        return false;
      }
      if (out != nullptr) {
        out->p = static_cast<std::int32_t>(port);
      }
    }
  }
  return true;
}

void BM_CatalogueAnswerFloor(benchmark::State& state) {
  const std::string answer_text = bench::sample_catalogue_answer(static_cast<std::size_t>(state.range(0)));
  od::parser envelope_parser;
  od::parser catalogue_parser;
  for (auto _ : state) {
    // The transfer hands over a plain string, so the padded copy is part of the work, as in the rule.
    const simdjson::padded_string answer(answer_text);
    std::string node_data;
    VpnData selected;
    bool accepted = false;
    od::document envelope = envelope_parser.iterate(answer).value();
    for (auto field : envelope.get_object()) {
      const std::string_view key = field.unescaped_key().value();
      if (key == "ret") {
        accepted = field.value().get_string().value() == "200";
      } else if (key == "data") {
        node_data = std::string(field.value().get_string().value());
      }
    }
    const simdjson::padded_string catalogue(node_data);
    od::document nodes = catalogue_parser.iterate(catalogue).value();
    bool readable = true;
    for (auto field : nodes.get_object()) {
      const std::string_view key = field.unescaped_key().value();
      if (key == "nodes") {
        for (auto element : field.value().get_array()) {
          readable = readable && read_entry(element.value(), nullptr);
        }
      } else if (key == "recommend") {
        readable = readable && read_entry(field.value(), &selected);
      }
    }
    if (!accepted || !readable) {
      state.SkipWithError("the sample answer was not accepted");
      break;
    }
    benchmark::DoNotOptimize(selected.p);
    benchmark::DoNotOptimize(node_data.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * answer_text.size()));
}
BENCHMARK(BM_CatalogueAnswerFloor)->Unit(benchmark::kMicrosecond)->Arg(200)->Arg(2000)->Arg(20000);

}  // namespace
