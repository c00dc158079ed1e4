#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/core/journal/BaseSyncLogic.h"

namespace orv {

class User;

// The `users` table: the members of a shared profile, to whom transactions are attributed.
// Users are deleted for good (their rows go; transactions keep their keys). Every change is
// journaled through BaseSyncLogic, so a write that fails leaves no row change, no entry and no
// notice.
class UserLogic : public BaseSyncLogic {
public:
    // The model class this logic serves (BaseProvider::getLogic<UserLogic>()).
    static constexpr const char* kModelClass = "User";
    static constexpr const char* kDepersonalizedName = "user name";
    static constexpr const char* kDepersonalizedLastName = "user lastName";

    UserLogic(const std::shared_ptr<BaseProvider>& provider, const std::string& objectClass);

    static void registerLogic();

    using BaseSyncLogic::getObjectWithStatement;
    // The cached user of the row's key, else a new one (cached with `cash`) filed into the lists.
    std::shared_ptr<BaseObject> getObjectWithStatement(const StatementPtr& statement,
                                                       bool cash) override;
    void fillArrayFromDatabase() override;
    // Every user, refreshed from its row, by name (plain comparison).
    std::vector<fnd::ObjectPtr> getArray() override;
    std::vector<std::shared_ptr<User>> getUsers();
    void reloadObject(const fnd::ObjectPtr& object) override;
    // The number of users; 0 when the count fails.
    int64_t reportsCount() override;
    // Three sample users ("testPk1" to "testPk3"), once.
    void generateTestUsers();
    // Replaces every name and last name in the table (a depersonalised copy): no journal
    // entries, no notice, cached users unchanged.
    void depersonalizeData() override;

    std::string className() const override { return "UserLogic"; }

protected:
    fnd::Status insertRow(const std::shared_ptr<BaseObject>& record) override;
    fnd::Status updateRow(const std::shared_ptr<BaseObject>& record) override;
    fnd::Status deleteRow(const std::shared_ptr<BaseObject>& record) override;
};

}  // namespace orv
