#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/domain/ledger/accounts/GuideItemLogic.h"

namespace orv {

class ClassType;
class DatabaseProvider;

// The `classType` table: the classes (tags) of transactions and plan lines, and which of them
// is the profile's default. The default mark lives only in the table and in the database
// provider; no journal entry carries it.
class ClassTypeLogic : public GuideItemLogic {
public:
    // The model class this logic serves (BaseProvider::getLogic<ClassTypeLogic>()).
    static constexpr const char* kModelClass = "ClassType";
    static constexpr const char* kPersonalPrimaryKey = "83910FBC-FFF0-4EE0-95CB-839DAABA7035";
    static constexpr const char* kBusinessPrimaryKey = "02A760C2-B192-4C5B-8AB4-4A2DB0BFBA21";

    ClassTypeLogic(const std::shared_ptr<BaseProvider>& provider, const std::string& objectClass);

    static void registerLogic();

    using GuideItemLogic::deleteObject;
    // A default class hands the default to the first other live class by name (in the same
    // savepoint) before it is deleted softly; the only class stays the default.
    fnd::Status deleteObject(const std::shared_ptr<BaseObject>& record,
                             const WriteOptions& options) override;

    std::optional<std::string> checkForExisting(const std::string& name);
    std::shared_ptr<ClassType> checkForExistingClass(const std::string& name);
    bool isDefault(const ClassType& classType);
    // Sets the provider's default class from the table: the marked class, else any class
    // (deleted ones too), else none.
    void getDefaultClassType();
    // Marks the class (none: no class) as the only default, in one savepoint, and makes it the
    // provider's default. No journal entry, no observer.
    fnd::Status updateDefaultClassType(const std::shared_ptr<ClassType>& classType);
    // The two built-in classes, personal the default, in place of every row.
    fnd::Status fillNewDatabase();
    // The built-in classes' names in the current language.
    fnd::Status updateDefaultClassTypeName();
    // Whether any transaction carries a class.
    bool checkUse();
    // Whether a plan item or a transaction (deleted ones too) refers to the class.
    bool checkForUse(const fnd::ObjectPtr& object) override;

    std::string className() const override { return "ClassTypeLogic"; }

protected:
    ItemPtr itemWithStatement(const StatementPtr& statement) override;
    // The default mark (`isDefault`) is no field of the record: the logic reads and sets it
    // itself (getDefaultClassType, updateDefaultClassType).
    const StoredColumns& storedColumns() const override;
    // Refreshed from their rows, then by name (letter case counts).
    void prepareItems(ItemList& items) override;
    std::string depersonalizedPrefix() const override { return "ClassType"; }
    fnd::Status insertRow(const std::shared_ptr<BaseObject>& record) override;
    fnd::Status updateRow(const std::shared_ptr<BaseObject>& record) override;

private:
    std::shared_ptr<DatabaseProvider> database() const;
};

}  // namespace orv
