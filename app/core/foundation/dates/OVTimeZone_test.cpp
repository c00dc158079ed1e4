/*
 * Checks the order in which the default zone is chosen and the text of its offset. The fixture
 * starts in Europe/Berlin and removes the provider afterwards, so a zone registered here does not
 * reach later tests.
 */
#include "app/core/foundation/dates/OVTimeZone.h"

#include "app/core/foundation/dates/testing/DatesTest.h"

namespace orv {
namespace {

// Stands in for the storage layer's provider with a fixed answer, where nullopt means no test zone
// applies.
class ProfileTestZone final : public TestModeTimeZoneProvider {
public:
    explicit ProfileTestZone(std::optional<fnd::TimeZone> zone) : zone_(std::move(zone)) {}
    std::optional<fnd::TimeZone> testModeTimeZone() const override { return zone_; }

private:
    std::optional<fnd::TimeZone> zone_;
};

class OVTimeZoneTest : public testing::DatesTest {};

TEST_F(OVTimeZoneTest, CustomDefaultZonePrefersTheProfilesTestZone) {
    EXPECT_EQ(OVTimeZone::customDefaultTimeZone().name(), "Europe/Berlin");
    // A registered provider without a zone must leave the platform default in force.
    OVTimeZone::setTestModeTimeZoneProvider(std::make_shared<ProfileTestZone>(std::nullopt));
    EXPECT_EQ(OVTimeZone::customDefaultTimeZone().name(), "Europe/Berlin");
    OVTimeZone::setTestModeTimeZoneProvider(
        std::make_shared<ProfileTestZone>(fnd::TimeZone::timeZoneWithName("Asia/Tokyo")));
    EXPECT_EQ(OVTimeZone::customDefaultTimeZone().name(), "Asia/Tokyo");
}

TEST_F(OVTimeZoneTest, OffsetTextOfTheDefaultZone) {
    const struct {
        int64_t seconds;
        const char* expected;
    } cases[] = {{19800, "+05:30"},
                 {-12600, "-03:30"},
                 {0, "+00:00"},
                 {-36000, "-10:00"},
                 {45900, "+12:45"}};
    // The half-hour and 45-minute zones exercise the minutes: 45900 is 12 hours plus 2700 seconds,
    // so 45 minutes.
    for (const auto& c : cases) {
        fnd::TimeZone::setDefaultTimeZone(fnd::TimeZone::timeZoneForSecondsFromGMT(c.seconds));
        EXPECT_EQ(OVTimeZone::defaultTimezoneOffsetAsString(), c.expected);
    }
    // A named zone gives its offset at the current instant.
    setZone("America/New_York");
    // July falls in daylight saving time, so New York is four hours behind, not five.
    setNow(testing::utc(2024, 7, 1));
    EXPECT_EQ(OVTimeZone::defaultTimezoneOffsetAsString(), "-04:00");
}

}  // namespace
}  // namespace orv
