#pragma once

#include <memory>
#include <string>

#include "app/domain/banking/import/BankRecordLogic.h"

namespace orv {

class OnlineCategoryMatch;

// The store of the user's category matches (`onlineCategoryMatch`) of an open profile, keyed
// by provider text and flow. A write is one change with its journal entry; a failed statement
// rolls it back, writes no entry and tells no observer. Adding a match whose pair is stored
// updates the stored one, so two devices that learnt the same pair end with the same row.
class OnlineCategoryMatchLogic : public BankRecordLogic {
public:
    static constexpr const char* kModelClass = "OnlineCategoryMatch";
    static constexpr const char* kErrorDomain = "OnlineCategoryMatchLogic";

    OnlineCategoryMatchLogic(const std::shared_ptr<BaseProvider>& provider,
                             const std::string& objectClass);

    // Declares the record class and registers the logic (start-up).
    static void registerLogic();

    using BaseSyncLogic::getObject;
    using BaseSyncLogic::getObjectWithStatement;
    // The match of a key "<text>_<digit>": the key's last character is the flow and the text is
    // the key without its last two characters. A key whose last character is no digit finds
    // nothing; a pair without a row answers the provider's cached match of the key, if any.
    std::shared_ptr<BaseObject> getObject(const std::string& key, bool cash) override;
    std::shared_ptr<BaseObject> getObjectWithStatement(const StatementPtr& statement,
                                                       bool cash) override;
    std::shared_ptr<OnlineCategoryMatch> getMatch(const std::string& categoryName, bool isIncome);

    // While one lives on a thread (an account's import), each pair's row is read once for the
    // provider: later look-ups of the pair answer what the first read; any write of a match on
    // the thread forgets every pair read. Scopes nest; the outermost forgets at its end.
    class ReadOnce {
    public:
        explicit ReadOnce(const BaseProvider& provider);
        ~ReadOnce();
        ReadOnce(const ReadOnce&) = delete;
        ReadOnce& operator=(const ReadOnce&) = delete;

    private:
        bool outermost_;
    };

    fnd::Status addObject(const std::shared_ptr<BaseObject>& record,
                          const WriteOptions& options) override;
    using BankRecordLogic::addObject;

    // Points every match of the old category at the new one, each edit journaled with the
    // options; in one savepoint: a failed edit rolls them all back and answers its error. No
    // match of the old category writes nothing.
    fnd::Status updateCategoryPrimaryKey(const std::string& oldCategoryKey,
                                         const std::string& newCategoryKey,
                                         const WriteOptions& options);

    std::string className() const override { return "OnlineCategoryMatchLogic"; }

protected:
    fnd::Status insertRow(const std::shared_ptr<BaseObject>& record) override;
    fnd::Status updateRow(const std::shared_ptr<BaseObject>& record) override;
    fnd::Status deleteRow(const std::shared_ptr<BaseObject>& record) override;

private:
    bool takesRecord(const BaseObject& record) const override;
    std::shared_ptr<OnlineCategoryMatch> readMatch(const std::string& name, int64_t flow);
};

}  // namespace orv
