#pragma once

// A connection-list service whose answers the test sets, answered at once or held until the
// test releases them, and a delegate that records the states it hears of.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/domain/banking/core/OBConnection.h"
#include "app/domain/banking/providers/OBConnectionListController.h"

namespace orv::testing {

class ScriptedConnectionService : public OBConnectionListService {
public:
    explicit ScriptedConnectionService(std::string id) : id_(std::move(id)) {}

    std::string serviceProviderId() const override { return id_; }
    void connectionListWithCompletionHandler(ListCompletion completion) override {
        ++listCalls;
        if (hold) {
            std::lock_guard<std::mutex> lock(mutex_);
            heldLists_.push_back(std::move(completion));
            return;
        }
        completion(list, error);
    }
    void deleteConnectionWithId(const std::string& connectionId, DeleteCompletion completion) override {
        deleted.push_back(connectionId);
        if (hold) {
            std::lock_guard<std::mutex> lock(mutex_);
            heldDeletes_.push_back(std::move(completion));
            return;
        }
        completion(!error, error);
    }
    // Answers what was held, with the answers set now.
    void release() {
        std::vector<ListCompletion> lists;
        std::vector<DeleteCompletion> deletes;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            lists.swap(heldLists_);
            deletes.swap(heldDeletes_);
        }
        for (auto& completion : lists) completion(list, error);
        for (auto& completion : deletes) completion(!error, error);
    }
    // A connection of this service as the relay would list it.
    std::shared_ptr<OBConnection> connection(const std::string& connectionId) const {
        auto made = std::make_shared<OBConnection>();
        made->serviceProviderId = id_;
        made->connectionId = connectionId;
        made->bankCode = "bank-" + connectionId;
        return made;
    }

    std::optional<ConnectionList> list;
    std::optional<fnd::Error> error;
    bool hold = false;
    int listCalls = 0;
    std::vector<std::string> deleted;

private:
    std::string id_;
    std::mutex mutex_;
    std::vector<ListCompletion> heldLists_;
    std::vector<DeleteCompletion> heldDeletes_;
};

class RecordingListDelegate : public OBConnectionListControllerDelegate {
public:
    void obConnectionListControllerDidChangeState(
        const std::shared_ptr<OBConnectionListController>& controller) override {
        states.push_back(controller->state());
    }
    std::vector<OBConnectionListState> states;
};

}  // namespace orv::testing
