#pragma once

#include <memory>

namespace orv {

class OBLoadTransactionsData;
class OBSaltedgeConnectionObserver;

// A transaction load waiting for its connection, and the observer it waits on.
struct OBSaltedgeObserveConnectionTask {
    std::shared_ptr<OBLoadTransactionsData> loadTransactionsData;
    std::shared_ptr<OBSaltedgeConnectionObserver> connectionObserver;
};

}  // namespace orv
