// CRC-32 throughput: the one-byte table step against the ISA-L block path.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "support/crc32.h"

namespace {

// The fixed seed gives both benchmarks the same bytes at a given size in every run, so their rates
// can be compared; the cast keeps the low 8 bits of each draw.
std::vector<uint8_t> RandomBuffer(size_t size) {
  std::vector<uint8_t> data(size);
  std::mt19937 engine(7);
  for (auto& b : data) b = static_cast<uint8_t>(engine());
  return data;
}

void BM_ByteStep(benchmark::State& state) {
  auto data = RandomBuffer(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    uint32_t r = partiva::kCrcStart;
    // Each step takes the result of the one before, so the bytes form one chain that must run in
    // order from kCrcStart.
    for (uint8_t b : data) r = partiva::UpdateCrc(b, r);
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_BlockPath(benchmark::State& state) {
  auto data = RandomBuffer(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    uint32_t r = partiva::UpdateCrcBlock(data.data(), data.size(), partiva::kCrcStart);
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

}  // namespace

BENCHMARK(BM_ByteStep)->Arg(1 << 20);
BENCHMARK(BM_BlockPath)->Arg(1 << 20)->Arg(64 << 20);
