#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/kit/uikit/controllers/OVViewModel.h"

namespace orv {

// The empty state of a screen: a title. Made from a type, the title is a
// localised text: 0 "EmptyTitle" in upper case, 1 "NotFoundMessage" and
// 2 "NoTransactionsTitle" with each word capitalised; other types give none.
class OVNoDataViewModel : public OVViewModelProtocol {
public:
    static std::shared_ptr<OVNoDataViewModel> initWithTitle(std::optional<std::string> title);
    static std::shared_ptr<OVNoDataViewModel> viewModelWithType(int64_t type);

    const std::optional<std::string>& title() const { return title_; }
    void setTitle(std::optional<std::string> title) { title_ = std::move(title); }

private:
    explicit OVNoDataViewModel(std::optional<std::string> title) : title_(std::move(title)) {}

    std::optional<std::string> title_;
};

// The loading state of a screen: a title. Made from a type, the title is a
// localised text as it stands: 1 "WaitMessage", 2 "WaitViewTypeImportString",
// 3 "WaitViewTypeSearchString"; other types (0 among them) give none.
class OVProgressViewModel : public OVViewModelProtocol {
public:
    static std::shared_ptr<OVProgressViewModel> initWithTitle(std::optional<std::string> title);
    static std::shared_ptr<OVProgressViewModel> viewModelWithType(int64_t type);

    const std::optional<std::string>& title() const { return title_; }
    void setTitle(std::optional<std::string> title) { title_ = std::move(title); }

private:
    explicit OVProgressViewModel(std::optional<std::string> title) : title_(std::move(title)) {}

    std::optional<std::string> title_;
};

// What follows a navigation-bar title.
enum class BarTitleViewAccessoryType : int64_t { none = 0, reload = 1, activity = 2 };

// A navigation-bar title with its accessory and the refresh action.
class OVBarTitleViewModel : public OVViewModelProtocol {
public:
    static std::shared_ptr<OVBarTitleViewModel> initWithTitle(
        std::optional<std::string> title, BarTitleViewAccessoryType accessoryType,
        std::function<void()> accessoryAction);
    // No accessory, no action.
    static std::shared_ptr<OVBarTitleViewModel> viewModelWithTitle(
        std::optional<std::string> title);

    const std::optional<std::string>& title() const { return title_; }
    void setTitle(std::optional<std::string> title) { title_ = std::move(title); }
    BarTitleViewAccessoryType accessoryType() const { return accessoryType_; }
    void setAccessoryType(BarTitleViewAccessoryType type) { accessoryType_ = type; }
    const std::function<void()>& accessoryAction() const { return accessoryAction_; }
    void setAccessoryAction(std::function<void()> action) { accessoryAction_ = std::move(action); }

private:
    OVBarTitleViewModel(std::optional<std::string> title, BarTitleViewAccessoryType type,
                        std::function<void()> action)
        : title_(std::move(title)), accessoryType_(type), accessoryAction_(std::move(action)) {}

    std::optional<std::string> title_;
    BarTitleViewAccessoryType accessoryType_;
    std::function<void()> accessoryAction_;
};

}  // namespace orv
