#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/domain/import/ofx/StatementRecordLogic.h"

namespace orv {

class Csv;

// The store of the CSV lines' raw texts (`csv`) of an open profile. A row is added, rewritten or
// deleted with its journal entry in one change (BaseSyncLogic): a statement that fails rolls
// the change back, answers its error, writes no journal entry and tells no observer. A rewrite
// is journaled as an add. Records of any other class are left alone.
class CsvLogic : public StatementRecordLogic {
public:
    static constexpr const char* kModelClass = "Csv";
    static constexpr const char* kErrorDomain = "CsvLogic";

    CsvLogic(const std::shared_ptr<BaseProvider>& provider, const std::string& objectClass);

    static void registerLogic();

    // The statement that adds a row, and a record's values for it in the statement's order.
    static const char* insertSql();
    static std::vector<fnd::Value> insertValues(const Csv& line);

    using BaseSyncLogic::getObject;
    using BaseSyncLogic::getObjectWithStatement;
    // The cached row, else the row read (and cached); none without one.
    std::shared_ptr<BaseObject> getObject(const std::string& key, bool cash) override;
    std::shared_ptr<BaseObject> getObjectWithStatement(const StatementPtr& statement,
                                                       bool cash) override;
    std::shared_ptr<Csv> getCsv(const std::string& key);
    // Edits the row of the record's key when there is one, else adds it.
    fnd::Status saveCsv(const std::shared_ptr<Csv>& record);


    fnd::Status editSyncForObject(const std::shared_ptr<BaseObject>& record, uint64_t syncAction,
                                  const WriteOptions& options) override;

    // For an impersonal copy: non-empty descriptions become 'description', non-empty payees
    // 'csv payee'.
    void depersonalizeData() override;
    fnd::Status depersonalizeDataChecked() override;

    std::string className() const override { return "CsvLogic"; }

protected:
    fnd::Status insertRow(const std::shared_ptr<BaseObject>& record) override;
    fnd::Status updateRow(const std::shared_ptr<BaseObject>& record) override;
    fnd::Status deleteRow(const std::shared_ptr<BaseObject>& record) override;

private:
    bool takesRecord(const BaseObject& record) const override;
};

}  // namespace orv
