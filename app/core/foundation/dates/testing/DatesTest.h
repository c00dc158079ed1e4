#pragma once

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "app/core/foundation/dates/FormattersService.h"
#include "app/core/foundation/dates/LocaleManager.h"
#include "app/core/foundation/dates/OVTimeZone.h"
#include "app/core/foundation/dates/testing/FixedLocaleService.h"
#include "platform/foundation/testing/DateTesting.h"

namespace orv::testing {

using fnd::testing::atOffset;
using fnd::testing::utc;

// Berlin wall-clock times (the zone DatesTest sets): winter (UTC+1) and summer (UTC+2).
inline fnd::Date cet(int y, int m, int d, int h = 0, int mi = 0, int s = 0) {
    return atOffset(1, y, m, d, h, mi, s);
}
inline fnd::Date cest(int y, int m, int d, int h = 0, int mi = 0, int s = 0) {
    return atOffset(2, y, m, d, h, mi, s);
}

// Fixes the default zone, the platform locale and now (10 March 2024 12:00
// UTC unless a test moves it) and removes every registered hook afterwards.
class DatesTest : public ::testing::Test {
protected:
    DatesTest() : environment_("Europe/Berlin", "en_US") {}
    ~DatesTest() override {
        LocaleManager::shared().setLocaleService(nullptr);
        FormattersService::setShared(nullptr);
        OVTimeZone::setTestModeTimeZoneProvider(nullptr);
    }

    void setZone(const std::string& zone) { environment_.setZone(zone); }
    void setPlatformLocale(const std::string& locale) { environment_.setLocale(locale); }
    void setNow(fnd::Date now) { environment_.setNow(now); }
    // The language chosen in the application (the formatter locale).
    void setAppLocale(const std::string& locale) {
        LocaleManager::shared().setLocaleService(
            std::make_shared<FixedLocaleService>(fnd::Locale(locale)));
    }

private:
    fnd::testing::DateEnvironment environment_;
};

}  // namespace orv::testing
