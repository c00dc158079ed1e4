#pragma once

#include <functional>
#include <memory>
#include <string>

namespace fnd {
class Object;
}

namespace ui {
class ViewController;
}

namespace orv {

// What the screens that open the reference lists (the account editor among them) need of them:
// the currency list and the icon picker, made through ControllerRegistry under these
// identifiers. Until those screens register, the editor's currency row and icon tap open
// nothing.
inline constexpr const char* kCurrencyListControllerIdentifier = "CurrencyListViewController";
inline constexpr const char* kIconManagerControllerIdentifier = "IconManagerViewController";

// The currency list: hands back the chosen object (a Currency).
class CurrencyListPicking {
public:
    using ReturnValueHandler = std::function<void(const std::shared_ptr<fnd::Object>& value)>;
    virtual ~CurrencyListPicking() = default;
    virtual void setReturnValueHandler(ReturnValueHandler handler) = 0;
};

// The icon picker: presents what it needs from `screen` and hands back the chosen icon's name.
class IconManagerPicking {
public:
    using PickerAction = std::function<void(const std::string& imageName)>;
    virtual ~IconManagerPicking() = default;
    virtual void setPresentViewController(const std::weak_ptr<ui::ViewController>& screen) = 0;
    virtual void setPickerAction(PickerAction action) = 0;
};

}  // namespace orv
