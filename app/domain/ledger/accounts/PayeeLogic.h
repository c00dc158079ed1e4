#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/domain/ledger/accounts/GuideItemLogic.h"

namespace orv {

class Payee;

// The `payee` table: the other parties of transactions. Saves always write a journal entry
// and tell the observers; refused saves show no alert while the profile is in test mode.
class PayeeLogic : public GuideItemLogic {
public:
    // The model class this logic serves (BaseProvider::getLogic<PayeeLogic>()).
    static constexpr const char* kModelClass = "Payee";
    PayeeLogic(const std::shared_ptr<BaseProvider>& provider, const std::string& objectClass);

    static void registerLogic();

    // The first payee whose name is like the text (matched literally, letter case aside as
    // SQLite's LIKE does), or whose name begins with it when `increment`; deleted ones
    // included; none for an empty pattern. Not cached.
    std::shared_ptr<Payee> searchPayee(const std::string& text, bool increment);
    // The first payee of exactly this name, deleted or not.
    std::shared_ptr<Payee> existingPayee(const std::string& name);
    std::optional<std::string> checkPayeeForExisting(const std::string& name);
    bool existPayee(const Payee& payee);
    // Whether a plan item or a transaction (deleted ones too) refers to the payee.
    bool checkForUse(const fnd::ObjectPtr& object) override;

    std::string className() const override { return "PayeeLogic"; }

protected:
    ItemPtr itemWithStatement(const StatementPtr& statement) override;
    const StoredColumns& storedColumns() const override;
    // By name, letter case aside.
    void prepareItems(ItemList& items) override;
    std::string depersonalizedPrefix() const override { return "Payee"; }
    void depersonalizeItem(BaseGuideObject& item) override;
    fnd::Status writeSave(const std::shared_ptr<BaseObject>& stored,
                          const std::shared_ptr<BaseObject>& edited,
                          const WriteOptions& options) override;
    void presentRefusal(const std::string& key) override;
    fnd::Status insertRow(const std::shared_ptr<BaseObject>& record) override;
    fnd::Status updateRow(const std::shared_ptr<BaseObject>& record) override;
};

}  // namespace orv
