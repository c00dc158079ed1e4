/*
 * Answers which table, logic class and journal position belong to a model class, and finds the
 * class or table from the other side. The rows come from two places: those added as classes are
 * declared, through registerModelClassFacts(), and a fixed list for classes whose declaration may
 * not have run. Lookups go through the declared rows first and then the fixed ones. The declared
 * rows are guarded by a shared mutex, taken alone for adding and jointly for reading; the fixed
 * list never changes after it is built and is read without a lock.
 */
#include "app/core/model/ModelClassTable.h"
#include "app/core/model/JournaledTables.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <shared_mutex>

#include "app/core/foundation/mapping/OVException.h"
#include "app/core/model/ModelLevel.h"
#include "app/core/storage/LogicFactory.h"
#include "platform/foundation/ClassRegistry.h"

namespace orv {
namespace {

using Hooks = ModelClassInfo::JSONHooks;

// The classes whose declarations come later or live above the model; a declaration stands in
// for its row.
std::vector<ModelClassInfo> makeClassesToCome() {
    // Goal has neither a table nor a journal position: its logic class can be looked up, but
    // tableName() throws for it and the journal lookups pass it over.
    return {
        {"Ofx", "BaseSyncObject", "ofx", "OfxLogic", 7, Hooks::Full},
        {"ImportTransactionLog", "BaseSyncObject", "importedTransactionLog",
         "ImportTransactionLogLogic", 8, Hooks::Full},
        {"OfxBalance", "BaseSyncObject", "ofxBalance", "OfxBalanceLogic", 9, Hooks::Full},
        {"Csv", "BaseSyncObject", "csv", "CsvLogic", 10, Hooks::Full},
        {"OBCategoryObject", "BaseObject", "onlineCategories", "OBCategoryLogic", 15, Hooks::Full},
        {"GoalStorageModel", "BaseGuideObject", "goal", "GoalStorageLogic", 16, Hooks::Full},
        {"OnlineCategoryMatch", "BaseSyncObject", "onlineCategoryMatch", "OnlineCategoryMatchLogic",
         17, Hooks::Full},
        {"Goal", "BaseGuideObject", std::nullopt, "GoalLogic", 0, Hooks::None},
    };
}

// The rows of the declared classes; rows are never removed, so pointers to them stay valid.
struct DeclaredRows {
    std::shared_mutex mutex;
    // A deque, because adding at its end leaves the existing elements in place; a vector could
    // move them and break the pointers infoForClass() has given out.
    std::deque<ModelClassInfo> rows;
};

DeclaredRows& declaredRows() {
    // Built on first use, so it is ready however early in start-up a class is declared.
    static DeclaredRows declared;
    return declared;
}

// The answer points into the vector passed in, so it is good only as long as that vector is
// neither changed nor destroyed.
const ModelClassInfo* findRow(const std::vector<ModelClassInfo>& rows, std::string_view name) {
    auto found = std::find_if(rows.begin(), rows.end(),
                              [&](const ModelClassInfo& row) { return row.className == name; });
    return found != rows.end() ? &*found : nullptr;
}

}  // namespace

const std::vector<ModelClassInfo>& ModelClassTable::classesToCome() {
    static const std::vector<ModelClassInfo> rows = makeClassesToCome();
    return rows;
}

void ModelClassTable::addDeclaredClass(ModelClassInfo row) {
    // A class of a library above the model still has its row here, for the libraries below it
    // that never see its declaration; the declaration replaces the row only when it states the
    // same facts, so that they never stand in two versions.
    if (const ModelClassInfo* toCome = findRow(classesToCome(), row.className)) {
        // For example, declaring Csv with journal order 11 while its row says 10 ends the process
        // here. Only the name is not compared, as it is what found the row.
        if (toCome->superclassName != row.superclassName || toCome->tableName != row.tableName ||
            toCome->logicClassName != row.logicClassName ||
            toCome->journalOrder != row.journalOrder || toCome->jsonHooks != row.jsonHooks) {
            std::fprintf(stderr,
                         "ModelClassTable: \"%s\" is declared with facts other than its row "
                         "among the classes to come\n",
                         row.className.c_str());
            std::abort();
        }
    }
    DeclaredRows& declared = declaredRows();
    // The search for the name and the adding happen under one exclusive lock; otherwise two
    // threads could both find the name missing and add it twice.
    std::unique_lock lock(declared.mutex);
    for (const ModelClassInfo& existing : declared.rows) {
        // The first row under a name stays, and a later one is dropped without notice.
        if (existing.className == row.className) {
            return;
        }
    }
    declared.rows.push_back(std::move(row));
}

std::vector<ModelClassInfo> ModelClassTable::allClasses() {
    DeclaredRows& declared = declaredRows();
    std::shared_lock lock(declared.mutex);
    // Copies the rows, so the caller can sort or filter them without the lock.
    std::vector<ModelClassInfo> all(declared.rows.begin(), declared.rows.end());
    for (const ModelClassInfo& row : classesToCome()) {
        // A class that is both declared and in the fixed list appears once, as its declared row.
        if (findRow(all, row.className) == nullptr) {
            all.push_back(row);
        }
    }
    return all;
}

const ModelClassInfo* ModelClassTable::infoForClass(std::string_view className) {
    {
        DeclaredRows& declared = declaredRows();
        std::shared_lock lock(declared.mutex);
        for (const ModelClassInfo& row : declared.rows) {
            if (row.className == className) {
                // The pointer is used after the lock is gone. That holds because a row is neither
                // changed nor removed once it has been added.
                return &row;
            }
        }
    }
    return findRow(classesToCome(), className);
}

std::string ModelClassTable::tableName(std::string_view className) {
    const ModelClassInfo* info = infoForClass(className);
    // An unknown class and a known one without a table end in the same exception;
    // tableNameByObject() returns an empty string in both cases.
    if (info == nullptr || !info->tableName) {
        throw OVException("NSInternalInconsistencyException",
                          "You must override 'tableName' in a subclass");
    }
    return *info->tableName;
}

std::vector<std::string> ModelClassTable::journaledClassNames() {
    std::vector<ModelClassInfo> journaled = allClasses();
    // Order 0 means not journaled. From the fixed rows alone the result runs from Ofx (7) to
    // OnlineCategoryMatch (17), without Goal.
    std::erase_if(journaled, [](const ModelClassInfo& info) { return info.journalOrder == 0; });
    std::sort(journaled.begin(), journaled.end(),
              [](const auto& a, const auto& b) { return a.journalOrder < b.journalOrder; });
    std::vector<std::string> names;
    names.reserve(journaled.size());
    for (const ModelClassInfo& info : journaled) {
        names.push_back(info.className);
    }
    return names;
}

std::string ModelClassTable::tableNameByObject(const fnd::Object* object) {
    if (object == nullptr) {
        return {};
    }
    // A class archived under a module-qualified name ("Orvane.X") is the class X.
    std::string name = object->className();
    constexpr std::string_view kModulePrefix = "Orvane.";
    // Searching backwards from position 0 can match only at the very start, so the prefix is not
    // cut out of the middle of a name.
    if (name.rfind(kModulePrefix, 0) == 0) {
        name.erase(0, kModulePrefix.size());
    }
    const ModelClassInfo* info = infoForClass(name);
    // A class that has a table but is not journaled gives an empty string too, although
    // tableName() would answer for it.
    if (info == nullptr || info->journalOrder == 0 || !info->tableName) {
        return {};
    }
    return *info->tableName;
}

std::optional<std::string> ModelClassTable::classNameByTableName(std::string_view tableName) {
    // Asked for every received journal item: read in place, as journaledTableByLogic reads
    // the rows, rather than from a copy of the whole table.
    auto matches = [&](const ModelClassInfo& info) {
        // With the fixed rows, "goal" leads to GoalStorageModel; Goal itself has no table and
        // cannot match.
        return info.journalOrder > 0 && info.tableName && *info.tableName == tableName;
    };
    {
        DeclaredRows& declared = declaredRows();
        // The inner block ends the lock before the fixed rows are read. The name is returned as a
        // copy made while the lock is still held.
        std::shared_lock lock(declared.mutex);
        for (const ModelClassInfo& row : declared.rows) {
            if (matches(row)) {
                return row.className;
            }
        }
    }
    for (const ModelClassInfo& row : classesToCome()) {
        if (matches(row)) {
            return row.className;
        }
    }
    return std::nullopt;
}

std::string journaledTableByLogic(std::string_view logicClassName) {
    auto matches = [&](const ModelClassInfo& info) {
        return info.journalOrder > 0 && info.tableName && info.logicClassName == logicClassName;
    };
    {
        DeclaredRows& declared = declaredRows();
        std::shared_lock lock(declared.mutex);
        for (const ModelClassInfo& row : declared.rows) {
            if (matches(row)) {
                // The first match decides, so two journaled classes sharing a logic class would
                // answer with the table of whichever comes first.
                return *row.tableName;
            }
        }
    }
    // A declared class replaced its row among those to come with the same facts, so the rows
    // to come may be read as they are after the declared ones.
    for (const ModelClassInfo& row : ModelClassTable::classesToCome()) {
        if (matches(row)) {
            return *row.tableName;
        }
    }
    return {};
}

void registerModelClassFacts(const fnd::ClassInfo& info, const ModelClassFacts& facts) {
    // A class without a logic class gets no declared row and no entry in the LogicFactory, even if
    // its facts name a table.
    if (facts.logic.empty()) {
        return;
    }
    // declareModelClass() gives no superclass for a class directly below fnd::Object, so the
    // missing one is written as "Object".
    const fnd::ClassInfo* super = info.superclass();
    ModelClassTable::addDeclaredClass({info.name(), super != nullptr ? super->name() : "Object",
                                       facts.table, facts.logic, facts.journalOrder,
                                       facts.json.value_or(ModelClassInfo::JSONHooks::None)});
    LogicFactory::shared().setLogicClassName(info.name(), facts.logic);
}

std::string modelClassLogic(const std::string& className) {
    const ModelClassInfo* row = ModelClassTable::infoForClass(className);
    return row != nullptr ? row->logicClassName : std::string();
}

std::string modelClassLogic(std::type_index type) {
    // Goes through the class registry, so a class known only from the fixed rows can be found by
    // name but not by type; it gives an empty string here.
    const fnd::ClassInfo* info = fnd::ClassRegistry::shared().classForType(type);
    return info != nullptr ? modelClassLogic(info->name()) : std::string();
}

}  // namespace orv
