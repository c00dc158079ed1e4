// plaid_records_bench: the Plaid records on their hot paths, each against the plain form of the
// same work in the same run ("ratio": ours over the plain one).
// - 40 sync pages of 250 transactions read into replies, records and loaded transactions against
//   nlohmann parsing the same texts (the goal is 3 or less);
// - a search per keystroke (queries of 1 to 6 characters) over 15,000 cached institutions
//   against a linear scan of a plain vector of lower-cased names (the goal is 2 or less).

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include "app/core/foundation/mapping/OVJSON.h"
#include "app/core/foundation/prefs/OVUserDefaultsFile.h"
#include "app/domain/banking/plaid/loading/OBPlaidModels.h"
#include "app/domain/banking/plaid/loading/OBPlaidTransactionsConverter.h"
#include "app/domain/banking/plaid/loading/OVPlaidProvider.h"
#include "app/domain/banking/plaid/PlaidBanksLogic.h"
#include "app/domain/banking/plaid/api/OVOBAPIPlaidTransactionsSyncRequest.h"
#include "bench/BenchBankSearch.h"
#include "bench/BenchMain.h"
#include "bench/BenchRatio.h"
#include "platform/foundation/testing/SandboxFolder.h"

namespace orv::bench {
namespace {

// Times two in-memory paths of the Plaid client, with no server or network call in this code. The
// first builds all reply texts up front, then gives measureRatio two callables that walk the same
// texts, ours first and the plain parse second. The second fills the bank cache of one
// PlaidBanksLogic and hands measureKeystrokeSearch a callable that queries it. Both callables on
// our side return a count taken from the results, and both benchmarks report manual time, so
// preparation stays outside the figures.
constexpr int kPlaidSyncPages = 40;
// Also the stride between the ids of neighbouring pages, so changing it moves every id after page
// 0.
constexpr int kPlaidSyncPageSize = 250;

// One "Transactions/Sync" reply as the relay writes it: every key the client reads.
std::string plaidSyncPage(int page) {
    nlohmann::json added = nlohmann::json::array();
    for (int i = 0; i < kPlaidSyncPageSize; ++i) {
        // Unique over the whole run: page 2, i 5 gives 505, and the last is 39 * 250 + 249 = 9999.
        const int id = page * kPlaidSyncPageSize + i;
        // The remainders vary the rows without random input, so every run reads the same texts. Id
        // 8 gives the amount -(1.25 + 8) = -9.25 and the day 10 + 8 = 18; days stay within 10 to
        // 27, so they need no zero padding. Absent values are written as null rather than left
        // out, which keeps the key set of every row the same.
        added.push_back({{"transaction_id", "tx-" + std::to_string(100000 + id)},
                         {"account_id", "acc-" + std::to_string(id % 3)},
                         {"amount", (id % 4 == 0 ? -1 : 1) * (1.25 + id % 500)},
                         {"iso_currency_code", "USD"},
                         {"unofficial_currency_code", nullptr},
                         {"category", {"Shops", "Groceries"}},
                         {"category_id", "19047000"},
                         {"check_number", nullptr},
                         {"date", "2024-03-" + std::to_string(10 + id % 18)},
                         {"datetime", id % 5 == 0 ? nlohmann::json("2024-03-10T10:15:30Z") : nlohmann::json()},
                         {"authorized_date", "2024-03-09"},
                         {"authorized_datetime", nullptr},
                         {"location", {{"address", nullptr}, {"city", "Harbor"}, {"region", "NY"}, {"postal_code", nullptr},
                                       {"country", "US"}, {"lat", 40.7}, {"lon", -74.0}, {"store_number", nullptr}}},
                         {"name", "Corner Shop " + std::to_string(id)},
                         {"merchant_name", "Corner Shop"},
                         {"personal_finance_category", {{"primary", "FOOD_AND_DRINK"}, {"detailed", "FOOD_AND_DRINK_GROCERIES"}}},
                         {"payment_meta", {{"by_order_of", nullptr}, {"payee", id % 7 == 0 ? nlohmann::json("ACME") : nlohmann::json()},
                                           {"payer", nullptr}, {"payment_method", nullptr}, {"payment_processor", nullptr},
                                           {"ppd_id", nullptr}, {"reason", nullptr}, {"reference_number", nullptr}}},
                         {"payment_channel", "in store"},
                         {"pending", id % 11 == 0},
                         {"pending_transaction_id", nullptr},
                         {"account_owner", nullptr},
                         {"transaction_code", nullptr},
                         {"transaction_type", "place"},
                         {"original_description", id % 2 == 0 ? nlohmann::json("CORNER SHOP 123") : nlohmann::json()}});
    }
    // Only "added" carries rows; the two other lists are explicit empty arrays. "has_more" is true
    // for pages 0 to 38 and false for 39, though the benchmark reads the texts in order and
    // follows no cursor.
    nlohmann::json reply = {{"Status", 0},
                            {"Error", nullptr},
                            {"Response", {{"added", added},
                                          {"modified", nlohmann::json::array()},
                                          {"removed", nlohmann::json::array()},
                                          {"next_cursor", "cursor-" + std::to_string(page)},
                                          {"has_more", page + 1 < kPlaidSyncPages},
                                          {"request_id", "r"}}}};
    return reply.dump();
}

void BM_PlaidSyncPagesVersusNlohmann(benchmark::State& state) {
    std::vector<std::string> pages;
    for (int page = 0; page < kPlaidSyncPages; ++page) pages.push_back(plaidSyncPage(page));
    measureRatio(
        state,
        [&] {
            // Summed over the pages and returned, so the result depends on each conversion.
            size_t made = 0;
            for (const auto& text : pages) {
                // A fresh reply for each page keeps the rows of one page out of the next, and its
                // allocation counts as part of our side.
                auto reply = std::make_shared<OVOBAPIPlaidTransactionsSyncResponse>();
                reply->initWithJSON(OVJSON::jsonWithJSONString(text).value());
                made += OBPlaidTransactionsConverter::convertToOBTransactions(reply->addedTransactions(), "ins_1",
                                                                              std::nullopt, OBTransaction::kActionImport)
                            .size();
            }
            return made;
        },
        [&] {
            // size() counts only the top-level keys, 3 a page or 120 in all; the work being
            // compared is the parse, which builds the whole tree.
            double elements = 0;
            for (const auto& text : pages) elements += static_cast<double>(nlohmann::json::parse(text).size());
            return elements;
        });
}
BENCHMARK(BM_PlaidSyncPagesVersusNlohmann)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PlaidSearchPerKeystrokeVersusScan(benchmark::State& state) {
    fnd::testing::SandboxFolder sandbox;
    sandbox.setUpFolder();
    fnd::testing::TemporaryFolder settingsFolder;
    auto store = OVUserDefaultsFile::initWithFile(settingsFolder.path() / "settings.plist");
    // The logic gets a bare pointer to the store, so the store is declared first and outlives it.
    PlaidBanksLogic logic(nullptr, nullptr, store.get());
    // The same names fill the cache and go to the measuring helper, so both sides search equal
    // data.
    const auto names = benchBankNames();
    PlaidBanksLogic::BankList banks;
    for (size_t i = 0; i < names.size(); ++i) {
        auto institution = std::make_shared<OVPlaidProvider>();
        // The index makes the id unique even if two names are equal.
        institution->setInstitutionId("ins_" + std::to_string(i));
        institution->setName(names[i]);
        banks.push_back(OBPlaidModels::bankWithPlaidProvider(institution, OBBankHelper::kPlaid));
    }
    // Has to come before the measurement, since the searches are meant to run over cached banks.
    logic.banksCache().cacheBankArray(banks);
    measureKeystrokeSearch(state, names, [&](const std::string& query) { return logic.searchBanks(query).size(); });
    sandbox.tearDownFolder();
}
BENCHMARK(BM_PlaidSearchPerKeystrokeVersusScan)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orv::bench

// The macro supplies argc and argv to this body.
ORVANE_BENCH_MAIN(plaid_records_bench) { return orv::bench::runBenchmarks(argc, argv); }
