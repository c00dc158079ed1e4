// The online-banking relay's transaction pages: 100 signed "Transactions/List" calls of 500
// transactions (pages of a 20,000-transaction fixture account, the cursor walking the account
// and starting again), over kept-alive loopback TLS, each checked by the server (signature,
// customer, connection and account of the caller, the page read from the store); against 100
// GETs of a static route on the same server that sends the same reply bytes (no signature, no
// query, no store), in the same run, on SQLite and on PostgreSQL (when ORVANE_TEST_POSTGRES_URI
// names a cluster): "ratio" is the first's time over the second's (the goal is 3 or less).

#include <curl/curl.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchHttpsConnection.h"
#include "bench/BenchMain.h"
#include "bench/BenchRelayPages.h"
#include "bench/BenchTestLogin.h"
#include "server/banking/BankingService.h"
#include "server/common/CloudServer.h"
#include "server/identity/IdentityService.h"
#include "server/store/AtomicFile.h"
#include "server/store/Digest.h"
#include "server/store/SqlStore.h"

namespace {

constexpr int kBankingPages = 100;
constexpr int kBankingTransactions = 20000;
constexpr int kBankingPageSize = 500;
constexpr int kBankingBlock = 10;  // calls of one kind in a row
constexpr const char* kBankingBenchPool = "local-1:00000000-0000-4000-8000-0000000000bb";

using orv::bench::BenchHttpsConnection;

// The one bank of the run: one account of 20,000 posted transactions, pages of 500.
std::string bankingBenchFixture() {
    nlohmann::json posted = nlohmann::json::array();
    for (int i = 0; i < kBankingTransactions; ++i) {
        posted.push_back({{"day", -(i % 365)},
                          {"amount", -1.0 - (i % 97)},
                          {"description", "Card payment " + std::to_string(i)},
                          {"category", i % 3 == 0 ? "groceries" : "restaurants"},
                          {"extra", {{"payee", "Shop " + std::to_string(i % 50)}, {"time", "12:00:00"}}}});
    }
    return nlohmann::json{{"banks",
                           {{{"record", {{"id", "1"}, {"code", "bench_bank_xf"}, {"name", "Bench Bank"}}},
                             {"stages", {{"names", {"start", "finish"}}}},
                             {"pageSize", kBankingPageSize},
                             {"accounts", {{{"name", "Bench account"}, {"balance", 1.0}, {"posted", posted}}}}}}}}
        .dump();
}

void bankingRelayBench(benchmark::State& state, const std::string& backend) {
    const orv::bench::BenchStoreUri storeUri(backend);
    if (!storeUri.available()) {
        state.SkipWithError("ORVANE_TEST_POSTGRES_URI is not set");
        return;
    }
    const auto folder = std::filesystem::temp_directory_path() /
                        ("orvane-banking-bench-" + orvc::hexLower(orvc::randomBytes(6)));
    {
        orv::bench::BenchRelayServer relayServer(folder, storeUri.uri(), kBankingBenchPool,
                                                 std::filesystem::path("banking") / "fixtures" / "bench.json",
                                                 bankingBenchFixture());
        const std::string& url = relayServer.url;
        const std::string& ca = relayServer.ca;
        BenchHttpsConnection& relay = *relayServer.relay;
        std::vector<std::string>& pages = relayServer.pages;
        const auto post = [&](const std::string& path, const nlohmann::json& json) {
            return relayServer.post("/api/ob" + path, json);
        };
        // The connection, made as the app makes it: a session, its page, the connection listed.
        const nlohmann::json made =
            post("/session", {{"Parameters", {{"provider_code", "bench_bank_xf"},
                                              {"attempt", {{"return_to", "orvane-se://localhost"}}}}}});
        BenchHttpsConnection browser(ca);
        const std::string redirect = made["Response"].value("RedirectURL", "");
        const bool opened = !redirect.empty() && browser.perform(redirect) == 302;
        relay.perform(url + "/api/ob/connections?Provider=Saltedge");
        const auto listed = nlohmann::json::parse(relay.reply(), nullptr, false);
        std::string connection;
        if (opened && listed.is_object() && !listed["Response"]["Connections"].empty()) {
            connection = listed["Response"]["Connections"][0]["Id"];
        }
        const std::string account =
            connection.empty()
                ? std::string()
                : post("/request-to-provider/a", {{"Provider", "Saltedge"}, {"APIRequest", "Accounts/List"},
                                                  {"Parameters", {{"connection_id", connection}}}})["Response"]["data"][0]
                      .value("id", "");
        // The calls of one walk through the account, and the bytes each answered.
        std::vector<std::string> calls;
        std::string next;
        do {
            nlohmann::json parameters = {{"connection_id", connection}, {"account_id", account}};
            if (!next.empty()) parameters["from_id"] = next;
            calls.push_back(nlohmann::json{{"Provider", "Saltedge"}, {"APIRequest", "Transactions/List"},
                                           {"Parameters", parameters}}
                                .dump());
            relay.perform(url + "/api/ob/request-to-provider/a", &calls.back());
            pages.push_back(relay.reply());
            const auto reply = nlohmann::json::parse(relay.reply(), nullptr, false);
            next = reply.is_object() ? reply["Response"]["meta"].value("next_id", "") : "";
        } while (!next.empty() && calls.size() < kBankingTransactions / kBankingPageSize + 1);
        if (account.empty() || calls.size() != kBankingTransactions / kBankingPageSize) {
            state.SkipWithError("the relay did not page the account");
        } else {
            orv::bench::timeAgainstStaticPages(state, relay, url + "/api/ob/request-to-provider/a", calls, url, ca,
                                               kBankingPages, kBankingBlock);
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

void BM_BankingRelayPagesSqlite(benchmark::State& state) { bankingRelayBench(state, "sqlite"); }
void BM_BankingRelayPagesPostgres(benchmark::State& state) { bankingRelayBench(state, "postgresql"); }
BENCHMARK(BM_BankingRelayPagesSqlite)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_BankingRelayPagesPostgres)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

ORVANE_BENCH_MAIN(banking_relay_bench) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    const int status = orv::bench::runBenchmarks(argc, argv);
    curl_global_cleanup();
    return status;
}
