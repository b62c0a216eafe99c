// Unpacking speed: every packed resource of the full game, bank files read
// once beforehand; bytes per second count unpacked output.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "awbase/awbase.h"
#include "bytekiller/bytekiller.h"
#include "result/file.h"
#include "result/text.h"

namespace {

// The error text is set only when the resource list can't be read. Missing or short banks just
// leave fewer streams.
struct Packed {
  std::vector<polycart::Bytes> streams;
  size_t outBytes = 0;
  std::string error;
};

const Packed& packedResources() {
  static const Packed p = [] {
    Packed out;
    const char* env = std::getenv("POLYCART_DATA");
    std::string root = env != nullptr ? env : std::string(POLYCART_SOURCE_DIR) + "/../shared/data";
    std::string dir = polycart::JoinPath(root, "awfull");
    auto entries = polycart::awbase::ReadMemlist(dir);
    if (!entries.ok()) {
      out.error = entries.error().message();
      return out;
    }
    std::map<int, polycart::Bytes> banks;
    for (const auto& e : *entries) {
      // When both sizes are equal the entry is stored as it is, so there is nothing to unpack.
      if (e.Bank == 0 || e.Packed == e.Size) continue;
      if (!banks.count(e.Bank)) {
        // The bank number is two lower-case hex digits: bank 13 is looked up as "bank0d".
        auto [path, found] = polycart::awbase::FindFile(dir, polycart::Sprintf("bank%02x", e.Bank));
        auto b = found ? polycart::ReadFile(path)
                       : polycart::Result<polycart::Bytes>(polycart::Error("missing bank"));
        // A failed bank is not remembered, so each further entry in it tries the file again and is
        // skipped too.
        if (!b.ok()) continue;
        banks[e.Bank] = std::move(*b);
      }
      const polycart::Bytes& bank = banks[e.Bank];
      // The sum is made in 64 bits so that it can't wrap round and pass the check. Without the
      // check the iterators below could run past the end of the bank.
      if (uint64_t(e.Offset) + e.Packed > bank.size()) continue;
      out.streams.emplace_back(bank.begin() + e.Offset, bank.begin() + e.Offset + e.Packed);
      // Counted only for a stream that was kept, so the total matches what one iteration unpacks.
      out.outBytes += e.Size;
    }
    return out;
  }();
  return p;
}

void BM_UnpackFullGame(benchmark::State& state) {
  const Packed& p = packedResources();
  // A list that was read but gave no streams is skipped too, and the message then ends after the
  // colon.
  if (!p.error.empty() || p.streams.empty()) {
    state.SkipWithError(("no game data: " + p.error).c_str());
    return;
  }
  for (auto _ : state) {
    for (const auto& s : p.streams) {
      auto r = polycart::bytekiller::Decompress(s);
      if (!r.ok()) {
        state.SkipWithError(r.error().message().c_str());
        return;
      }
      benchmark::DoNotOptimize(r->data());
    }
  }
  // One iteration unpacks outBytes, so 10 iterations over 1,000,000 bytes count as 10,000,000.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(p.outBytes));
  state.counters["resources"] = double(p.streams.size());
}
BENCHMARK(BM_UnpackFullGame)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
