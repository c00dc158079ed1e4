#pragma once

namespace orv {

class OVEditTransactionViewModel;

// What the editor's view model asks of its screen.
class OVEditTransactionViewModelDelegate {
public:
    virtual ~OVEditTransactionViewModelDelegate() = default;
    virtual void editTransactionViewModelSendDiagnosticData(OVEditTransactionViewModel& model) = 0;
    virtual void editTransactionViewModelClose(OVEditTransactionViewModel& model) = 0;
};

}  // namespace orv
