/*
 * Declares the model's classes to the class registry and performs the other registrations the
 * model needs at start-up. The list is a static whose initializer calls declareModelClass once for
 * each class, so building the list is what registers them; registerModelClasses() triggers that
 * first and then adds the archive resolver and the device sync logic. Base classes stand before
 * the classes built on them. Table names, logic names and journal orders given here repeat those
 * in ModelClassTable.cpp for classes that have a row there, so a change to one needs the same
 * change in the other.
 */
#include "app/model/ModelClasses.h"

#include "app/model/BaseGuideObject.h"
#include "app/model/BaseModelObject.h"
#include "app/model/BaseObject.h"
#include "app/model/AmountChangeItem.h"
#include "app/model/Attachment.h"
#include "app/model/Balance.h"
#include "app/model/BaseSyncObject.h"
#include "app/model/Categories.h"
#include "app/model/ClassType.h"
#include "app/model/Currency.h"
#include "app/model/DeviceSync.h"
#include "app/model/DeviceSyncLogic.h"
#include "app/model/ImageAttachment.h"
#include "app/model/KeyWord.h"
#include "app/model/ModelClassDeclaration.h"
#include "app/model/OVAttachment.h"
#include "app/model/OVCustomGuideImage.h"
#include "app/model/Object.h"
#include "app/model/Payee.h"
#include "app/model/Periodicity.h"
#include "app/model/PlanItem.h"
#include "app/model/SplitTransaction.h"
#include "app/model/Sync.h"
#include "app/model/Transaction.h"
#include "app/model/TransactionType.h"
#include "app/model/User.h"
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
    // Hands out the one static list by reference. Its ClassInfo pointers are the same on each
    // call, so a class can be recognized by comparing addresses, as ModelClasses_test does.
    return classes;
}

// The class list is built on the first call only, but the two registrations after it run on each
// call and therefore have to tolerate being repeated. ModelClasses_test calls this a second time
// and expects the number of registered classes to stay the same.
void registerModelClasses() {
    // The result is dropped on purpose: the call is made for its side effect. Without it the
    // classes would stay undeclared until something else asked for the list, and an archive read
    // before then could not find them by name.
    modelClasses();
    // Follows the class list, so TransactionType is already declared when its resolver is
    // registered.
    TransactionType::registerArchiveResolver();
    // Also after the list, where DeviceSync is declared with the logic name "DeviceSyncLogic".
    DeviceSyncLogic::registerLogic();
}

}  // namespace orv
