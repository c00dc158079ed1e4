#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/Object.h"

namespace orv {

enum class ErrorRecoveryOptionType : uint64_t {
    ErrorRecoveryOptionTypeDefault = 0,
    ErrorRecoveryOptionTypeContactSupport = 1,
};

// One button of an error row or alert: a title and an action.
class ErrorRecoveryOption : public fnd::Object {
public:
    using RecoveryBlock = std::function<void()>;

    static std::shared_ptr<ErrorRecoveryOption> recoveryOptionWithTitle(std::string title,
                                                                        RecoveryBlock recoveryBlock);
    // Titled "Contact Support" (not localised).
    static std::shared_ptr<ErrorRecoveryOption> contactSupportRecoveryOptionWithRecoveryBlock(
        RecoveryBlock recoveryBlock);

    std::string className() const override { return "ErrorRecoveryOption"; }
    ErrorRecoveryOptionType type() const { return type_; }
    const std::string& title() const { return title_; }
    // Runs the action, if there is one.
    void recovery() const;

    ErrorRecoveryOption(ErrorRecoveryOptionType type, std::string title, RecoveryBlock recoveryBlock)
        : type_(type), title_(std::move(title)), recoveryBlock_(std::move(recoveryBlock)) {}

private:
    ErrorRecoveryOptionType type_;
    std::string title_;
    RecoveryBlock recoveryBlock_;
};

}  // namespace orv
