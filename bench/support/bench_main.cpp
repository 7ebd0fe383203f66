// main of a benchmark that uses the tests' helpers: their temporary root
// (settings, runtime and state folders) around Google Benchmark's run.
#include <benchmark/benchmark.h>

#include "tests/support/test_env.h"

int main(int argc, char** argv) {
  testenv::SetUpTestRoot();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  testenv::RemoveTestRoot();
  return 0;
}
