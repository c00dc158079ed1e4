#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/cloudkit/Operations.h"

namespace orv {

// A records fetch that keeps its outcome for the step that depends on it. Ids the server does
// not know are an answer, not a failure: they are listed in notExistsRecordIDs, and when they
// are the only item errors the fetch has no error.
class FetchRecordsOperation : public ck::FetchRecordsOperation {
public:
    explicit FetchRecordsOperation(std::vector<ck::RecordID> recordIDs = {});
    static std::shared_ptr<FetchRecordsOperation> make(std::vector<ck::RecordID> recordIDs = {}) {
        return std::make_shared<FetchRecordsOperation>(std::move(recordIDs));
    }

    std::map<ck::RecordID, std::shared_ptr<ck::Record>> fetchedRecordsByRecordID() const;
    // In the order the ids were asked for.
    std::vector<ck::RecordID> notExistsRecordIDs() const;
    std::optional<fnd::Error> fetchCompletionError() const;

    // True when there is nothing to fetch: no record ids and no desired keys.
    bool isCustomEmpty() const;
    // Installs the handlers that fill the outcome; the constructor calls it.
    void setOpearationBlocks();

private:
    void storeOutcome(const std::map<ck::RecordID, std::shared_ptr<ck::Record>>& records,
                      const std::optional<fnd::Error>& error);

    mutable std::mutex outcomeMutex_;
    std::map<ck::RecordID, std::shared_ptr<ck::Record>> fetched_;
    std::vector<ck::RecordID> notExists_;
    std::optional<fnd::Error> error_;
};

}  // namespace orv
