/*
 * Builds, on first use, the list of the model's class descriptors, then runs two further start-up
 * registrations. Each declareModelClass call both declares a class and yields the descriptor kept
 * in the list, so asking for the list once is enough to declare everything in it. The root classes
 * lead the list. The journal orders given here are 1 to 6 and 11 to 14, so the remaining places up
 * to 17 are filled by rows that come from elsewhere. DeviceSync names a table but no journalOrder,
 * so having a table does not by itself make a class journaled.
 */
#include "app/core/model/ModelClasses.h"

#include "app/core/model/BaseGuideObject.h"
#include "app/core/model/BaseModelObject.h"
#include "app/core/model/BaseObject.h"
#include "app/core/model/AmountChangeItem.h"
#include "app/core/model/Attachment.h"
#include "app/core/model/Balance.h"
#include "app/core/model/BaseSyncObject.h"
#include "app/core/model/Categories.h"
#include "app/core/model/ClassType.h"
#include "app/core/model/Currency.h"
#include "app/core/model/DeviceSync.h"
#include "app/core/model/DeviceSyncLogic.h"
#include "app/core/model/ImageAttachment.h"
#include "app/core/model/KeyWord.h"
#include "app/core/model/ModelClassDeclaration.h"
#include "app/core/model/OVAttachment.h"
#include "app/core/model/OVCustomGuideImage.h"
#include "app/core/model/Object.h"
#include "app/core/model/Payee.h"
#include "app/core/model/Periodicity.h"
#include "app/core/model/PlanItem.h"
#include "app/core/model/SplitTransaction.h"
#include "app/core/model/Sync.h"
#include "app/core/model/Transaction.h"
#include "app/core/model/TransactionType.h"
#include "app/core/model/User.h"
#include "app/core/model/UserAccount.h"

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
        &declareModelClass<Currency>({.table = "currency",
                                      .logic = "CurrencyLogic",
                                      .journalOrder = 12,
                                      .columnsWithout = {"primaryKey"}}),
        &declareModelClass<Periodicity>({.logic = "PeriodicityLogic"}),
        // Reference lists, pictures and icons.
        &declareModelClass<Payee>({.table = "payee", .logic = "PayeeLogic", .journalOrder = 1}),
        &declareModelClass<ClassType>(
            {.table = "classType", .logic = "ClassTypeLogic", .journalOrder = 2}),
        &declareModelClass<User>({.table = "users",
                                  .logic = "UserLogic",
                                  .journalOrder = 11,
                                  .guardsEncoding = true,
                                  .guardsDecoding = true}),
        &declareModelClass<TransactionType>({.logic = "TransactionTypeLogic"}),
        &declareModelClass<OVCustomGuideImage>({.table = "custom_guide_images",
                                                .logic = "OVCustomGuideImageLogic",
                                                .journalOrder = 13,
                                                .json = ModelClassInfo::JSONHooks::KeyOnly}),
        &declareModelClass<OVAttachment>({.table = "custom_attachment",
                                          .logic = "OVAttachmentLogic",
                                          .journalOrder = 14,
                                          .json = ModelClassInfo::JSONHooks::KeyOnly}),
        &declareModelClass<Attachment>(),
        &declareModelClass<ImageAttachment>(),
        &declareModelClass<Categories>(
            {.table = "category", .logic = "CategoryLogic", .journalOrder = 3}),
        &declareModelClass<Balance>(
            {.table = "balance", .logic = "BalanceLogic", .journalOrder = 4}),
        &declareModelClass<PlanItem>({.table = "planItem",
                                      .logic = "PlanItemLogic",
                                      .journalOrder = 5,
                                      .jsonWithout = {"name"},
                                      .columnsWithout = {"name"}}),
        &declareModelClass<SplitTransaction>({.logic = "SplitTransactionLogic"}),
        &declareModelClass<Transaction>({.table = "transactions",
                                         .logic = "TransactionLogic",
                                         .journalOrder = 6,
                                         .jsonWithout = {"name", "imageName"},
                                         .columnsWithout = {"name", "imageName"}}),
        &declareModelClass<AmountChangeItem>({.logic = "AmountChangeItemLogic"}),
        &declareModelClass<KeyWord>({.logic = "KeyWordLogic"}),
        &declareModelClass<DeviceSync>({.table = "deviceSync", .logic = "DeviceSyncLogic"}),
    };
    // The list lives until the program ends, so callers may keep this reference and compare its
    // descriptor pointers by address, as isModelClass in the tests does. Nothing called from the
    // initializer above may call modelClasses() again, because re-entering a static's
    // initialization is undefined behaviour.
    return classes;
}

// Must run before anything looks a model class up by name. Only the list is guarded by its static:
// a repeated call skips the declarations but runs the two registrations below again, so both have
// to tolerate being repeated.
void registerModelClasses() {
    // Called for its effect, with the result dropped: the first call runs every declaration in the
    // initializer.
    modelClasses();
    // Kept after the list, so that TransactionType's descriptor already exists when its resolver
    // is registered.
    TransactionType::registerArchiveResolver();
    // DeviceSync's declaration gives its logic class only as the text "DeviceSyncLogic"; this
    // separate call is what involves the C++ class itself.
    DeviceSyncLogic::registerLogic();
}

}  // namespace orv
