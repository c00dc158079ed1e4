#pragma once

#include <memory>
#include <string>

#include "platform/graphics/Image.h"

namespace orv {

class ExcessAutoTransactionCellViewModel;
class Transaction;

// The cell that shows a row hears when the row's selection changes.
class ExcessAutoTransactionCellViewModelDelegate {
public:
    virtual ~ExcessAutoTransactionCellViewModelDelegate() = default;
    virtual void selectedDidChanged(ExcessAutoTransactionCellViewModel& viewModel) = 0;
};

// One excess transaction of the list: its amount (formatted once when made), and its icon,
// title and date (computed together on the first read of any of them, then kept), with the
// row's selection. Read on the main thread.
class ExcessAutoTransactionCellViewModel {
public:
    explicit ExcessAutoTransactionCellViewModel(std::shared_ptr<Transaction> transaction);

    const std::shared_ptr<Transaction>& transaction() const { return transaction_; }
    const std::string& sumString() const { return sumString_; }
    cg::ImagePtr image();
    const std::string& titleString();
    // "LLL d" within the current year, else the medium date style.
    const std::string& dateString();
    bool isPrepared() const { return prepared_; }

    bool isSelected() const { return selected_; }
    // Tells the delegate only when the flag changes.
    void setSelected(bool selected);

    std::shared_ptr<ExcessAutoTransactionCellViewModelDelegate> delegate() const {
        return delegate_.lock();
    }
    void setDelegate(std::weak_ptr<ExcessAutoTransactionCellViewModelDelegate> delegate) {
        delegate_ = std::move(delegate);
    }

private:
    void prepareIfNeeded();

    std::shared_ptr<Transaction> transaction_;
    std::string sumString_;
    cg::ImagePtr image_;
    std::string titleString_;
    std::string dateString_;
    bool selected_ = false;
    bool prepared_ = false;
    std::weak_ptr<ExcessAutoTransactionCellViewModelDelegate> delegate_;
};

}  // namespace orv
