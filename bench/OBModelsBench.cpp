// ob_models_bench: online banking's records on their two bulk paths, each against the plain form
// of the same work in the same run ("ratio": ours over the plain one; the goal is 2 or less for
// both).
// - the import ids of 100,000 loaded transactions against the MD5 of the same concatenated texts
//   (amount text, description, bank code) computed directly;
// - a 15,000-bank cache written and read back by a fresh cache against writing and reading the
//   same dictionaries with the property-list writer and reader alone.

#include <benchmark/benchmark.h>

#include <optional>
#include <string>
#include <vector>

#include "app/core/foundation/files/HashFunctions.h"
#include "app/core/foundation/prefs/OVUserDefaultsFile.h"
#include "app/domain/banking/core/OBBank.h"
#include "app/domain/banking/core/OBBankCache.h"
#include "app/domain/banking/core/OBTransactionFactory.h"
#include "bench/BenchMain.h"
#include "bench/BenchRatio.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/testing/SandboxFolder.h"

namespace orv::bench {
namespace {

constexpr int kLoadedTransactions = 100000;
constexpr int kCachedBanks = 15000;

struct LoadedTransaction {
    fnd::Date date;
    double amount;
    std::optional<std::string> description;
    bool isIncome;
};

// Card payments, transfers and a few without a description, spread over two years of days at
// every time of day, as a provider's pages bring them.
std::vector<LoadedTransaction> loadedTransactions() {
    std::vector<LoadedTransaction> rows;
    rows.reserve(kLoadedTransactions);
    for (int i = 0; i < kLoadedTransactions; ++i) {
        const double amount = (i % 4 == 0 ? 1 : -1) * (0.01 * (i % 90000) + 1.5);
        std::optional<std::string> description;
        if (i % 11 != 0) {
            description = (i % 3 == 0 ? "SEPA transfer " : "Card payment ") + std::to_string(i) +
                          " Corner Shop Market Street";
        }
        rows.push_back({fnd::Date(1700000000.0 + i * 631.0), amount, std::move(description),
                        amount > 0});
    }
    return rows;
}

void BM_ImportIdsVersusMD5(benchmark::State& state) {
    const std::string bankCode = "fake_demo_bank_xf";
    const auto rows = loadedTransactions();
    // The plain side hashes the very texts the ids are made of, built beforehand.
    std::vector<std::string> texts;
    texts.reserve(rows.size());
    for (const auto& row : rows) {
        texts.push_back(OBTransactionFactory::amountText(row.amount) + row.description.value_or("") +
                        bankCode);
    }
    measureRatio(
        state,
        [&] {
            size_t length = 0;
            for (const auto& row : rows) {
                length += OBTransactionFactory::identificatorWithBankCode(
                              bankCode, row.date, row.amount, row.description, row.isIncome)
                              .size();
            }
            return length;
        },
        [&] {
            double length = 0;
            for (const auto& text : texts) length += static_cast<double>(HashFunctions::md5(text).size());
            return length;
        });
}
BENCHMARK(BM_ImportIdsVersusMD5)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_BankCacheVersusPropertyList(benchmark::State& state) {
    fnd::testing::SandboxFolder sandbox;
    sandbox.setUpFolder();
    {
        fnd::testing::TemporaryFolder settingsFolder;
        auto store = OVUserDefaultsFile::initWithFile(settingsFolder.path() / "settings.plist");
        std::vector<std::shared_ptr<banking::OBBank>> banks;
        banks.reserve(kCachedBanks);
        for (int i = 0; i < kCachedBanks; ++i) {
            banks.push_back(banking::OBBank::bankWithBankCode(
                "bank_" + std::to_string(i) + "_xf", "Bank number " + std::to_string(i) + " of Fakeland",
                OBBankHelper::kSaltedge));
        }
        fnd::Value::Array dictionaries;
        dictionaries.reserve(banks.size());
        for (const auto& bank : banks) dictionaries.push_back(bank->bankDictionary());
        const auto plainPath = settingsFolder.path() / "plain_BankList.string";
        measureRatio(
            state,
            [&] {
                OBBankCache writer(OBBankHelper::kSaltedge, *store);
                writer.cacheBankArray(banks);
                OBBankCache reader(OBBankHelper::kSaltedge, *store);
                return reader.cachedBanks().size();
            },
            [&] {
                if (!fnd::PropertyList::writeFile(fnd::Value(dictionaries), plainPath).ok()) return 0.0;
                const auto read = fnd::PropertyList::readFile(plainPath);
                return read.ok() && read->isArray() ? static_cast<double>(read->array()->size()) : 0.0;
            });
        if (state.counters["rows"] != kCachedBanks) state.SkipWithError("the cache did not read every bank back");
    }
    sandbox.tearDownFolder();
}
BENCHMARK(BM_BankCacheVersusPropertyList)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orv::bench

ORVANE_BENCH_MAIN(ob_models_bench) { return orv::bench::runBenchmarks(argc, argv); }
