#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/storage/GlobalExecutionManaging.h"
#include "platform/foundation/OperationQueue.h"

namespace orv::testing {

// The global queue as far as the finished-plan clean-up uses it: operations are kept, for the
// test to run.
class RecordingGlobalQueue : public GlobalExecutionManaging {
public:
    void addOperation(std::shared_ptr<fnd::Operation> operation) override {
        operations.push_back(std::move(operation));
    }
    void cancelOperationsWithClass(const std::string&) override {}
    void lockExecution() override {}
    void unlockExecution() override {}

    std::vector<std::shared_ptr<fnd::Operation>> operations;
};

}  // namespace orv::testing
