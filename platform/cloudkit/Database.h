#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "platform/cloudkit/Record.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"

namespace fnd {
class OperationQueue;
}

namespace ck {

class Container;
class DatabaseOperation;

// A database of the container (here the user's private one). Operations added to it run on its
// own queue; an operation may also run on any other queue once its database is set.
class Database : public fnd::Object {
public:
    enum class Scope : int64_t { Public = 1, Private = 2, Shared = 3 };

    static std::shared_ptr<Database> make(std::shared_ptr<Container> container, Scope scope);
    ~Database() override;

    Scope databaseScope() const { return scope_; }
    const std::shared_ptr<Container>& container() const { return container_; }
    // Sets the operation's database and queues it.
    void addOperation(const std::shared_ptr<DatabaseOperation>& operation);

    // Convenience forms of one-record operations.
    void fetchRecordWithID(const RecordID& recordID,
                           std::function<void(std::shared_ptr<Record>,
                                              const std::optional<fnd::Error>&)> completion);
    void saveRecord(const std::shared_ptr<Record>& record,
                    std::function<void(std::shared_ptr<Record>, const std::optional<fnd::Error>&)>
                        completion);
    void deleteRecordWithID(
        const RecordID& recordID,
        std::function<void(const std::optional<RecordID>&, const std::optional<fnd::Error>&)>
            completion);

    std::string className() const override { return "CKDatabase"; }

private:
    Database(std::shared_ptr<Container> container, Scope scope);

    std::shared_ptr<Container> container_;
    Scope scope_;
    std::shared_ptr<fnd::OperationQueue> queue_;
};

}  // namespace ck
