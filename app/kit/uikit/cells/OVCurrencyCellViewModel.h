/*
 * Pairs a row's title with the currency it stands for, both fixed at construction since there are
 * no setters.
 */
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "app/kit/uikit/cells/OVCellViewModelProtocols.h"
#include "app/kit/uikit/controllers/OVViewModel.h"

namespace orv {

// A forward declaration is enough, as the shared pointer is only stored and passed on here; code
// that uses the currency needs its full type.
class Currency;

// A row that offers one currency.
class OVCurrencyCellViewModel : public OVViewModel, public virtual OVCellViewModelProtocol {
public:
    OVCurrencyCellViewModel(std::string title, std::shared_ptr<Currency> currency)
        : title_(std::move(title)), currency_(std::move(currency)) {}
    static std::shared_ptr<OVCurrencyCellViewModel> newWithTitle(
        std::string title, std::shared_ptr<Currency> currency) {
        return std::make_shared<OVCurrencyCellViewModel>(std::move(title), std::move(currency));
    }

    const std::string& title() const { return title_; }
    const std::shared_ptr<Currency>& currency() const { return currency_; }

private:
    std::string title_;
    std::shared_ptr<Currency> currency_;
};

}  // namespace orv
