#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/cloudkit/Operations.h"

namespace orv {

// A query page that keeps the records it brought (also those fetched before a failure), its
// error and its cursor, for the step that depends on it.
class QueryRecordsOperation : public ck::QueryOperation {
public:
    QueryRecordsOperation();
    QueryRecordsOperation(const std::string& recordType, const ck::Predicate& predicate);

    std::vector<std::shared_ptr<ck::Record>> queryResults() const;
    std::optional<fnd::Error> queryCompletionError() const;
    std::shared_ptr<ck::QueryCursor> queryCompletionCursor() const;

    // Installs the handlers that fill the outcome; the constructors call it.
    void setOpearationBlocks();

private:
    mutable std::mutex outcomeMutex_;
    std::vector<std::shared_ptr<ck::Record>> results_;
    std::optional<fnd::Error> error_;
    std::shared_ptr<ck::QueryCursor> cursor_;
};

}  // namespace orv
