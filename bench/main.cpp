#include <benchmark/benchmark.h>

#include "platform/http/http_worker.hpp"

int main(int argc, char** argv) {
  // The HTTP benchmarks run this program again as their HTTP worker.
  platform::serve_http_worker_if_asked();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
