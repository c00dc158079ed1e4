#include "app/model/ModelClasses.h"

#include "app/model/BaseGuideObject.h"
#include "app/model/BaseModelObject.h"
#include "app/model/BaseObject.h"
#include "app/model/AmountChangeItem.h"
#include "app/model/Balance.h"
#include "app/model/BaseSyncObject.h"
#include "app/model/Categories.h"
#include "app/model/Currency.h"
#include "app/model/DeviceSync.h"
#include "app/model/DeviceSyncLogic.h"
#include "app/model/KeyWord.h"
#include "app/model/ModelClassDeclaration.h"
#include "app/model/Object.h"
#include "app/model/Periodicity.h"
#include "app/model/PlanItem.h"
#include "app/model/SplitTransaction.h"
#include "app/model/Sync.h"
#include "app/model/UserAccount.h"

namespace orv {

// One declaration a class: what it declares at class level (ModelClassFacts); its fields are
// declared in its body. The classes not built yet have their rows in ModelClassTable.cpp until
// they are declared here.
const std::vector<const fnd::ClassInfo*>& modelClasses() {
    // Made once, safe against concurrent first calls.
    static const std::vector<const fnd::ClassInfo*> classes = {
        &declareModelClass<Object>(),
        &declareModelClass<BaseObject>(),
        &declareModelClass<BaseSyncObject>({.guardsEncoding = true, .guardsDecoding = true}),
        &declareModelClass<BaseGuideObject>({.guardsEncoding = true}),
        &declareModelClass<BaseModelObject>({.guardsEncoding = true, .guardsDecoding = true}),
        &declareModelClass<Sync>(
            {.logic = "SyncLogic", .guardsEncoding = true, .guardsDecoding = true}),
        &declareModelClass<UserAccount>({.logic = "UserAccountSyncLogic", .guardsEncoding = true}),
        &Currency::registerClassInfo(),
        &declareModelClass<Periodicity>({.logic = "PeriodicityLogic"}),
        &declareModelClass<Categories>(
            {.table = "category", .logic = "CategoryLogic", .journalOrder = 3}),
        &declareModelClass<Balance>(
            {.table = "balance", .logic = "BalanceLogic", .journalOrder = 4}),
        &declareModelClass<PlanItem>({.table = "planItem",
                                      .logic = "PlanItemLogic",
                                      .journalOrder = 5,
                                      .jsonWithout = {"name"}}),
        &declareModelClass<SplitTransaction>({.logic = "SplitTransactionLogic"}),
        &declareModelClass<AmountChangeItem>({.logic = "AmountChangeItemLogic"}),
        &declareModelClass<KeyWord>({.logic = "KeyWordLogic"}),
        &declareModelClass<DeviceSync>({.table = "deviceSync", .logic = "DeviceSyncLogic"}),
    };
    return classes;
}

void registerModelClasses() {
    modelClasses();
    DeviceSyncLogic::registerLogic();
}

}  // namespace orv
