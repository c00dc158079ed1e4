// saltedge_records_bench: the Salt Edge records on their hot paths, each against the plain form
// of the same work in the same run ("ratio": ours over the plain one).
// - 20 relay pages of 1,000 transactions read into replies, records and loaded transactions
//   (the bodies parsed as the interface client parses them) against nlohmann parsing the same
//   texts (the goal is 3 or less);
// - a 10 MB bank-list entry decoded into bank records against nlohmann parsing it (the goal is
//   2 or less);
// - a search per keystroke (queries of 1 to 6 characters) over 15,000 cached banks against a
//   linear scan of a plain vector of lower-cased names (the goal is 2 or less).

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include "app/core/foundation/mapping/OVJSON.h"
#include "app/core/foundation/prefs/OVUserDefaultsFile.h"
#include "app/domain/banking/saltedge/OBSaltedgeBanksLogic.h"
#include "app/domain/banking/saltedge/api/OBSaltedgeTransactionsConverter.h"
#include "app/domain/banking/saltedge/api/OVOBAPISaltedgeGetTransactionsRequest.h"
#include "app/domain/banking/saltedge/api/OVSaltedgeProvider.h"
#include "bench/BenchBankSearch.h"
#include "bench/BenchMain.h"
#include "bench/BenchRatio.h"
#include "platform/foundation/testing/SandboxFolder.h"

namespace orv::bench {
namespace {

constexpr int kSaltedgePages = 20;
constexpr int kSaltedgePageSize = 1000;

// One "Transactions/List" reply as the relay writes it.
std::string saltedgeTransactionPage(int page) {
    nlohmann::json data = nlohmann::json::array();
    for (int i = 0; i < kSaltedgePageSize; ++i) {
        const int id = page * kSaltedgePageSize + i;
        data.push_back({{"id", std::to_string(100000 + id)},
                        {"account_id", "3001"},
                        {"duplicated", id % 97 == 0},
                        {"mode", "normal"},
                        {"status", "posted"},
                        {"made_on", "2020-05-" + std::to_string(10 + id % 18)},
                        {"amount", (id % 3 == 0 ? 1 : -1) * (1.25 + id % 500)},
                        {"currency_code", "EUR"},
                        {"description", "Card payment " + std::to_string(id) + " Corner Shop"},
                        {"category", id % 5 == 0 ? "uncategorized" : "groceries"},
                        {"created_at", "2020-05-18T10:00:00Z"},
                        {"updated_at", "2020-05-18T10:00:00Z"},
                        {"extra", {{"posting_date", "2020-05-19"},
                                   {"categorization_confidence", 0.4 + (id % 6) / 10.0},
                                   {"payee", "ACME"}}}});
    }
    nlohmann::json reply = {{"Status", 0},
                            {"Error", nullptr},
                            {"Response", {{"data", data},
                                          {"meta", {{"next_id", std::to_string(200000 + page)}, {"next_page", "/p"}}},
                                          {"error", nullptr}}}};
    return reply.dump();
}

void BM_TransactionPagesVersusNlohmann(benchmark::State& state) {
    std::vector<std::string> pages;
    std::vector<fnd::Data> bodies;
    for (int page = 0; page < kSaltedgePages; ++page) {
        pages.push_back(saltedgeTransactionPage(page));
        bodies.push_back(fnd::Data::fromString(pages.back()));
    }
    measureRatio(
        state,
        [&] {
            size_t made = 0;
            for (const auto& pageBody : bodies) {
                // As the interface client reads a reply's body: parsed by the reply, then read
                // (no log line here to keep the log's values for).
                auto reply = std::make_shared<OVOBAPISaltedgeGetTransactionsResponse>();
                reply->initWithJSON(reply->parseJSONData(pageBody, false).value());
                const auto& body = reply->transactionsListProviderResponse();
                made += OBSaltedgeTransactionsConverter::convertToOBTransactions(body->transactionsList, "3001",
                                                                                  "bank_xf", std::nullopt)
                            .size();
            }
            return made;
        },
        [&] {
            double elements = 0;
            for (const auto& text : pages) elements += static_cast<double>(nlohmann::json::parse(text).size());
            return elements;
        });
}
BENCHMARK(BM_TransactionPagesVersusNlohmann)->UseManualTime()->Unit(benchmark::kMillisecond);

std::string saltedgeBankRecord(int i, const std::string& name) {
    return nlohmann::json({{"id", std::to_string(i)},
                           {"code", "bank_" + std::to_string(i) + "_xf"},
                           {"name", name},
                           {"mode", i % 10 == 0 ? "file" : "web"},
                           {"status", i % 17 == 0 ? "inactive" : "active"},
                           {"automatic_fetch", false},
                           {"customer_notified_on_sign_in", false},
                           {"interactive", i % 3 == 0},
                           {"instruction", "Sign in with the credentials of your online banking."},
                           {"home_url", "https://bank" + std::to_string(i) + ".example"},
                           {"login_url", "https://bank" + std::to_string(i) + ".example/login"},
                           {"country_code", "XF"},
                           {"refresh_timeout", 60},
                           {"created_at", "2020-01-01T00:00:00Z"},
                           {"updated_at", "2020-01-02T00:00:00Z"}})
        .dump();
}

void BM_BankListEntryVersusNlohmann(benchmark::State& state) {
    std::string entry = R"({"Version":5,"Items":[)";
    for (int i = 0; entry.size() < 10 * 1000 * 1000; ++i) {
        if (i > 0) entry += ',';
        entry += saltedgeBankRecord(i, "Bank number " + std::to_string(i));
    }
    entry += "]}";
    measureRatio(
        state, [&] { return OVSaltedgeProvider::decodeItems(entry).value().size(); },
        [&] { return static_cast<double>(nlohmann::json::parse(entry)["Items"].size()); });
}
BENCHMARK(BM_BankListEntryVersusNlohmann)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SearchPerKeystrokeVersusScan(benchmark::State& state) {
    fnd::testing::SandboxFolder sandbox;
    sandbox.setUpFolder();
    fnd::testing::TemporaryFolder settingsFolder;
    auto store = OVUserDefaultsFile::initWithFile(settingsFolder.path() / "settings.plist");
    OBSaltedgeBanksLogic logic(1, nullptr, OBSaltedgeHelper{OBSaltedgeHelper::defaultSupportedLocales(), 1},
                               nullptr, store.get());
    const auto names = benchBankNames();
    OBSaltedgeBanksLogic::BankList banks;
    for (size_t i = 0; i < names.size(); ++i) {
        banks.push_back(banking::OBBank::bankWithBankCode("bank_" + std::to_string(i), names[i], 1));
    }
    logic.banksCache().cacheBankArray(banks);
    measureKeystrokeSearch(state, names, [&](const std::string& query) { return logic.searchBanks(query).size(); });
    sandbox.tearDownFolder();
}
BENCHMARK(BM_SearchPerKeystrokeVersusScan)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orv::bench

ORVANE_BENCH_MAIN(saltedge_records_bench) { return orv::bench::runBenchmarks(argc, argv); }
