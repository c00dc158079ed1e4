/*
 * Holds the optional text of a loading row, created through a static factory because the
 * constructor is private.
 */
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/kit/uikit/tablekit/TableKitProtocols.h"

namespace orv {

// The loading row: a spinner with an optional text beside it.
class LoadingIndicatorViewModel : public TableCellViewModelProtocol {
public:
    static std::shared_ptr<LoadingIndicatorViewModel> initWithIndicatorText(
        std::optional<std::string> indicatorText) {
        return std::shared_ptr<LoadingIndicatorViewModel>(
            new LoadingIndicatorViewModel(std::move(indicatorText)));
    }

    const std::optional<std::string>& indicatorText() const { return indicatorText_; }
    // Stores the text without telling a cell about it; a cell already showing this model takes the
    // new text at its next configureWith.
    void setIndicatorText(std::optional<std::string> text) { indicatorText_ = std::move(text); }

private:
    explicit LoadingIndicatorViewModel(std::optional<std::string> text)
        : indicatorText_(std::move(text)) {}

    std::optional<std::string> indicatorText_;
};

}  // namespace orv
