#pragma once

// The small protocols table screens and their models speak: a table described by its
// model, and the wait view and alerts a model asks its screen for.

#include <cstdint>
#include <memory>

#include "app/kit/uikit/controllers/OVViewModel.h"
#include "platform/ui/IndexPath.h"

namespace orv {

class OVTablePresentableViewModelProtocol : public virtual OVViewModelProtocol {
public:
    virtual int64_t numberOfSections() const = 0;
    virtual int64_t numberOfRowsInSection(int64_t section) = 0;
    virtual std::shared_ptr<OVViewModelProtocol> viewModelForRowAtIndexPath(const ui::IndexPath& indexPath) = 0;
};

class OVActivityPresentableViewDelegate {
public:
    virtual ~OVActivityPresentableViewDelegate() = default;
    virtual void viewModelStartActivity(OVViewModelProtocol& viewModel) = 0;
    virtual void viewModelStopActivity(OVViewModelProtocol& viewModel) = 0;
};

class OVAlertPresentableViewDelegate {
public:
    virtual ~OVAlertPresentableViewDelegate() = default;
    virtual void viewModelPresentAlert(OVViewModelProtocol& viewModel, const std::shared_ptr<OVAlertModel>& alert) = 0;
};

}  // namespace orv
