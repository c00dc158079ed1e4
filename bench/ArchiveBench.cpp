// Writing and reading the dictionary archive of lists of records of growing length. The
// figure to read is the fitted complexity Google Benchmark prints for each ("N" when the time
// per record stays flat as the list grows; "N^2" would mean a look-up scans the object table).

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/BenchMain.h"
#include "app/core/model/archive/AnyCoder.h"
#include "platform/foundation/ClassRegistry.h"

namespace {

class BenchRecord : public fnd::Object, public orv::AnyCoding {
public:
    std::string primaryKey;
    double sum = 0;
    std::string className() const override { return "BenchRecord"; }
    void encodeWithAnyCoder(orv::AnyCoder& coder) const override {
        coder.encodeString(primaryKey, "primaryKey");
        coder.encodeDouble(sum, "sum");
    }
    void initWithAnyCoder(orv::AnyCoder& coder) override {
        primaryKey = coder.decodeStringForKey("primaryKey");
        sum = coder.decodeDoubleForKey("sum");
    }
};

std::vector<std::shared_ptr<BenchRecord>> makeRecords(int64_t count) {
    std::vector<std::shared_ptr<BenchRecord>> records;
    records.reserve(static_cast<size_t>(count));
    for (int64_t i = 0; i < count; ++i) {
        auto record = std::make_shared<BenchRecord>();
        record->primaryKey = "K" + std::to_string(i);
        record->sum = static_cast<double>(i);
        records.push_back(std::move(record));
    }
    return records;
}

void BM_ArchiveRecords(benchmark::State& state) {
    const auto records = makeRecords(state.range(0));
    for (auto _ : state) {
        auto data = orv::AnyCoder::archivedDataWithRootObject(fnd::ArchiveValue(records));
        benchmark::DoNotOptimize(data);
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ArchiveRecords)->RangeMultiplier(4)->Range(1250, 20000)->Complexity();

void BM_UnarchiveRecords(benchmark::State& state) {
    const auto data =
        orv::AnyCoder::archivedDataWithRootObject(fnd::ArchiveValue(makeRecords(state.range(0))));
    for (auto _ : state) {
        auto read = orv::AnyCoder::unarchiveObjectWithData(*data);
        benchmark::DoNotOptimize(read);
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_UnarchiveRecords)->RangeMultiplier(4)->Range(1250, 20000)->Complexity();

}  // namespace

ORVANE_BENCH_MAIN(archive_bench) {
    fnd::registerClass<BenchRecord, fnd::Object>("BenchRecord");
    return orv::bench::runBenchmarks(argc, argv);
}
