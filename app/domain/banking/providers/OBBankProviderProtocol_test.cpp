/*
 * Checks the provider interface's first-attempt helpers and the number-to-text tables used around
 * online banking. A recording provider stands in for a real one: it gives back the answers set on
 * it and logs each call as a line of text, so a test can compare the attempt number and arguments
 * that reached it. The table tests go through the raw values in order and then try values just
 * outside the range.
 */
#include "app/domain/banking/providers/OBBankProviderProtocol.h"

#include <gtest/gtest.h>

#include "app/domain/banking/core/OBBank.h"
#include "app/domain/banking/providers/OBConnectionDelegate.h"
#include "app/domain/banking/providers/OBLoadTransactionsStatus.h"
#include "app/domain/banking/providers/testing/RecordingBankProvider.h"
#include "app/domain/sync/cloud/api/OVAPIOnlineBankingConnection.h"

namespace orv {
namespace {

using testing::RecordingBankProvider;

TEST(BankProviderInterfaceTest, FirstAttemptOfABankFetchPassesZeroAndTheAnswerUnchanged) {
    auto provider = std::make_shared<RecordingBankProvider>();
    auto connection = std::make_shared<OVAPIOnlineBankingConnection>("c-1", "Bank", "b-1");
    provider->connectionAnswer = connection;
    // Connection and error are both set, so the test notices if the helper drops either one on the
    // way.
    provider->errorAnswer = fnd::Error("Orvane.OBPartnersProviderError", 6);
    const auto bank = banking::OBBank::bankWithBankCode("b-1", "Bank", OBBankHelper::kSaltedge);

    int calls = 0;
    provider->fetchConnectionFirstAttempt(
        bank, [&](const std::shared_ptr<OVAPIOnlineBankingConnection>& got,
                  const std::optional<fnd::Error>& error) {
            ++calls;
            EXPECT_EQ(got, connection);
            ASSERT_TRUE(error.has_value());
            EXPECT_EQ(error->code, 6);
        });
    // The completion captures locals by reference and is counted right after the call, so the
    // recording provider has to answer before it returns.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(provider->calls, (std::vector<std::string>{"fetchConnectionWithBank b-1 attempt 0"}));
}

TEST(BankProviderInterfaceTest, FirstAttemptOfAConnectionFetchPassesZeroAndTheDelegate) {
    auto provider = std::make_shared<RecordingBankProvider>();
    auto delegate = std::make_shared<testing::RecordingConnectionDelegate>();
    provider->fetchConnectionFirstAttempt(std::optional<std::string>("c-9"), delegate);
    // A missing id isn't stopped by the helper; it reaches the provider, which records it as
    // "(none)".
    provider->fetchConnectionFirstAttempt(std::optional<std::string>(), delegate);
    EXPECT_EQ(provider->calls, (std::vector<std::string>{"fetchConnection c-9 attempt 0",
                                                         "fetchConnection (none) attempt 0"}));
    // The provider's reference has to be locked first; the local shared pointer keeps the delegate
    // alive until this check.
    EXPECT_EQ(provider->lastDelegate.lock(), delegate);
}

TEST(SourceEnumerationsTest, StatusesAndWebhookCodesByRawValue) {
    struct StatusCase {
        int64_t raw;
        const char* word;
        // Empty for a status that has no text to show, which here is only "ended".
        std::optional<std::string> key;
    };
    const std::vector<StatusCase> statuses = {
        {0, "waiting", "OBWaitingStatusText"},
        {1, "started", "OBStartedStatusText"},
        {2, "refreshConnection", "OBRefreshConnectionStatusText"},
        {3, "loadingTranactions", "OBLoadingTranactionsStatusText"},
        {4, "loadingBalance", "OBLoadingBalanceStatusText"},
        {5, "importTransactions", "OBImportTransactionsStatusText"},
        {6, "ended", std::nullopt},
    };
    for (const auto& c : statuses) {
        SCOPED_TRACE(c.raw);
        const auto status = loadTransactionsStatusWithRawValue(c.raw);
        // Must stop the test when empty, because the lines below dereference the value.
        ASSERT_TRUE(status.has_value());
        EXPECT_EQ(static_cast<int64_t>(*status), c.raw);
        EXPECT_EQ(loadTransactionsStatusWord(*status), c.word);
        EXPECT_EQ(loadTransactionsStatusTextKey(*status), c.key);
    }
    // -1 and 7 lie directly beside the valid range 0 to 6.
    for (int64_t raw : {-1, 7, 100}) EXPECT_FALSE(loadTransactionsStatusWithRawValue(raw)) << raw;

    const std::vector<const char*> texts = {
        "DEFAULT_UPDATE",   "NEW_ACCOUNTS_AVAILABLE", "AUTH_DATA_UPDATE",
        "RECURRING_TRANSACTIONS_UPDATE", "SYNC_UPDATES_AVAILABLE", "PRODUCT_READY",
        "ERROR",            "USER_ACCOUNT_REVOKED",   "USER_PERMISSION_REVOKED"};
    // The position in the list is the raw value, so the order of the texts matters:
    // "PRODUCT_READY" stands at 5 and must come from raw value 5.
    for (int64_t raw = 0; raw < static_cast<int64_t>(texts.size()); ++raw) {
        const auto code = webhookCodeWithRawValue(raw);
        ASSERT_TRUE(code.has_value()) << raw;
        EXPECT_EQ(webhookCodeText(*code), texts[static_cast<size_t>(raw)]);
    }
    for (int64_t raw : {-1, 9}) EXPECT_FALSE(webhookCodeWithRawValue(raw)) << raw;
}

TEST(SourceEnumerationsTest, ShortSourceKeys) {
    EXPECT_EQ(OBBankHelper::shortSourceKeyWithBankSource(1), "Saltedge");
    EXPECT_EQ(OBBankHelper::shortSourceKeyWithBankSource(2), "SaltedgePartners");
    EXPECT_EQ(OBBankHelper::shortSourceKeyWithBankSource(3), "Plaid");
    // Numbers outside 1 to 3 give an empty key and no failure, so a caller has to check for that
    // itself.
    for (OBBankSource none : {0, 4, -1}) {
        EXPECT_EQ(OBBankHelper::shortSourceKeyWithBankSource(none), "") << none;
    }
}

}  // namespace
}  // namespace orv
