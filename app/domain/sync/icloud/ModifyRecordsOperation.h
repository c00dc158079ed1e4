#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/cloudkit/Operations.h"

namespace orv {

// A records save and delete that keeps, per record id, what was saved and what failed with
// which error, for the step that depends on it.
class ModifyRecordsOperation : public ck::ModifyRecordsOperation {
public:
    ModifyRecordsOperation(std::vector<std::shared_ptr<ck::Record>> recordsToSave = {},
                           std::vector<ck::RecordID> recordIDsToDelete = {});
    static std::shared_ptr<ModifyRecordsOperation> make(
        std::vector<std::shared_ptr<ck::Record>> recordsToSave = {},
        std::vector<ck::RecordID> recordIDsToDelete = {}) {
        return std::make_shared<ModifyRecordsOperation>(std::move(recordsToSave),
                                                        std::move(recordIDsToDelete));
    }

    std::map<ck::RecordID, std::shared_ptr<ck::Record>> modifiedRecordsByRecordID() const;
    std::map<ck::RecordID, std::shared_ptr<ck::Record>> failedRecordsByRecordID() const;
    std::map<ck::RecordID, fnd::Error> recordErrorsByRecordID() const;
    std::vector<ck::RecordID> deletedRecordIDs() const;
    std::optional<fnd::Error> modifyCompletionError() const;

    // True when there is nothing to save and nothing to delete.
    bool isCustomEmpty() const;
    // Installs the handlers that fill the outcome; the constructor calls it.
    void setOpearationBlocks();
    // The operation with what it was asked and what it did, for debugging.
    std::string debugDescription() const;

protected:
    // Starts each run with empty results.
    void run() override;

private:
    mutable std::mutex outcomeMutex_;
    std::map<ck::RecordID, std::shared_ptr<ck::Record>> modified_;
    std::map<ck::RecordID, std::shared_ptr<ck::Record>> failed_;
    std::map<ck::RecordID, fnd::Error> recordErrors_;
    std::vector<ck::RecordID> deleted_;
    std::optional<fnd::Error> error_;
};

}  // namespace orv
