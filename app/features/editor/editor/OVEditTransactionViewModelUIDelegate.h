#pragma once

#include <memory>

#include "app/kit/uikit/controllers/OVViewModel.h"

namespace orv {

// The view model's requests to show things: the kit's (activity, alerts) and the sheet of
// online-banking actions.
class OVEditTransactionViewModelUIDelegate : public BaseViewModelUIDelegate {
public:
    virtual void editTransactionViewModelShowOnlineBankingActionSheet(
        const std::shared_ptr<OVAlertModel>& sheet) = 0;
};

}  // namespace orv
