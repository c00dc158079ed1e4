#pragma once

// Small helpers the phone's and the tablet's accounts screens share: interface texts, the
// application delegate as the tab's host, the badge manager and titled bar items.

#include <memory>
#include <string>

#include "app/core/settings/InterfaceLanguage.h"
#include "app/kit/services/BadgeManager.h"
#include "app/kit/services/NavigationScreens.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"

namespace orv::accounts_tab {

inline std::string localizedText(const char* key) {
    return InterfaceLanguage::localizedString(key);
}

// The application delegate when it hosts the accounts tab, else null.
inline AccountsTabHosting* applicationHost() {
    auto application = ui::Application::sharedApplication();
    auto delegate = application ? application->delegate() : nullptr;
    return dynamic_cast<AccountsTabHosting*>(delegate.get());
}

inline std::shared_ptr<BadgeManager> badges() {
    return BadgeManager::sharedManager();
}

inline std::shared_ptr<ui::BarButtonItem> titledItem(const char* key, ui::BarButtonItemStyle style,
                                                     const char* identifier) {
    auto item = ui::BarButtonItem::itemWithTitle(localizedText(key), style);
    item->setAccessibilityIdentifier(identifier);
    return item;
}

}  // namespace orv::accounts_tab
