#pragma once

#include <string>

namespace orv {

// The desktop-edition notice as its presenter sees it, made by the ControllerRegistry under
// "MacVersionViewController" (the screens library registers it).
class MacVersionScreen {
public:
    static constexpr const char* kControllerID = "MacVersionViewController";

    virtual ~MacVersionScreen() = default;
    // The links-service entry key the screen answers for.
    virtual void setKey(const std::string& key) = 0;
    // The sale variant; re-titles the screen at once.
    virtual void setShowForSale(bool showForSale) = 0;
};

}  // namespace orv
