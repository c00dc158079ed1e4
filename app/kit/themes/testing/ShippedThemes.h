#pragma once

// Runs a check once under each theme the build ships, for tests of screens and views that hold
// what they draw to every theme a person can choose rather than to the fixture's own colours.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "app/core/foundation/files/OVApplicationBundle.h"
#include "app/kit/themes/ThemeManager.h"
#include "app/kit/themes/ThemeSource.h"
#include "platform/foundation/Bundle.h"

namespace orv::testing {

// Makes each shipped theme current in turn (its package read from the assembled bundle by the
// theme manager, as the program does) and calls `check` with its name; the fixture's theme
// source, which the caller keeps owning, is current again afterwards. Answers how many themes
// were checked.
inline size_t forEachShippedTheme(ThemeSource& fixtureTheme,
                                  const std::function<void(const std::string&)>& check) {
    const auto bundle = std::make_shared<const fnd::Bundle>(fnd::Bundle::mainBundle().bundlePath());
    OVApplicationBundle::setSource([bundle] { return bundle; });
    size_t checked = 0;
    for (const auto& row : ThemeManager::themes()) {
        for (const auto& name : row) {
            SCOPED_TRACE(name);
            ThemeSource::setShared(ThemeManager::initWithTheme(name));
            EXPECT_EQ(ThemeSource::shared().currentTheme(), name);
            check(name);
            ++checked;
        }
    }
    ThemeSource::setShared(std::shared_ptr<ThemeSource>(&fixtureTheme, [](ThemeSource*) {}));
    OVApplicationBundle::setSource(nullptr);
    return checked;
}

}  // namespace orv::testing
