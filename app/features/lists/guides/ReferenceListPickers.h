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

class BaseGuideObject;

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

// The list of one reference class whose items carry a name (payees, classes), as the screens
// that pick from it program against it: the transaction editor opens it through the segues
// "PayeeListViewController" and "ClassTypeListViewController" and titles it itself.
class GuideListPicking {
public:
    using ReturnHandler = std::function<void(const std::shared_ptr<BaseGuideObject>& item)>;
    virtual ~GuideListPicking() = default;
    // The model class listed ("Payee", "ClassType").
    virtual void setObjectClass(std::string objectClass) = 0;
    // The item shown as chosen (compared by primary key); held weakly.
    virtual void setSelectedObject(const std::shared_ptr<BaseGuideObject>& item) = 0;
    virtual void setShowSearchBar(bool show) = 0;
    // Called with the item the user picks, after the list has closed.
    virtual void setReturnHandler(ReturnHandler handler) = 0;
};

}  // namespace orv
