#pragma once

#include <string>

#include "app/domain/banking/providers/OBBankProviderProtocol.h"

namespace orv {

// Where the next page of an account's duplicate transactions starts: the last page's next id,
// handed back by the caller as that request's "from_id".
class OBSaltedgeIterableState : public OBIterableStateProtocol {
public:
    explicit OBSaltedgeIterableState(std::string nextId) : nextId_(std::move(nextId)) {}

    const std::string& nextId() const { return nextId_; }

private:
    std::string nextId_;
};

}  // namespace orv
