/*
 * Makes recovery options of the default or the contact support type and runs the action they hold.
 */
#include "app/domain/banking/providers/ErrorRecoveryOption.h"

namespace orv {

std::shared_ptr<ErrorRecoveryOption> ErrorRecoveryOption::recoveryOptionWithTitle(
    std::string title, RecoveryBlock recoveryBlock) {
    return std::make_shared<ErrorRecoveryOption>(ErrorRecoveryOptionType::ErrorRecoveryOptionTypeDefault,
                                                 std::move(title), std::move(recoveryBlock));
}

std::shared_ptr<ErrorRecoveryOption> ErrorRecoveryOption::contactSupportRecoveryOptionWithRecoveryBlock(
    RecoveryBlock recoveryBlock) {
    return std::make_shared<ErrorRecoveryOption>(
        ErrorRecoveryOptionType::ErrorRecoveryOptionTypeContactSupport, "Contact Support",
        std::move(recoveryBlock));
}

void ErrorRecoveryOption::recovery() const {
    // Calling an empty std::function throws std::bad_function_call, so an option made without an
    // action has to do nothing here.
    if (recoveryBlock_) recoveryBlock_();
}

}  // namespace orv
