#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/kit/uikit/tablekit/ErrorRecoveryOptionProtocol.h"
#include "app/kit/uikit/tablekit/TableKitProtocols.h"

namespace orv {

// The error row: a message and, under it, a button per recovery option.
// The title travels with the error but the row does not show it.
class ErrorViewModel : public TableCellViewModelProtocol {
public:
    using RecoveryOptions = std::vector<std::shared_ptr<ErrorRecoveryOptionProtocol>>;

    static std::shared_ptr<ErrorViewModel> errorViewModelWithTitle(std::optional<std::string> title,
                                                                   std::string message);

    const std::optional<std::string>& title() const { return title_; }
    const std::string& message() const { return message_; }
    const RecoveryOptions& recoveryOptions() const { return recoveryOptions_; }
    void setRecoveryOptions(RecoveryOptions options) { recoveryOptions_ = std::move(options); }
    // Appends one option at the end.
    void addRecoveryOption(std::shared_ptr<ErrorRecoveryOptionProtocol> option) {
        recoveryOptions_.push_back(std::move(option));
    }

private:
    ErrorViewModel(std::optional<std::string> title, std::string message)
        : title_(std::move(title)), message_(std::move(message)) {}

    std::optional<std::string> title_;
    std::string message_;
    RecoveryOptions recoveryOptions_;
};

}  // namespace orv
