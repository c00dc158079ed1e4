#include "app/domain/banking/core/OVSaltEdgeImportIdConverter.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "app/core/storage/OnlineImportIdConverter.h"
#include "platform/foundation/TimeZone.h"

namespace orv {
namespace {

// 2021-03-04 00:00:00 UTC.
constexpr int64_t kDay = 1614816000;

std::string id(int64_t seconds, const std::string& rest = "_bank_12.50_Coffee_0") {
    return std::to_string(seconds) + rest;
}

fnd::TimeZone zone(int64_t hours) {
    return fnd::TimeZone::timeZoneForSecondsFromGMT(hours * 3600);
}

TEST(OVSaltEdgeImportIdConverterTest, OnlyIdsWithATimeOfDayNeedConverting) {
    const OVSaltEdgeImportIdConverter converter(zone(0));
    const std::pair<std::string, bool> cases[] = {
        {id(kDay), false},            // UTC midnight
        {id(kDay + 59), false},       // 00:00:59: seconds are not looked at
        {id(kDay + 60), true},        // 00:01
        {id(kDay + 9 * 3600), true},  // 09:00
        {id(kDay - 2 * 3600), true},  // 22:00 the day before
        {"1614816000", false},        // no "_"
        {"abc1614848400_x", false},   // letters before the digits
        {"_x", false},                // nothing before "_"
        {id(0), false},               // the first instant of 1970
    };
    for (const auto& [importId, expected] : cases) {
        EXPECT_EQ(converter.needsConvertImportId(importId), expected) << importId;
    }
}

TEST(OVSaltEdgeImportIdConverterTest, ConversionMovesToTheUtcMidnightOfTheDayMeant) {
    struct Case {
        int64_t zoneHours;
        std::string importId;
        std::string expected;
    };
    const Case cases[] = {
        // East of UTC: a late UTC time was the next day's local midnight.
        {3, id(kDay + 22 * 3600), id(kDay + 86400)},
        // West of UTC: an early UTC time was that day's.
        {-3, id(kDay + 3 * 3600), id(kDay)},
        // 10:00 and 11:00 belong to the next day only for UTC+14 and UTC+13.
        {14, id(kDay + 10 * 3600), id(kDay + 86400)},
        {13, id(kDay + 10 * 3600), id(kDay)},
        {13, id(kDay + 11 * 3600), id(kDay + 86400)},
        {14, id(kDay + 11 * 3600), id(kDay)},
        {-10, id(kDay + 10 * 3600 + 60), id(kDay + 86400)},
        // The seconds of the minute stay.
        {0, id(kDay + 3 * 3600 + 30 * 60 + 17), id(kDay + 17)},
        // The whole part before "_" is replaced, also digits followed by letters.
        {0, "1614826800abc_rest", "1614816000_rest"},
        {0, " +1614826800_rest", "1614816000_rest"},
        // Nothing to read: unchanged.
        {0, "abc1614826800_rest", "abc1614826800_rest"},
        {0, "1614826800", "1614826800"},
    };
    for (const Case& c : cases) {
        const OVSaltEdgeImportIdConverter converter(zone(c.zoneHours));
        EXPECT_EQ(converter.convertImportId(c.importId), c.expected)
            << c.importId << " in UTC" << c.zoneHours;
    }
}

TEST(OVSaltEdgeImportIdConverterTest, ScanReportsTheNumberAndThePartItReplaces) {
    const OVSaltEdgeImportIdConverter converter(zone(0));
    size_t length = 0;
    EXPECT_EQ(converter.scanTimeIntervalFromImportId(" 42x_tail", &length),
              std::optional<int64_t>(42));
    EXPECT_EQ(length, 4u);
    EXPECT_EQ(converter.scanTimeIntervalFromImportId("-7_tail"), std::optional<int64_t>(-7));
    EXPECT_FALSE(converter.scanTimeIntervalFromImportId("99999999999999999999_tail"));
    EXPECT_FALSE(converter.scanTimeIntervalFromImportId("+-5_tail"));
}

TEST(OVSaltEdgeImportIdConverterTest, RegistrationServesTheMigration) {
    OVSaltEdgeImportIdConverter::registerForMigrations();
    auto converter = OnlineImportIdConverter::makeConverter();
    ASSERT_TRUE(converter);
    EXPECT_TRUE(converter->needsConvertImportId(id(kDay + 9 * 3600)));
    EXPECT_EQ(converter->convertImportId(id(kDay + 9 * 3600)), id(kDay));
    OnlineImportIdConverter::setFactory(nullptr);
    EXPECT_FALSE(OnlineImportIdConverter::makeConverter());
}

}  // namespace
}  // namespace orv
