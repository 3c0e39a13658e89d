// Time ReadNode takes per plaintext byte, for plaintexts of about 1 KiB,
// 64 KiB and 4 MiB. The reader is linear, so its per-byte figures should stay
// close to each other as the size grows.

#include <cstddef>
#include <string>

#include <benchmark/benchmark.h>

#include "keydrive/tree_format.h"

namespace {

using Container::Node;
using Container::Object;

// A top node like a real container's (a certificate and a key), with many
// children each carrying one attribute of every kind and a nested leaf, until
// the written form reaches targetBytes.
Base::SecureBytes MakePlaintext(std::size_t targetBytes) {
    Node top("root");
    Object certificate;
    certificate.SetString(std::string(200, 'C'));
    top.InsertAttribute("crt", certificate);
    std::size_t approximateBytes = 250;
    for (int index = 0; approximateBytes < targetBytes; ++index) {
        Node child("entry" + std::to_string(index));
        Object text;
        text.SetString("value of entry " + std::to_string(index));
        child.InsertAttribute("text", text);
        Object flag;
        flag.SetBoolean(index % 2 == 0);
        child.InsertAttribute("flag", flag);
        Object ratio;
        ratio.SetDouble(index / 7.0);
        child.InsertAttribute("ratio", ratio);
        Object number;
        number.SetInteger(index);
        child.InsertAttribute("number", number);
        child.AppendChild(Node("leaf"));
        top.AppendChild(std::move(child));
        approximateBytes += 120;
    }
    return Container::WriteNode(top);
}

void ReportPerByte(benchmark::State& state, std::size_t plaintextBytes) {
    const auto bytes = static_cast<double>(plaintextBytes);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(plaintextBytes));
    state.counters["plaintext_bytes"] = bytes;
    // Seconds per byte: the iterations times the bytes, inverted as a rate.
    state.counters["time_per_byte"] =
        benchmark::Counter(bytes, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Reading alone: each tree is destroyed outside the timed region. Pausing
// costs about a microsecond, which shows only in the 1 KiB figure.
void BM_ReadNode(benchmark::State& state) {
    const Base::SecureBytes plaintext = MakePlaintext(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        Base::ByteReader reader(plaintext.data(), plaintext.size());
        Node node = Container::ReadNode(reader);
        benchmark::DoNotOptimize(node);
        state.PauseTiming();
        { const Node released = std::move(node); }
        state.ResumeTiming();
    }
    ReportPerByte(state, plaintext.size());
}

// Reading and destroying, as one container load does. Destroying visits every
// allocation of the tree (several per node), so once the tree outgrows the
// caches this costs more per byte than the reading does.
void BM_ReadAndDestroyNode(benchmark::State& state) {
    const Base::SecureBytes plaintext = MakePlaintext(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        Base::ByteReader reader(plaintext.data(), plaintext.size());
        benchmark::DoNotOptimize(Container::ReadNode(reader));
    }
    ReportPerByte(state, plaintext.size());
}

BENCHMARK(BM_ReadNode)->Arg(1 << 10)->Arg(64 << 10)->Arg(4 << 20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadAndDestroyNode)->Arg(1 << 10)->Arg(64 << 10)->Arg(4 << 20)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
