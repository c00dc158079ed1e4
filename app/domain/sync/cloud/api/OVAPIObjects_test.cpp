/*
 * Checks how the sync interface's value objects, requests and replies are written as JSON and read
 * from it. Inputs are JSON texts turned into OVJSON by wrap, and written objects come back through
 * jsonOf as parsed values, so key order and spacing play no part in a comparison. The connection
 * tests share one process-wide factory: the test that installs one puts null back, because the
 * other reads rely on the plain record.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/core/foundation/mapping/OVJSON.h"
#include "app/core/foundation/mapping/OVMappingSerializer.h"
#include "app/domain/sync/cloud/api/OVAPIDevice.h"
#include "app/domain/sync/cloud/api/OVAPIDeviceListItem.h"
#include "app/domain/sync/cloud/api/OVAPIPushNotificationSettings.h"
#include "app/domain/sync/cloud/api/OVAPIMailingSubscribeRequest.h"
#include "app/domain/sync/cloud/api/OVAPIVerifyEmailRequest.h"
#include "app/domain/sync/cloud/api/OVTestAPIRequest.h"
#include "app/domain/sync/cloud/api/OVAPIOnlineBankingConnection.h"
#include "app/domain/sync/cloud/api/OVAPIPlaidOnlineBankingConnection.h"
#include "app/domain/sync/cloud/api/OVAPIRegion.h"
#include "app/domain/sync/cloud/api/OVCDeviceParameters.h"

namespace orv {
namespace {

using nlohmann::json;

// Dereferences the written text without a check, so it is only for values that can be written.
// Text that is not valid JSON makes parse throw, which fails the test.
json jsonOf(const OVJSON& value) {
    return json::parse(*value.jsonStringWithError());
}

// The text has to be valid JSON, since value() is taken unchecked.
OVJSON wrap(const std::string& text) {
    return *OVJSON::jsonWithJSONString(text).value();
}

// The push token is the only thing that varies. Without it the other six fields stay set, so a
// failed completeness check can be put down to the token alone.
std::shared_ptr<OVCDeviceParameters> parameters(bool withPushToken) {
    auto p = std::make_shared<OVCDeviceParameters>();
    if (withPushToken) p->pushToken = "ab12";
    p->pushCertificateId = "cert";
    p->locale = "de_DE";
    p->language = "de";
    p->deviceIdentifier = "DEV-1";
    p->deviceName = "Desk";
    p->deviceType = "Linux x86_64";
    return p;
}

TEST(OVAPIRegion, TimeZoneTextsSignHoursAndMinutes) {
    // 20700 is 5 * 3600 + 2700, and 2700 / 60 gives the 45 minutes. -1800 is the case where the
    // hours are zero, so the minus has to come from the offset and not from the hour number.
    const std::pair<int64_t, const char*> cases[] = {
        {19800, "+05:30"}, {-12600, "-03:30"}, {0, "+00:00"}, {20700, "+05:45"},
        {-36000, "-10:00"}, {50400, "+14:00"}, {-1800, "-00:30"}};
    for (const auto& [seconds, expected] : cases) {
        EXPECT_EQ(OVAPIRegion::stringFromTimeZone(fnd::TimeZone::timeZoneForSecondsFromGMT(seconds)),
                  expected)
            << seconds;
    }
    // The same -12600 as above, now through json(), which has to use the same text: 12600 / 3600
    // is 3 and the remaining 1800 seconds are 30 minutes.
    const OVAPIRegion region("en_US", "en", fnd::TimeZone::timeZoneForSecondsFromGMT(-12600));
    EXPECT_EQ(jsonOf(*region.json()),
              json::parse(R"({"Locale":"en_US","Language":"en","Timezone":"-03:30"})"));
}

TEST(OVAPIDevice, WritesTheParametersAndLeavesOutWhatIsNotSet) {
    auto region = std::make_shared<OVAPIRegion>("de_DE", "de", fnd::TimeZone::timeZoneForSecondsFromGMT(3600));
    EXPECT_EQ(jsonOf(*OVAPIDevice(parameters(true), region).json()),
              json::parse(R"({"Id":"DEV-1","Name":"Desk","Type":"Linux x86_64","PushToken":"ab12",
                  "PushCertificateId":"cert","Locale":"de_DE","Language":"de","Timezone":"+01:00"})"));
    // The full object has eight keys. Without a token seven remain, which shows that the key is
    // left out and not written as null.
    const json withoutToken = jsonOf(*OVAPIDevice(parameters(false), region).json());
    EXPECT_FALSE(withoutToken.contains("PushToken"));
    EXPECT_EQ(withoutToken.size(), 7u);

    OVAPIDeviceListItem item;
    // A number under "Type" gives no type, yet "Id" and "Name" of the same object are still read.
    item.initWithJSON(wrap(R"({"Id":"d","Name":"Phone","Type":7})"));
    EXPECT_EQ(item.identifier(), "d");
    EXPECT_EQ(item.name(), "Phone");
    EXPECT_FALSE(item.type());  // not a text
}

TEST(OVCDeviceParameters, CompleteOnlyWithTokenCertificateLocaleAndLanguage) {
    EXPECT_TRUE(parameters(true)->isFullyInitialized());
    EXPECT_FALSE(parameters(false)->isFullyInitialized());
    // Everything but the language is set, so one missing value is enough to make the parameters
    // incomplete.
    auto noLanguage = parameters(true);
    noLanguage->language.reset();
    EXPECT_FALSE(noLanguage->isFullyInitialized());
    auto bare = std::make_shared<OVCDeviceParameters>();
    bare->pushToken = "t";
    bare->pushCertificateId = "c";
    bare->locale = "l";
    bare->language = "g";
    EXPECT_TRUE(bare->isFullyInitialized());  // identifier, name and type do not count

    // initWithObject depends on the same completeness check, so the parameters without a token
    // give a null pointer here.
    EXPECT_FALSE(OVAPIPushNotificationSettings::initWithObject(*parameters(false)));
    auto settings = OVAPIPushNotificationSettings::initWithObject(*parameters(true));
    ASSERT_TRUE(settings);
    EXPECT_EQ(jsonOf(*settings->json()),
              json::parse(R"({"PushToken":"ab12","Locale":"de_DE","Language":"de","PushCertificateId":"cert"})"));

    // The record mappings carry the four travelling keys, capitalised.
    const auto all = parameters(true);
    // Seven fields are set but four entries are expected: identifier, name and type have no place
    // in the default mapping.
    const fnd::Value::Dictionary record =
        OVMappingSerializer().serializeObject(*all, *all->defaultMapping());
    EXPECT_EQ(record.size(), 4u);
    EXPECT_EQ(record.at("PushToken").stringOr(""), "ab12");
    EXPECT_EQ(record.at("PushCertificateId").stringOr(""), "cert");
    EXPECT_EQ(record.at("Locale").stringOr(""), "de_DE");
    EXPECT_EQ(record.at("Language").stringOr(""), "de");
    OVCRegion region;
    region.timezone = "+02:00";
    const auto regionRecord = OVMappingSerializer().serializeObject(region, *region.defaultMapping());
    EXPECT_EQ(regionRecord.size(), 1u);
    EXPECT_EQ(regionRecord.at("Timezone").stringOr(""), "+02:00");
}

TEST(OVAPIOnlineBankingConnection, PlaidItemsTakeTheirStatusFromTheError) {
    struct Case {
        const char* item;
        const char* status;  // "" for none
    };
    // Without "error" the item is active. Three codes are kept word for word, while any other
    // code, such as RATE_LIMIT, or an error without a code gives "inactive". Without "item"
    // nothing is read and the status stays unset.
    const Case cases[] = {
        {R"({"item":{"institution_id":"ins_1","item_id":"it","webhook":"https://h"}})", "active"},
        {R"({"item":{"error":{"error_code":"ITEM_LOGIN_REQUIRED"}}})", "ITEM_LOGIN_REQUIRED"},
        {R"({"item":{"error":{"error_code":"ACCESS_NOT_GRANTED"}}})", "ACCESS_NOT_GRANTED"},
        {R"({"item":{"error":{"error_code":"INSUFFICIENT_CREDENTIALS"}}})", "INSUFFICIENT_CREDENTIALS"},
        {R"({"item":{"error":{"error_code":"RATE_LIMIT"}}})", "inactive"},
        {R"({"item":{"error":{}}})", "inactive"},
        {R"({"Id":"not plaid"})", ""},
    };
    for (const Case& c : cases) {
        // A new connection for each case: initWithJSON returns early when "item" is missing and
        // would leave the status of the case before it in place.
        OVAPIPlaidOnlineBankingConnection connection;
        connection.initWithJSON(wrap(c.item));
        EXPECT_EQ(connection.status.value_or(""), c.status) << c.item;
    }
    OVAPIPlaidOnlineBankingConnection full;
    full.initWithJSON(wrap(cases[0].item));
    EXPECT_EQ(full.providerCode, "ins_1");
    EXPECT_EQ(full.identifier, "it");
    EXPECT_EQ(full.webhook, "https://h");
}

TEST(OVAPIOnlineBankingConnection, TheConnectionObjectGoesThroughTheRegisteredFactory) {
    // Read while no factory is installed, so this one takes the plain record path.
    OVAPIOnlineBankingConnection plain;
    plain.initWithJSON(wrap(R"({"Id":"c1","ProviderCode":"pc","ProviderName":"Salt","Status":"ok"})"));
    EXPECT_EQ(plain.identifier, "c1");
    EXPECT_EQ(plain.status, "ok");
    auto record = std::dynamic_pointer_cast<OVSaltedgeConnectionRecord>(plain.saltedgeConnection);
    ASSERT_TRUE(record);  // made from an empty dictionary when "Connection" is missing
    EXPECT_TRUE(record->dictionary().empty());

    fnd::Value::Dictionary seen;
    int calls = 0;
    // The factory stands in for a provider: it accepts a dictionary with "id" and refuses the
    // others. It captures locals by reference, so it must be removed before the test ends.
    OVAPIOnlineBankingConnection::setSaltedgeConnectionFactory(
        [&](const fnd::Value::Dictionary& dictionary)
            -> std::optional<OVAPIOnlineBankingConnection::SaltedgeConnectionMade> {
            seen = dictionary;
            ++calls;
            if (!dictionary.contains("id")) {
                return std::nullopt;
            }
            return OVAPIOnlineBankingConnection::SaltedgeConnectionMade{
                std::make_shared<fnd::Object>(), true};
        });
    // Three connections cover the three outcomes with a factory: an accepted object, a refused
    // one, and no "Connection" at all.
    OVAPIOnlineBankingConnection registered;
    registered.initWithJSON(wrap(R"({"Connection":{"id":"se-1"}})"));
    OVAPIOnlineBankingConnection refused;
    refused.initWithJSON(wrap(R"({"Id":"c3","Connection":{"status":"active"}})"));
    OVAPIOnlineBankingConnection without;
    without.initWithJSON(wrap(R"({"Id":"c4"})"));
    // Removed once the reads are done. The expectations below look only at what the reads left
    // behind.
    OVAPIOnlineBankingConnection::setSaltedgeConnectionFactory(nullptr);
    // The dictionary seen last is that of the refused connection, because the third one has no
    // object and does not reach the factory.
    EXPECT_EQ(seen.at("status").stringOr(""), "active");
    EXPECT_EQ(calls, 2);  // never for a connection without the object
    EXPECT_FALSE(std::dynamic_pointer_cast<OVSaltedgeConnectionRecord>(registered.saltedgeConnection));
    EXPECT_TRUE(registered.saltedgeConnection);
    EXPECT_TRUE(registered.inProgress);  // the flag comes from the record's maker
    EXPECT_TRUE(registered.isReadable());
    EXPECT_FALSE(refused.isReadable());
    EXPECT_FALSE(refused.saltedgeConnection);
    EXPECT_TRUE(without.isReadable());
    EXPECT_FALSE(without.saltedgeConnection);
    // The path without a factory does not touch the readable flag, which keeps its initial true.
    EXPECT_TRUE(plain.isReadable());

    const OVAPIOnlineBankingConnection local("c2", "Plaid", "BANK");
    EXPECT_EQ(local.bankCode, "BANK");
    EXPECT_FALSE(local.inProgress);
}

TEST(OVAPIMailingSubscribe, ReadsOnlyWithInitAndKeepsDefaultsForWhatIsMissing) {
    // A request made without flags sends no parameters, while a flag given as false is still sent
    // as false.
    EXPECT_TRUE(OVAPIMailingSubscribeRequest().parameters().empty());
    const auto both = OVAPIMailingSubscribeRequest(false, true).parameters();
    EXPECT_EQ(both.size(), 2u);
    EXPECT_FALSE(both.at("TipsAndRecommendations").boolValue());
    EXPECT_TRUE(both.at("SalesAndPromotions").boolValue());

    struct Case {
        const char* reply;
        bool tips;
        bool promotions;
    };
    // The defaults are tips on and promotions off. The first reply turns both round, so its values
    // can't be mistaken for defaults. The last has no "Status", so the base sets no responseJSON,
    // and the values at its top level are not picked up.
    const Case cases[] = {
        {R"({"Status":0,"Response":{"TipsAndRecommendations":false,"SalesAndPromotions":true}})", false, true},
        {R"({"Status":0,"Response":{}})", true, false},
        {R"({"Status":1,"Error":{"ErrorType":"Sync/UserNotFound"}})", true, false},
        // The older envelope reads an empty payload.
        {R"({"Error":0,"TipsAndRecommendations":false,"SalesAndPromotions":true})", true, false},
    };
    for (const Case& c : cases) {
        OVAPIMailingSubscribeResponse response;
        response.initWithJSON(OVJSON::jsonWithJSONString(c.reply).value());
        EXPECT_EQ(response.tipsAndRecommendations, c.tips) << c.reply;
        EXPECT_EQ(response.salesAndPromotions, c.promotions) << c.reply;
    }
    OVAPIMailingSubscribeResponse failed;
    // A reply can be failed without an error object, and its fields then keep their defaults.
    failed.initWithError(std::nullopt);
    EXPECT_TRUE(failed.isFailed());
    EXPECT_TRUE(failed.tipsAndRecommendations);
    EXPECT_FALSE(failed.salesAndPromotions);

    const OVAPIVerifyEmailRequest verify("x@y.z");
    EXPECT_EQ(verify.method(), "GET");
    EXPECT_EQ(verify.resourcePath(), "/sync/verify-email");
    EXPECT_EQ(verify.parameters().at("Email").stringOr(""), "x@y.z");
    const OVTestAPIRequest test;
    EXPECT_EQ(test.resourcePath(), "/test/error-deprecated-api");
    EXPECT_EQ(test.parameters().at("test").stringOr(""), "test");
    // Only a part of the text is searched for, because the whole contains the object's address,
    // which changes between runs.
    EXPECT_NE(test.debugDescription().find("resourcePath = /test/error-deprecated-api;"),
              std::string::npos);
}

}  // namespace
}  // namespace orv
