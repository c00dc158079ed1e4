#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/kit/uikit/tablekit/TableKitProtocols.h"

namespace orv {

class OBConnectionProtocol;

// A plain section: rows, and optionally a header and a footer (none at
// first).
class GeneralTableSectionViewModel : public TableSectionViewModelProtocol {
public:
    std::vector<std::shared_ptr<TableCellViewModelProtocol>> cellViewModels() const override {
        return cellViewModels_;
    }
    void setCellViewModels(std::vector<std::shared_ptr<TableCellViewModelProtocol>> models) {
        cellViewModels_ = std::move(models);
    }
    std::shared_ptr<TableSectionHeaderViewModelProtocol> headerViewModel() const override {
        return headerViewModel_;
    }
    void setHeaderViewModel(std::shared_ptr<TableSectionHeaderViewModelProtocol> model) {
        headerViewModel_ = std::move(model);
    }
    std::shared_ptr<TableSectionFooterViewModelProtocol> footerViewModel() const override {
        return footerViewModel_;
    }
    void setFooterViewModel(std::shared_ptr<TableSectionFooterViewModelProtocol> model) {
        footerViewModel_ = std::move(model);
    }

private:
    std::vector<std::shared_ptr<TableCellViewModelProtocol>> cellViewModels_;
    std::shared_ptr<TableSectionHeaderViewModelProtocol> headerViewModel_;
    std::shared_ptr<TableSectionFooterViewModelProtocol> footerViewModel_;
};

// A section header showing a title.
class GeneralTableSectionHeaderViewModel : public TableSectionHeaderViewModelProtocol {
public:
    static std::shared_ptr<GeneralTableSectionHeaderViewModel>
    generalTableSectionHeaderViewModelWithTitle(std::string title);

    const std::string& title() const { return title_; }
    void setTitle(std::string title) { title_ = std::move(title); }

private:
    explicit GeneralTableSectionHeaderViewModel(std::string title) : title_(std::move(title)) {}

    std::string title_;
};

// The general row: a title, an optional subtitle and an optional accessory
// (a close button whose tap runs the handler, or an arrow).
class GeneralTableCellViewModel : public TableCellViewModelProtocol {
public:
    enum class AccessoryViewType : int64_t { none = 0, close = 1, arrow = 2 };

    // Both factories start without accessory and without handler.
    static std::shared_ptr<GeneralTableCellViewModel> generalTableCellViewModelWithTitle(
        std::string title, std::optional<std::string> subtitle);
    // The row of an online-banking connection: the bank's name over
    // "<service provider id> (<status text>)", where the three codes that
    // mean the user's consent ran out (compared exactly) read as the
    // localised "OBConsentExpiredErrorText".
    static std::shared_ptr<GeneralTableCellViewModel> generalTableCellViewModelWithConnection(
        const OBConnectionProtocol& connection);

    const std::string& title() const { return title_; }
    void setTitle(std::string title) { title_ = std::move(title); }
    const std::optional<std::string>& subtitle() const { return subtitle_; }
    void setSubtitle(std::optional<std::string> subtitle) { subtitle_ = std::move(subtitle); }
    AccessoryViewType accessoryViewType() const { return accessoryViewType_; }
    void setAccessoryViewType(AccessoryViewType type) { accessoryViewType_ = type; }
    const std::function<void()>& accessoryViewActionHandler() const {
        return accessoryViewActionHandler_;
    }
    void setAccessoryViewActionHandler(std::function<void()> handler) {
        accessoryViewActionHandler_ = std::move(handler);
    }

private:
    GeneralTableCellViewModel(std::string title, std::optional<std::string> subtitle)
        : title_(std::move(title)), subtitle_(std::move(subtitle)) {}

    std::string title_;
    std::optional<std::string> subtitle_;
    AccessoryViewType accessoryViewType_ = AccessoryViewType::none;
    std::function<void()> accessoryViewActionHandler_;
};

}  // namespace orv
