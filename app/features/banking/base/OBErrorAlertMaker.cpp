/*
 * Keeps one process-wide maker, empty until setMaker fills it, and forwards alert requests to it.
 */
#include "app/features/banking/base/OBErrorAlertMaker.h"

namespace orv {
namespace {

OBErrorAlertMaker::Maker& registered() {
    static OBErrorAlertMaker::Maker maker;
    return maker;
}

}  // namespace

void OBErrorAlertMaker::setMaker(Maker maker) {
    registered() = std::move(maker);
}

bool OBErrorAlertMaker::hasMaker() {
    return static_cast<bool>(registered());
}

std::shared_ptr<OVAlertModel> OBErrorAlertMaker::alertModelForError(
    const fnd::Error& error, const std::shared_ptr<Balance>& balance,
    const std::shared_ptr<OBConfigurationManager>& obConfigurationManager) {
    const auto& maker = registered();
    // Null may also come from the maker itself; hasMaker tells that apart from having none
    // registered.
    return maker ? maker(error, balance, obConfigurationManager) : nullptr;
}

}  // namespace orv
