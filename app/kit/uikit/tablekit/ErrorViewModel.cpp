/*
 * Builds error row models through a factory, since the private constructor is out of make_shared's
 * reach.
 */
#include "app/kit/uikit/tablekit/ErrorViewModel.h"

namespace orv {

std::shared_ptr<ErrorViewModel> ErrorViewModel::errorViewModelWithTitle(
    std::optional<std::string> title, std::string message) {
    return std::shared_ptr<ErrorViewModel>(
        new ErrorViewModel(std::move(title), std::move(message)));
}

}  // namespace orv
