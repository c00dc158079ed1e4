#include "app/shared/today/TodayContract.h"

namespace orv {

std::string TodayContract::link(const std::string& scheme, const std::string& host) {
    // Plain concatenation: the stored scheme already ends in "://".
    return scheme + host;
}

std::string TodayContract::newTransactionHost(const std::string& categoryKey) {
    return std::string(kNewTransactionHost) + "_" + categoryKey;
}

}  // namespace orv
