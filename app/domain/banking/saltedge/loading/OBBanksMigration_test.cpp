// The bank-migration list: the file's strict reading, the lookup, and loads from the relay
// and from scripted replies.

#include <gtest/gtest.h>

#include <future>

#include "app/domain/banking/core/OBBank.h"
#include "app/domain/banking/saltedge/api/OBPartnersProviderError.h"
#include "app/domain/banking/saltedge/loading/OBBanksMigrationLogic.h"
#include "app/domain/banking/saltedge/loading/OBBanksMigrationProvider.h"
#include "app/domain/banking/saltedge/loading/testing/SaltedgeRelay.h"
#include "app/domain/banking/saltedge/loading/testing/ScriptedRelayClient.h"
#include "app/domain/sync/cloud/api/testing/CloudApiTesting.h"

namespace orv {
namespace {

fnd::Data dataOf(const std::string& text) {
    return fnd::Data(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// Flattens a list into one text such as "a>b v5>partners;", so one comparison covers the order,
// the number of items and all four fields. An empty list gives "".
std::string describe(const OBBanksMigrationProvider::ItemList& items) {
    std::string all;
    for (const auto& item : items) {
        all += item->bankCodeFrom() + ">" + item->bankCodeTo() + " " + item->providerFrom() + ">" +
               item->providerTo() + ";";
    }
    return all;
}

// What the completion delivered, and how often it had been called when loadWith took its copy.
struct Loaded {
    std::optional<OBBanksMigrationProvider::ItemList> items;
    std::optional<fnd::Error> error;
    int calls = 0;
};

// Turns the callback load into a blocking one: it waits up to 30 seconds for the first completion
// and returns a copy of what was delivered. The callback shares ownership of the struct and the
// promise, so a completion that comes after the wait gave up still writes to living objects.
Loaded loadWith(const OBBanksMigrationProvider& loader) {
    auto loaded = std::make_shared<Loaded>();
    auto done = std::make_shared<std::promise<void>>();
    loader.loadMigrationListWithCompletionHandler(
        [loaded, done](const auto& items, const auto& error) {
            loaded->items = items;
            loaded->error = error;
            // A promise takes one value and a second set_value would throw, so later completions
            // only raise the count.
            if (++loaded->calls == 1) done->set_value();
        });
    EXPECT_EQ(done->get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
    return *loaded;
}

// Each row pairs a file with the text describe should give for it, or with nullopt where decoding
// must refuse the file.
TEST(BanksMigrationFileTest, ReadsItemsInOrderOrRefusesTheWholeFile) {
    struct Case {
        const char* name;
        std::string file;
        std::optional<std::string> items;  // none: refused
    };
    // The first row carries the extra keys "note" and "Other", which decoding passes over. The "no
    // Items" row does have the key, but in lower case, which does not count.
    const std::vector<Case> cases = {
        {"items",
         R"({"Items": [{"bankCodeFrom": "a", "bankCodeTo": "b", "providerFrom": "v5", "providerTo": "partners", "note": 1},
                       {"bankCodeFrom": "c", "bankCodeTo": "d", "providerFrom": "partners", "providerTo": "v5"}], "Other": 2})",
         "a>b v5>partners;c>d partners>v5;"},
        {"empty", R"({"Items": []})", ""},
        {"a missing key", R"({"Items": [{"bankCodeFrom": "a", "bankCodeTo": "b", "providerFrom": "v5"}]})", std::nullopt},
        {"a value that is no text",
         R"({"Items": [{"bankCodeFrom": 7, "bankCodeTo": "b", "providerFrom": "v5", "providerTo": "v5"}]})", std::nullopt},
        {"no Items", R"({"items": []})", std::nullopt},
        {"an item that is no object", R"({"Items": ["a"]})", std::nullopt},
        {"no JSON", "Items", std::nullopt},
        {"a list at the root", "[]", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = OBBanksMigrationProvider::decodeMigrationFile(dataOf(c.file));
        // The empty list expects "" and not nullopt, which keeps an accepted file without items
        // apart from a refused one.
        ASSERT_EQ(read.ok(), c.items.has_value());
        if (read.ok()) {
            EXPECT_EQ(describe(read.value()), *c.items);
        }
    }
}

TEST(BanksMigrationLogicTest, TheFirstItemOfTheExactCodeAndSourceWins) {
    OBBanksMigrationLogic logic;
    const auto bank = [](const std::string& code, OBBankSource source) {
        return banking::OBBank::bankWithBankCode(code, "", source);
    };
    EXPECT_FALSE(logic.migrationItem(*bank("old", 1)).first) << "no list";
    EXPECT_FALSE(logic.isMigrationItemsLoaded());

    const auto item = [](std::string from, std::string providerFrom, std::string to) {
        return std::make_shared<OBBankMigrationItem>(std::move(from), std::move(to), std::move(providerFrom), "v5");
    };
    // Two items share code and word to test that the earlier one wins. The words of the "odd"
    // items differ from "v5" by case, are empty or are unknown; each gives kNone, so the banks of
    // source 1 and 2 below must not find them.
    logic.setLoadedMigrationItems(OBBanksMigrationLogic::ItemList{
        item("old", "v5", "first"), item("old", "v5", "second"), item("old", "partners", "third"),
        item("odd", "V5", "x"), item("odd", "", "y"), item("odd", "v6", "z")});
    EXPECT_TRUE(logic.isMigrationItemsLoaded());
    struct Case {
        const char* code;
        OBBankSource source;
        const char* found;  // bankCodeTo, or empty for not found
    };
    // For {"old", 2} the lookup passes over the two v5 items, whose source is 1, and stops at
    // "third". {"Old", 1} finds nothing because codes are compared by case.
    const std::vector<Case> cases = {
        {"old", 1, "first"}, {"old", 2, "third"}, {"old", 3, ""}, {"Old", 1, ""},
        {"odd", 1, ""},      {"odd", 2, ""},      {"", 1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.code) + " " + std::to_string(c.source));
        const auto [found, match] = logic.migrationItem(*bank(c.code, c.source));
        // *c.found is the first character of the expected text, so a row with "" expects not found
        // and a row with text expects a match.
        EXPECT_EQ(found, *c.found != 0);
        EXPECT_EQ(match ? match->bankCodeTo() : "", c.found);
    }
    // The checks cover the opening brace and the part after the description; the description
    // itself is left open because this class does not define its text.
    EXPECT_EQ(item("a", "v5", "b")->debugDescription().substr(0, 1), "{");
    EXPECT_NE(item("a", "v5", "b")->debugDescription().find(": a -> b, v5 -> v5}"), std::string::npos);
}

// A scripted client gives the replies, so no relay runs. All rows must end in one completion
// without a list; the first is still a success, because it has no error either.
TEST(BanksMigrationLoaderTest, RepliesThatAreNoListEndAsTheyShould) {
    // The address is a number here and is expected to count as no address, not as a failure.
    const std::string noFile = R"({"Status": 0, "Error": null, "Response": {"FileURL": 12}})";
    // The loader must stop at the address's scheme, so nothing has to listen on this port.
    const std::string httpFile = R"({"Status": 0, "Error": null, "Response": {"FileURL": "http://127.0.0.1:1/m.json"}})";
    const std::string failedWithError =
        R"({"Status": 1, "Response": null, "Error": {"ErrorType": "ObBase/CustomerNotFound", "Message": "no", "Line": 2}})";
    const std::string failedWithout = R"({"Status": 1, "Response": null})";
    struct Case {
        const char* name;
        std::string envelope;
        bool error;
        std::optional<std::string> message;  // of an `unknown` provider error
    };
    const std::vector<Case> cases = {
        {"a reply without a file address: loaded, no list", noFile, false, std::nullopt},
        {"an http address is refused", httpFile, true, std::nullopt},
        {"a failed reply passes its error on", failedWithError, true, std::nullopt},
        {"a failed reply without error is still a failure", failedWithout, true, "Migration list failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto client = std::make_shared<testing::ScriptedRelayClient>();
        client->add("Providers/MigrationFile", c.envelope);
        const auto loaded = loadWith(OBBanksMigrationProvider(client));
        EXPECT_EQ(loaded.calls, 1);
        EXPECT_FALSE(loaded.items);
        ASSERT_EQ(loaded.error.has_value(), c.error);
        // The message is set just for the row where the loader has to make up its own error; the
        // other failing rows check only that an error is present.
        if (c.message) {
            const auto known = OBPartnersProviderError::fromError(*loaded.error);
            ASSERT_TRUE(known);
            EXPECT_EQ(known->message(), c.message);
        }
        // A single call is expected in every row: neither a refused address nor a failed reply
        // makes the loader ask the relay again.
        EXPECT_EQ(client->calls(), std::vector<std::string>{"Providers/MigrationFile -"});
    }
}

// Runs once for each store name given in the instantiation below.
class BanksMigrationOnRelayTest : public testing::RelayTest {};

TEST_P(BanksMigrationOnRelayTest, TheRelaysFileLoadsItsItems) {
    // The loader reads its certificate file from aws::CloudServices and not from the client it is
    // given, so the services are set up before the load.
    testing::useCloudServicesOf(*server_);
    const auto user = testing::cloudTestUser(*server_, "salt2-migration");
    const auto loaded = loadWith(OBBanksMigrationProvider(user.client));
    ASSERT_TRUE(loaded.items) << (loaded.error ? loaded.error->localizedDescription() : "no list");
    EXPECT_EQ(describe(*loaded.items), "fakebank_old_xf>partnerbank_new_xf v5>partners;");
    OBBanksMigrationLogic logic;
    // The loaded list goes into the lookup unchanged, which also covers the step from the file's
    // word "v5" to source 1.
    logic.setLoadedMigrationItems(loaded.items);
    EXPECT_TRUE(logic.migrationItem(*banking::OBBank::bankWithBankCode("fakebank_old_xf", "", 1)).first);
}

INSTANTIATE_TEST_SUITE_P(Stores, BanksMigrationOnRelayTest, ::testing::Values("sqlite", "postgresql"));

}  // namespace
}  // namespace orv
