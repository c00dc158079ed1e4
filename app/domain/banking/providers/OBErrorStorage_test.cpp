/*
 * Checks the error storage's keys, its clearing by substring and its locking, then the conversion
 * of Saltedge error records into provider errors and the recovery options. The storage tests build
 * accounts from a bank code, a source number and an identifier, and mostly judge the result by the
 * keys left in balanceErrors(). Since clearing searches the key text, the accounts are chosen so
 * that one bank's code also turns up in other entries.
 */
#include "app/domain/banking/providers/OBErrorStorage.h"

#include <gtest/gtest.h>

#include <thread>

#include "app/domain/banking/providers/ErrorRecoveryOption.h"
#include "app/domain/banking/providers/OBProviderErrorsConverter.h"
#include "app/domain/banking/providers/testing/OnlineAccounts.h"
#include "app/domain/banking/saltedge/api/OBPartnersSaltedgeError.h"

namespace orv {
namespace {

using testing::testBank;
using testing::testOnlineAccount;

// Goes through each part of the key being present or missing, down to no account at all.
TEST(ErrorStorageTest, KeysNameCodeSourceAndIdentifier) {
    struct KeyCase {
        std::shared_ptr<banking::OBAccount> account;
        const char* key;
    };
    // Source 0 gives "None" and not "notFound", because the bank is there and only its source is
    // unset. The code ins_3 contains the separator itself, so a key cannot be split back into its
    // parts at the underscores.
    const std::vector<KeyCase> cases = {
        {testOnlineAccount(testBank("harbour", 1), "a-1"), "harbour_Saltedge_a-1"},
        {testOnlineAccount(testBank("harbour", 2), "a-1"), "harbour_Saltedge Partner_a-1"},
        {testOnlineAccount(testBank("ins_3", 3), "a-1"), "ins_3_Plaid_a-1"},
        {testOnlineAccount(testBank("x", 0), "a-1"), "x_None_a-1"},
        {testOnlineAccount(testBank(std::nullopt, 1), "a-1"), "notFound_Saltedge_a-1"},
        {testOnlineAccount(testBank("harbour", 1), std::nullopt), "harbour_Saltedge_notFound"},
        {testOnlineAccount(nullptr, "a-1"), "notFound_notFound_a-1"},
        {nullptr, "notFound_notFound_notFound"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OBErrorStorage::errorKeyForAccount(c.account.get()), c.key);
    }
}

// Both accounts have the identifier "same", so only the bank code keeps their entries apart.
TEST(ErrorStorageTest, AddReplacesAndAccountsOfOtherBanksStayApart) {
    OBErrorStorage storage;
    const auto first = testOnlineAccount(testBank("bank-a", 1), "same");
    const auto second = testOnlineAccount(testBank("bank-b", 1), "same");
    storage.addErrorForAccount(first.get(), fnd::Error("d", 1));
    storage.addErrorForAccount(first.get(), fnd::Error("d", 2));
    storage.addErrorForAccount(second.get(), fnd::Error("d", 3));
    // The second add for this account replaced code 1 with code 2.
    EXPECT_EQ(storage.getErrorForAccount(first.get())->code, 2);
    EXPECT_EQ(storage.getErrorForAccount(second.get())->code, 3);
    storage.clearErrorForAccount(first.get());
    EXPECT_FALSE(storage.getErrorForAccount(first.get()));
    EXPECT_TRUE(storage.getErrorForAccount(second.get()));
    storage.clearAll();
    EXPECT_TRUE(storage.balanceErrors().empty());
}

// Every row starts from the same five entries, performs one clear and lists the keys that must
// survive.
TEST(ErrorStorageTest, ClearingIsBySubstring) {
    // Entries: key → error; each row clears and names the keys that remain.
    const auto fill = [](OBErrorStorage& storage) {
        // The text "ab" is a whole code here, part of the code "cabd" in the next entry, and part
        // of the identifier in the one after.
        storage.addErrorForAccount(testOnlineAccount(testBank("ab", 1), "x1").get(), fnd::Error("d", 1));
        storage.addErrorForAccount(testOnlineAccount(testBank("cabd", 1), "x2").get(), fnd::Error("d", 1));
        storage.addErrorForAccount(testOnlineAccount(testBank("zz", 2), "has-ab-inside").get(),
                                   fnd::Error("e", 1));
        // Contains neither "ab" nor "Saltedge", so it survives each clear except the one for
        // source 3.
        storage.addErrorForAccount(testOnlineAccount(testBank("pp", 3), "p1").get(), fnd::Error("d", 2));
        storage.addErrorForAccount(testOnlineAccount(testBank(std::nullopt, 1), "n1").get(),
                                   fnd::Error("d", 1));
    };
    struct ClearCase {
        const char* name;
        std::function<void(OBErrorStorage&)> clear;
        std::vector<std::string> remaining;
    };
    // Clearing bank ab drops three entries, among them the one of bank zz whose identifier
    // contains "ab". With the error d/1 given as well, that entry stays because its domain is e,
    // and the extra user info in the given error makes no difference. "Saltedge" is part of
    // "Saltedge Partner" but not the reverse, so source 1 clears both kinds and source 2 only its
    // own.
    const std::vector<ClearCase> cases = {
        {"bank ab", [](OBErrorStorage& s) { s.clearErrorForBank(*testBank("ab", 1)); },
         {"notFound_Saltedge_n1", "pp_Plaid_p1"}},
        {"source 1 also clears source 2", [](OBErrorStorage& s) { s.clearErrorForProviderSource(1); },
         {"pp_Plaid_p1"}},
        {"source 2", [](OBErrorStorage& s) { s.clearErrorForProviderSource(2); },
         {"ab_Saltedge_x1", "cabd_Saltedge_x2", "notFound_Saltedge_n1", "pp_Plaid_p1"}},
        {"source 3", [](OBErrorStorage& s) { s.clearErrorForProviderSource(3); },
         {"ab_Saltedge_x1", "cabd_Saltedge_x2", "notFound_Saltedge_n1", "zz_Saltedge Partner_has-ab-inside"}},
        {"bank ab with the error's domain and code",
         [](OBErrorStorage& s) { s.clearErrorForBank(*testBank("ab", 1), fnd::Error("d", 1, {{"other", "info"}})); },
         {"notFound_Saltedge_n1", "pp_Plaid_p1", "zz_Saltedge Partner_has-ab-inside"}},
        {"same code, other domain stays",
         [](OBErrorStorage& s) { s.clearErrorForBank(*testBank("ab", 1), fnd::Error("f", 1)); },
         {"ab_Saltedge_x1", "cabd_Saltedge_x2", "notFound_Saltedge_n1", "pp_Plaid_p1",
          "zz_Saltedge Partner_has-ab-inside"}},
        {"a bank without code clears only its own entries",
         [](OBErrorStorage& s) { s.clearErrorForBank(*testBank(std::nullopt, 1)); },
         {"ab_Saltedge_x1", "cabd_Saltedge_x2", "pp_Plaid_p1", "zz_Saltedge Partner_has-ab-inside"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new storage for each row, so that clears do not add up.
        OBErrorStorage storage;
        fill(storage);
        c.clear(storage);
        std::vector<std::string> keys;
        // The map is ordered by key, so the expected keys in each row have to be written in sorted
        // order.
        for (const auto& [key, error] : storage.balanceErrors()) keys.push_back(key);
        EXPECT_EQ(keys, c.remaining);
    }
}

// Four threads write, read and clear at once; under ThreadSanitizer a map touched without the
// lock is reported.
TEST(ErrorStorageTest, FourThreadsAtOnce) {
    OBErrorStorage storage;
    std::vector<std::shared_ptr<banking::OBAccount>> accounts;
    // Sixteen accounts over four bank codes and three sources; number 5, for example, is acc-5 of
    // bank-1 with source 3. A clear by bank or source therefore hits entries that other threads
    // are writing.
    for (int i = 0; i < 16; ++i) {
        accounts.push_back(testOnlineAccount(testBank("bank-" + std::to_string(i % 4), 1 + i % 3),
                                             "acc-" + std::to_string(i)));
    }
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // `t` is captured by value because the loop changes it while the thread runs. The storage
        // and the accounts are shared by reference and outlive the threads, which are joined
        // below.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 500; ++round) {
                // Adding `t` puts the threads on different accounts and operations in the same
                // round: in round 0 they add, read, clear by bank and clear by source. As 5 and 16
                // share no factor, every operation meets every account within 80 rounds.
                const auto& account = accounts[static_cast<size_t>((round + t) % 16)];
                switch ((round + t) % 5) {
                    case 0: storage.addErrorForAccount(account.get(), fnd::Error("d", round)); break;
                    case 1: (void)storage.getErrorForAccount(account.get()); break;
                    case 2: storage.clearErrorForBank(*account->bank()); break;
                    case 3: storage.clearErrorForProviderSource(1 + round % 3); break;
                    default: (void)storage.balanceErrors(); break;
                }
            }
        });
    }
    // All threads must have ended before the final checks, and before the objects they refer to
    // are destroyed.
    for (auto& thread : threads) thread.join();
    // What the threads leave behind depends on their timing, so the map is emptied first; one add
    // must then give exactly one entry.
    storage.clearAll();
    storage.addErrorForAccount(accounts[0].get(), fnd::Error("d", 1));
    EXPECT_EQ(storage.balanceErrors().size(), 1u);
}

