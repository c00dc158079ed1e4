/*
 * Checks the provider record from JSON text through to the bank objects built on it. One valid
 * record serves as the base, and withKey changes a single key of it, so a failing case points at
 * that key. The same entries go through both decodeItems and initWithJson to pin down where the
 * strict and the lenient route differ. Later tests cover the OAuth and daily refresh rules, the
 * converter's filtering with its log lines, and the record a bank keeps after a round trip through
 * its dictionary.
 */
#include "app/domain/banking/saltedge/api/OVSaltedgeProvider.h"

#include <gtest/gtest.h>

#include "app/core/foundation/log/testing/LogCapture.h"
#include "app/core/foundation/mapping/OVJSON.h"
#include "app/domain/banking/saltedge/api/OBSaltedgeModels.h"
#include "app/domain/banking/saltedge/api/OBSaltedgeProvidersConverter.h"

namespace orv {
namespace {

// A bank record as the relay's fixtures and bank-list file write it (server/banking).
constexpr const char* kRelayBankRecord =
    R"({"id":"101","code":"fakebank_three_xf","name":"Fake Three Accounts Bank","mode":"web",)"
    R"("status":"active","automatic_fetch":false,"customer_notified_on_sign_in":false,)"
    R"("interactive":false,"instruction":"","home_url":"https://bank.example",)"
    R"("login_url":"https://bank.example/login","country_code":"XF","refresh_timeout":60,)"
    R"("created_at":"2020-01-01T00:00:00Z","updated_at":"2020-01-02T00:00:00Z"})";

// A parse failure is reported with EXPECT, which does not stop the test, so an empty dictionary is
// returned instead of touching a failed result.
fnd::Value::Dictionary bankObject(const std::string& text) {
    auto json = OVJSON::jsonWithJSONString(text);
    EXPECT_TRUE(json.ok()) << text;
    return json.ok() ? json.value()->jsonObject() : fnd::Value::Dictionary{};
}

// The relay's record with one key replaced (none removes it), as JSON text.
std::string withKey(const std::string& key, std::optional<fnd::Value> value) {
    // The key is erased first, so none leaves it out of the text. An optional that holds a null
    // fnd::Value is a different case: the key stays, with a JSON null.
    auto record = bankObject(kRelayBankRecord);
    record.erase(key);
    if (value) {
        record[key] = *value;
    }
    auto text = OVJSON(record).jsonStringWithError();
    EXPECT_TRUE(text.ok());
    return text.ok() ? text.value() : "";
}

TEST(SaltedgeProviderTest, ABankListEntryDecodesEveryKey) {
    // The extra Version key shows that decodeItems ignores keys other than Items.
    const auto decoded =
        OVSaltedgeProvider::decodeItems(std::string(R"({"Version":5,"Items":[)") + kRelayBankRecord + "]}");
    // ASSERT is needed for these two checks, because the lines below take the first element.
    ASSERT_TRUE(decoded.ok()) << decoded.error().localizedDescription();
    ASSERT_EQ(decoded.value().size(), 1u);
    const auto& bank = *decoded.value()[0];
    EXPECT_EQ(bank.id(), "101");
    EXPECT_EQ(bank.code(), "fakebank_three_xf");
    EXPECT_EQ(bank.name(), "Fake Three Accounts Bank");
    EXPECT_EQ(bank.mode(), "web");
    EXPECT_EQ(bank.status(), "active");
    // An empty text in the JSON stays an empty text; comparing the optional with "" would fail if
    // it had become none.
    EXPECT_EQ(bank.instruction(), "");
    EXPECT_EQ(bank.homeURL(), "https://bank.example");
    EXPECT_EQ(bank.loginURL(), "https://bank.example/login");
    EXPECT_EQ(bank.countryCode(), "XF");
    EXPECT_EQ(bank.refreshTimeout(), 60);
    EXPECT_EQ(bank.createdAt(), "2020-01-01T00:00:00Z");
    // No key table feeds holderInfo, so it stays none after decoding.
    EXPECT_FALSE(bank.holderInfo());
    // The reply reader gives the same record.
    const auto fromReply = OVSaltedgeProvider::initWithJson(bankObject(kRelayBankRecord));
    ASSERT_TRUE(fromReply);
    EXPECT_EQ(fromReply->code(), bank.code());
    EXPECT_EQ(fromReply->refreshTimeout(), 60);
}

// Covers faults inside an entry and then faults of the document around it.
TEST(SaltedgeProviderTest, DecodingIsStrictAndOneBadEntryFailsTheFile) {
    // The two flags hold the expected outcome per route: decodes for decodeItems, makesReplyRecord
    // for initWithJson.
    struct EntryCase {
        const char* name;
        std::string entry;
        bool decodes;
        bool makesReplyRecord;
    };
    // The routes part on the number given as the name: decodeItems fails, while initWithJson keeps
    // the record with no name. A bad flag or timeout fails both, and a missing or null text fails
    // neither.
    const std::vector<EntryCase> cases = {
        {"without refresh_timeout", withKey("refresh_timeout", std::nullopt), false, false},
        {"refresh_timeout as a text", withKey("refresh_timeout", "60"), false, false},
        {"refresh_timeout with a fraction", withKey("refresh_timeout", 1.5), false, false},
        {"interactive as a number", withKey("interactive", 0), false, false},
        {"interactive as a text", withKey("interactive", "false"), false, false},
        {"without automatic_fetch", withKey("automatic_fetch", std::nullopt), false, false},
        {"a number as the name", withKey("name", 7), false, true},
        {"without home_url", withKey("home_url", std::nullopt), true, true},
        {"a null country", withKey("country_code", fnd::Value()), true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The valid record goes first, so the changed entry has index 1. That lets the error check
        // look for "Items[1]" and proves that a good entry does not save the file.
        const auto file = std::string(R"({"Items":[)") + kRelayBankRecord + "," + c.entry + "]}";
        const auto decoded = OVSaltedgeProvider::decodeItems(file);
        EXPECT_EQ(decoded.ok(), c.decodes) << c.entry;
        if (!decoded.ok()) {
            EXPECT_EQ(decoded.error().domain, OVSaltedgeProvider::kDecodingErrorDomain);
            EXPECT_NE(decoded.error().localizedDescription().find("Items[1]"), std::string::npos);
        } else {
            EXPECT_EQ(decoded.value().size(), 2u);
        }
        // The entry alone is read here, without the Items wrapper, because initWithJson expects
        // the provider object itself.
        const auto record = OVSaltedgeProvider::initWithJson(bankObject(c.entry));
        EXPECT_EQ(record != nullptr, c.makesReplyRecord);
        // The name is wrapped in std::string so that the texts are compared and not the pointers.
        if (record && std::string(c.name) == "a number as the name") {
            EXPECT_FALSE(record->name());
        }
    }
    // In order: no text at all, a list at the top, no Items, the wrong case of the key, Items as
    // an object, an entry that is a number, and text that breaks off.
    for (const char* file : {"", "[]", "{}", R"({"items":[]})", R"({"Items":{}})", R"({"Items":[1]})",
                             R"({"Items":[)"}) {
        SCOPED_TRACE(file);
        EXPECT_FALSE(OVSaltedgeProvider::decodeItems(file).ok());
    }
    // An empty list is a valid bank list; it decodes to no providers.
    EXPECT_TRUE(OVSaltedgeProvider::decodeItems(R"({"Items":[]})").ok());
}

// Sets code, mode and status directly on a record, so the two rules are tested without any JSON.
TEST(SaltedgeProviderTest, OAuthAndDailyRefreshFollowCodeModeAndStatus) {
    struct TraitCase {
        const char* code;
        std::optional<std::string> mode;
        std::optional<std::string> status;
        bool oauth;
        bool dailyRefresh;
    };
    // The first three rows are OAuth by code although their mode is not "oauth"; the fifth is
    // OAuth by mode alone. The last three lose daily refresh through mode "file", a missing status
    // and a status other than "active".
    const std::vector<TraitCase> cases = {
        {"cbc_oauth_client_be", "web", "active", true, true},
        {"kbc_oauth_client_be", "api", "active", true, true},
        {"kbc_brussels_oauth_client_be", std::nullopt, "active", true, true},
        {"other_bank", "web", "active", false, true},
        {"other_bank", "oauth", "active", true, true},
        {"other_bank", "file", "active", false, false},
        {"other_bank", "web", std::nullopt, false, false},
        {"other_bank", "web", "inactive", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.code) + " " + c.mode.value_or("-") + " " + c.status.value_or("-"));
        OVSaltedgeProvider bank;
        bank.setCode(c.code);
        bank.setMode(c.mode);
        bank.setStatus(c.status);
        EXPECT_EQ(bank.isOAuth(), c.oauth);
        EXPECT_EQ(bank.isSupportDailyRefresh(), c.dailyRefresh);
    }
}

// Fills just the fields these converter cases need; the flags and the timeout keep their defaults.
std::shared_ptr<OVSaltedgeProvider> listedBank(const std::string& code, const std::string& status,
                                               std::optional<std::string> mode) {
    auto bank = std::make_shared<OVSaltedgeProvider>();
    bank->setCode(code);
    bank->setName("Bank " + code);
    bank->setCountryCode("XF");
    bank->setStatus(status);
    bank->setMode(std::move(mode));
    return bank;
}

TEST(SaltedgeProvidersConverterTest, DropsInactiveThenExcludedModesAndKeepsOrder) {
    // The codes are deliberately out of alphabetical order, so a converter that sorted them would
    // be caught. The entry off_file is both inactive and in the excluded mode, which shows which
    // filter runs first.
    const std::vector<std::shared_ptr<OVSaltedgeProvider>> listed = {
        listedBank("z_web", "active", "web"),      listedBank("off_file", "inactive", "file"),
        listedBank("a_file", "active", "file"),    listedBank("m_oauth", "active", "oauth"),
        listedBank("b_api", "active", "api"),      listedBank("no_mode", "active", std::nullopt),
        listedBank("off_web", "disabled", "web"),
    };
    // Created before the conversion so that the messages logged during it are captured.
    testing::LogCapture log;
    const auto banks = OBSaltedgeProvidersConverter::convertSaltedgeProvidersToOBBank(listed, 2, {"file"});
    std::vector<std::string> codes;
    for (const auto& bank : banks) {
        codes.push_back(bank->bankCode());
        EXPECT_EQ(bank->bankSource(), 2);
        EXPECT_TRUE(bank->isActive());
    }
    // Seven banks are listed; two fall out as inactive and a_file by its mode, leaving four in
    // their listed order. A bank without a mode is not excluded.
    EXPECT_EQ(codes, (std::vector<std::string>{"z_web", "m_oauth", "b_api", "no_mode"}));
    const auto lines = log.messages();
    // Matches whole messages, so a change of wording in the converter's log fails the test.
    const auto has = [&](const std::string& text) {
        return std::find(lines.begin(), lines.end(), text) != lines.end();
    };
    EXPECT_TRUE(has("SaltedgeProvidersConverter: Ignore non active bank 'off_file'"));
    EXPECT_TRUE(has("SaltedgeProvidersConverter: Ignore non active bank 'off_web'"));
    EXPECT_TRUE(has("SaltedgeProvidersConverter: Ignore bank 'a_file' mode = 'file'"));
    // An inactive bank is dropped before its mode is looked at, so off_file must not be logged a
    // second time.
    EXPECT_FALSE(has("SaltedgeProvidersConverter: Ignore bank 'off_file' mode = 'file'"));

    // With no excluded modes a_file stays, and the two inactive banks still go: 7 - 2 = 5.
    EXPECT_EQ(OBSaltedgeProvidersConverter::convertSaltedgeProvidersToOBBank(listed, 1, {}).size(), 5u);
    // No list at all and an empty list both convert to an empty result.
    EXPECT_TRUE(OBSaltedgeProvidersConverter::convertSaltedgeProvidersToOBBank(std::nullopt, 1, {"file"}).empty());
    EXPECT_TRUE(OBSaltedgeProvidersConverter::convertSaltedgeProvidersToOBBank(
                    std::vector<std::shared_ptr<OVSaltedgeProvider>>{}, 1, {"file"})
                    .empty());
}

TEST(SaltedgeModelsTest, BanksCarryTheirRecordAndStoredBanksAMinimalOne) {
    // The base record has mode "web", so the OAuth result checked further down can come from the
    // replaced code alone.
    const auto record = OVSaltedgeProvider::initWithJson(bankObject(withKey("code", "cbc_oauth_client_be")));
    ASSERT_TRUE(record);
    const auto bank = OBSaltedgeModels::bankWithSaltedgeProvider(record, 1);
    EXPECT_EQ(bank->name(), "Fake Three Accounts Bank");
    EXPECT_EQ(bank->bankCode(), "cbc_oauth_client_be");
    EXPECT_EQ(bank->countryCode(), "XF");
    EXPECT_EQ(bank->mode(), "web");
    EXPECT_TRUE(bank->isActive());
    // Compares shared pointers: the bank must hold this very record, not an equal copy.
    EXPECT_EQ(bank->bankObject(), record);
    EXPECT_TRUE(bank->isOAuth());  // through the record
    EXPECT_EQ(bank->instruction(), "");

    // A stored Salt Edge bank gets its minimal record once the factories are registered.
    OBSaltedgeModels::registerRecordFactories();
    // The bank is rebuilt from its own dictionary, so the record found below was made anew by the
    // registered factory.
    const auto stored = banking::OBBank::bankWithDictionary(bank->bankDictionary());
    ASSERT_TRUE(stored);
    const auto minimal = std::dynamic_pointer_cast<OVSaltedgeProvider>(stored->bankObject());
    ASSERT_TRUE(minimal);
    EXPECT_EQ(minimal->code(), "cbc_oauth_client_be");
    EXPECT_EQ(minimal->name(), "Fake Three Accounts Bank");
    EXPECT_EQ(minimal->countryCode(), "XF");
    EXPECT_EQ(minimal->mode(), "web");
    // The instruction was an empty text in the first record and is none here, which tells the
    // minimal record from the full one.
    EXPECT_FALSE(minimal->instruction());
    // The mode is still "web", so the OAuth answer depends on the code having survived the round
    // trip.
    EXPECT_TRUE(stored->isOAuth());
    // The factory is still registered at this point, yet a bank made with source 3 gets no record.
    const auto plaid = banking::OBBank::bankWithBankCode("ins_1", "Plaid Bank", 3);
    EXPECT_FALSE(plaid->bankObject());
    // The setters are static, so the factories would outlast this test; clearing them keeps later
    // tests in the same process from depending on it.
    banking::OBBank::setSaltedgeRecordFactory(nullptr);
    OVAPIOnlineBankingConnection::setSaltedgeConnectionFactory(nullptr);
}

}  // namespace
}  // namespace orv
