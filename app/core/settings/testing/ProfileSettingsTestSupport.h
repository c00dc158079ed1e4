#pragma once

// A profile's settings object on a real file in the test's sandbox, with the open profile's
// records served by fake logics (one per model class, looked up by primary key) and a fake
// account logic that answers the cash asset and liability lists.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/core/model/Balance.h"
#include "app/core/model/testing/ModelTestSupport.h"
#include "app/core/settings/SettingsAccountLogicHooks.h"
#include "app/core/settings/SettingsHandler.h"
#include "app/core/settings/testing/SettingsTestFixture.h"
#include "app/core/storage/BaseLogic.h"
#include "app/core/storage/BaseProvider.h"
#include "app/core/storage/LogicFactory.h"
#include "platform/foundation/PropertyList.h"

namespace orv::testing {

class FakeRecordLogic : public BaseLogic, public SettingsAccountLogicHooks {
public:
    using BaseLogic::BaseLogic;
    fnd::ObjectPtr getObject(const std::string& key) override {
        auto found = records.find(key);
        return found != records.end() ? found->second : nullptr;
    }
    std::vector<std::shared_ptr<Balance>> arrayCashAssets() override { return assets; }
    std::vector<std::shared_ptr<Balance>> arrayCashLiabilities() override { return liabilities; }

    std::map<std::string, fnd::ObjectPtr> records;
    std::vector<std::shared_ptr<Balance>> assets;
    std::vector<std::shared_ptr<Balance>> liabilities;
};

class ProfileSettingsTest : public SettingsTest {
protected:
    static constexpr const char* kProfileKey = "P.1";  // the folder ".P.1" gives the key "P1"

    void SetUp() override {
        SettingsTest::SetUp();
        for (const char* name : kRecordClasses) {
            LogicFactory::shared().registerLogicClass(
                name,
                [this](const std::shared_ptr<BaseProvider>& owner,
                       const std::string& objectClass) -> std::shared_ptr<BaseLogic> {
                    auto logic = std::make_shared<FakeRecordLogic>(owner, objectClass);
                    logics_[objectClass] = logic;
                    return logic;
                });
        }
        models_.environment->provider = provider_;
        env().profileKey = "P1";
        env().lastProfileKey = "P1";
        reopen();
    }

    void TearDown() override {
        env().settings = nullptr;
        settings_ = nullptr;
        for (const char* name : kRecordClasses) {
            LogicFactory::shared().unregisterLogicClass(name);
        }
        SettingsTest::TearDown();
    }

    std::filesystem::path file() const {
        return root() / "Documents" / (std::string(".") + kProfileKey) / "SettingsData.plist";
    }
    // A new settings object on the file, as a reopening of the profile makes it.
    void reopen() {
        std::filesystem::create_directories(file().parent_path());
        settings_ = SettingsHandler::initWithSettingsFilePath(file());
        env().settings = settings_;
    }
    SettingsHandler& settings() { return *settings_; }
    // The file's dictionary as written; empty when there is no file.
    fnd::Value::Dictionary stored() const {
        auto read = fnd::PropertyList::readFile(file());
        return read.ok() && read->isDictionary() ? *read->dictionary() : fnd::Value::Dictionary{};
    }

    // The notices one setter posts on a fresh profile without a file.
    struct Notices {
        int updates = 0;
        int filters = 0;
    };
    Notices noticesOfSetterOnFreshProfile(const std::function<void(SettingsHandler&)>& set) {
        std::filesystem::remove(file());
        reopen();
        NotificationCounter updates(BaseSettingsHandler::kUpdateSettingsNotification);
        NotificationCounter filters(BaseSettingsHandler::kReportFilterUpdateNotification);
        set(settings());
        return {updates.count, filters.count};
    }

    FakeRecordLogic& logic(const std::string& className) {
        provider_->getLogicForType(className);
        return *logics_.at(className);
    }
    template <typename T>
    std::shared_ptr<T> add(const std::string& className, const std::string& key) {
        auto record = std::make_shared<T>();
        record->setPrimaryKey(key);
        logic(className).records[key] = record;
        return record;
    }
    std::shared_ptr<Balance> account(const std::string& key, bool hidden = false) {
        auto record = add<Balance>("Balance", key);
        record->setIsHidden(hidden);
        return record;
    }

private:
    static constexpr const char* kRecordClasses[] = {"Balance",   "Categories", "Payee",
                                                     "ClassType", "User",       "TransactionType"};
    ScopedModelEnvironment models_;
    std::shared_ptr<BaseProvider> provider_ = std::make_shared<BaseProvider>();
    std::map<std::string, std::shared_ptr<FakeRecordLogic>> logics_;
    std::shared_ptr<SettingsHandler> settings_;
};

}  // namespace orv::testing