// Feeds records with known, unknown and absent classes through the converter.
TEST(ProviderErrorsConverterTest, ClassesInTableOrderElseUnknownWithTheMessage) {
    using C = OBPartnersProviderError::Case;
    struct ConvertCase {
        std::optional<std::string> errorClass;
        std::optional<std::string> message;
        C expected;
        std::optional<std::string> expectedMessage;
    };
    // A known class gives its case and drops the message, while anything else becomes unknown and
    // keeps it. The match is exact, so "connectionnotfound" in lower case is unknown. An empty
    // message stays an empty message and is not turned into none.
    const std::vector<ConvertCase> cases = {
        {"ConnectionNotFound", "m", C::connectionNotFound, std::nullopt},
        {"CustomerNotFound", "m", C::customerNotFound, std::nullopt},
        {"ConnectionCannotBeRefreshed", "m", C::connectionCannotBeRefreshed, std::nullopt},
        {"AccountNotFound", "m", C::accountNotFound, std::nullopt},
        {"AispConsentExpired", "m", C::aispConsentExpired, std::nullopt},
        {"AispConsentRevoked", "m", C::aispConsentRevoked, std::nullopt},
        {"connectionnotfound", "lower case", C::unknown, "lower case"},
        {"ProviderNotFound", "", C::unknown, ""},
        {"InvalidCredentials", std::nullopt, C::unknown, std::nullopt},
        {std::nullopt, "no class", C::unknown, "no class"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.errorClass.value_or("(none)"));
        OBPartnersSaltedgeError record;
        record.errorClass = c.errorClass;
        record.errorMessage = c.message;
        const auto converted = OBProviderErrorsConverter::providerErrorFromSaltedgeError(record);
        EXPECT_EQ(converted.errorCase(), c.expected);
        EXPECT_EQ(converted.message(), c.expectedMessage);
    }
}

// Covers an option with its own title and action, and the support option, which brings its own
// title.
TEST(ErrorRecoveryOptionTest, OptionsAndTheirActions) {
    int ran = 0;
    const auto plain = ErrorRecoveryOption::recoveryOptionWithTitle("Reconnect", [&] { ++ran; });
    EXPECT_EQ(plain->type(), ErrorRecoveryOptionType::ErrorRecoveryOptionTypeDefault);
    EXPECT_EQ(plain->title(), "Reconnect");
    plain->recovery();
    // A count of exactly 1 also shows that creating the option did not run the action.
    EXPECT_EQ(ran, 1);
    // The support option accepts a null action, and recovery() must then return without calling
    // it.
    const auto support = ErrorRecoveryOption::contactSupportRecoveryOptionWithRecoveryBlock(nullptr);
    EXPECT_EQ(support->type(), ErrorRecoveryOptionType::ErrorRecoveryOptionTypeContactSupport);
    EXPECT_EQ(support->title(), "Contact Support");
    support->recovery();  // no action: nothing happens
    EXPECT_EQ(ran, 1);
}

}  // namespace
}  // namespace orv
