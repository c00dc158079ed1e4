#pragma once

#include <memory>

namespace orv {

class OVViewModel;

// A screen that shows a view model made for it by the screen that opens it: the mailing-list
// and analytics settings screens, reached from the settings screen on "MaillistSegue" and
// "analyticsSegue". The privacy library implements it beside its screens and registers the
// segues.
class ViewModelScreen {
public:
    virtual ~ViewModelScreen() = default;
    virtual void setViewModel(std::shared_ptr<OVViewModel> viewModel) = 0;
};

}  // namespace orv
