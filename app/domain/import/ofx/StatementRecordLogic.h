#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/core/journal/BaseSyncLogic.h"

namespace orv {

// The journaled logic of one of the statement import's tables: its changes take records of the
// logic's own class only (a record of any other class is left alone: the write answers success
// and changes nothing), and its rows are written by single statements.
class StatementRecordLogic : public BaseSyncLogic {
public:
    StatementRecordLogic(const std::shared_ptr<BaseProvider>& provider,
                         const std::string& objectClass, const char* errorDomain);

    fnd::Status addObject(const std::shared_ptr<BaseObject>& record,
                          const WriteOptions& options) override;
    fnd::Status editObject(const std::shared_ptr<BaseObject>& record,
                           const WriteOptions& options) override;
    fnd::Status deleteObject(const std::shared_ptr<BaseObject>& record,
                             const WriteOptions& options) override;
    using BaseSyncLogic::addObject;
    using BaseSyncLogic::deleteObject;
    using BaseSyncLogic::editObject;

protected:
    // Whether the record is of the class this logic stores.
    virtual bool takesRecord(const BaseObject& record) const = 0;
    // Runs one writing statement of the open profile; a closed profile or a statement that does
    // not finish answers an error (the statement's text as its description, in the logic's
    // error domain).
    fnd::Status run(const char* sql, const std::vector<fnd::Value>& values);

private:
    const char* errorDomain_;
};

}  // namespace orv
