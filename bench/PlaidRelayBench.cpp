// The Plaid relay's sync pages: 40 signed "Transactions/Sync" calls of 250 transactions (the
// whole first sync of a 10,000-transaction item, its sealed cursors replayed in turn), over
// kept-alive loopback TLS, each checked by the server (signature, identity and item of the
// caller, the cursor's seal and the item's head, the page read from the store); against 40
// GETs of a static route on the same server that sends the same reply bytes (no signature, no
// body, no store), in the same run, on SQLite and on PostgreSQL (when ORVANE_TEST_POSTGRES_URI
// names a cluster): "ratio" is the first's time over the second's (the goal is 3 or less).

#include <curl/curl.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BenchHttpsConnection.h"
#include "bench/BenchMain.h"
#include "bench/BenchRelayPages.h"
#include "bench/BenchTestLogin.h"
#include "server/banking/BankingService.h"
#include "server/common/CloudServer.h"
#include "server/common/HtmlReplies.h"
#include "server/common/HttpExchange.h"
#include "server/identity/IdentityService.h"
#include "server/store/AtomicFile.h"
#include "server/store/Digest.h"
#include "server/store/SqlStore.h"

namespace {

constexpr int kPlaidPages = 40;
constexpr int kPlaidTransactions = 10000;
constexpr int kPlaidCount = 250;
constexpr int kPlaidBlock = 10;  // calls of one kind in a row
constexpr const char* kPlaidBenchPool = "local-1:00000000-0000-4000-8000-0000000000bc";

using orv::bench::BenchHttpsConnection;

// The one institution of the run: one account of 10,000 transactions.
std::string plaidBenchFixture() {
    nlohmann::json transactions = nlohmann::json::array();
    for (int i = 0; i < kPlaidTransactions; ++i) {
        transactions.push_back({{"day", -(i % 365)},
                                {"amount", 1.0 + (i % 97)},
                                {"name", "CARD PAYMENT " + std::to_string(i)},
                                {"merchant_name", "Shop " + std::to_string(i % 50)},
                                {"category", {"Shops"}},
                                {"personal_finance_category", {{"primary", "GENERAL_MERCHANDISE"},
                                                               {"detailed", "GENERAL_MERCHANDISE_OTHER"}}},
                                {"payment_channel", "in store"}});
    }
    return nlohmann::json{{"institutions",
                           {{{"institution", {{"institution_id", "ins_bench"}, {"name", "Bench Bank"}}},
                             {"accounts", {{{"name", "Bench account"}, {"type", "depository"}, {"subtype", "checking"},
                                            {"balances", {{"current", 1.0}}}, {"transactions", transactions}}}}}}}}
        .dump();
}

void plaidRelayBench(benchmark::State& state, const std::string& backend) {
    const orv::bench::BenchStoreUri storeUri(backend);
    if (!storeUri.available()) {
        state.SkipWithError("ORVANE_TEST_POSTGRES_URI is not set");
        return;
    }
    const auto folder = std::filesystem::temp_directory_path() /
                        ("orvane-plaid-bench-" + orvc::hexLower(orvc::randomBytes(6)));
    {
        orv::bench::BenchRelayServer relayServer(folder, storeUri.uri(), kPlaidBenchPool,
                                                 std::filesystem::path("banking") / "fixtures" / "plaid" / "bench.json",
                                                 plaidBenchFixture());
        const std::string& url = relayServer.url;
        const std::string& ca = relayServer.ca;
        BenchHttpsConnection& relay = *relayServer.relay;
        std::vector<std::string>& pages = relayServer.pages;
        const auto post = [&](const std::string& path, const nlohmann::json& json) {
            return relayServer.post("/api/ob/plaid" + path, json);
        };
        // The item, made as the app makes it: a link token, the Link page's "done", the exchange.
        const nlohmann::json link =
            post("/access", {{"Parameters", {{"redirect_uri", url + "/connect/plaid/"}}}});
        const std::string linkToken = link.is_object() ? link["Response"].value("link_token", "") : "";
        BenchHttpsConnection browser(ca);
        std::string publicToken;
        if (!linkToken.empty() &&
            browser.perform(orvc::withQuery(url + "/link/v2/stable/done",
                                            {{"token", linkToken}, {"institution_id", "ins_bench"}})) == 302) {
            char* location = nullptr;
            curl_easy_getinfo(browser.handle(), CURLINFO_REDIRECT_URL, &location);
            const std::string message = location != nullptr ? location : "";
            for (const auto& [name, value] : orvc::parseQuery(message.substr(message.find('?') + 1))) {
                if (name == "public_token") publicToken = value;
            }
        }
        const nlohmann::json made = post("/access/a", {{"public_token", publicToken}, {"institution_id", "ins_bench"}});
        const std::string item = made.is_object() ? made["Response"].value("item_id", "") : "";
        // The calls of one first sync, and the bytes each answered.
        std::vector<std::string> calls;
        std::string cursor;
        bool more = true;
        while (!item.empty() && more && calls.size() < kPlaidPages + 1) {
            calls.push_back(nlohmann::json{{"APIRequest", "Transactions/Sync"},
                                           {"Parameters", {{"item_id", item}, {"cursor", cursor}, {"count", kPlaidCount}}}}
                                .dump());
            relay.perform(url + "/api/ob/plaid/request-to-provider/a", &calls.back());
            pages.push_back(relay.reply());
            const auto reply = nlohmann::json::parse(relay.reply(), nullptr, false);
            more = reply.is_object() && reply["Status"] == 0 && reply["Response"].value("has_more", false);
            cursor = reply.is_object() && reply["Status"] == 0 ? reply["Response"].value("next_cursor", "") : "";
        }
        if (item.empty() || calls.size() != kPlaidPages) {
            state.SkipWithError("the relay did not sync the item in 40 pages");
        } else {
            orv::bench::timeAgainstStaticPages(state, relay, url + "/api/ob/plaid/request-to-provider/a", calls, url, ca,
                                               kPlaidPages, kPlaidBlock);
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

void BM_PlaidSyncPagesSqlite(benchmark::State& state) { plaidRelayBench(state, "sqlite"); }
void BM_PlaidSyncPagesPostgres(benchmark::State& state) { plaidRelayBench(state, "postgresql"); }
BENCHMARK(BM_PlaidSyncPagesSqlite)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PlaidSyncPagesPostgres)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

ORVANE_BENCH_MAIN(plaid_relay_bench) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    const int status = orv::bench::runBenchmarks(argc, argv);
    curl_global_cleanup();
    return status;
}
