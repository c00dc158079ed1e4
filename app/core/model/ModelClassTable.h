#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Object.h"

namespace orv {

// What each model class of a profile declares at class level.
struct ModelClassInfo {
    enum class JSONHooks { None, KeyOnly, Full };

    std::string className;
    std::string superclassName;
    // None for classes without a table of their own.
    std::optional<std::string> tableName;
    std::string logicClassName;
    // 1 to 17 for the journaled classes, in the journal's order; 0 for the others.
    int journalOrder = 0;
    JSONHooks jsonHooks = JSONHooks::None;
};

// The model's class table: every model class of a profile with its table, logic class, place in
// the journal and JSON hooks. The one source of these facts for the journal, the logics and the
// sync channels.
//
// A class's row comes from its declaration (declareModelClass, at its library's start-up); the
// classes not built yet, and the classes of libraries above the model that the libraries below
// must know by name, keep their rows in this file's list of classes to come; a declaration
// replaces its row (declaring a class with other facts than its row stops the program).
class ModelClassTable {
public:
    ModelClassTable() = delete;

    // The rows of the declared classes, then those of the classes to come.
    static std::vector<ModelClassInfo> allClasses();
    // The rows of classes not declared yet.
    static const std::vector<ModelClassInfo>& classesToCome();
    // Adds a declared class's row (see registerModelClassFacts).
    static void addDeclaredClass(ModelClassInfo row);
    // The row of the class, or null.
    static const ModelClassInfo* infoForClass(std::string_view className);

    // The class's table; raises OVException ("NSInternalInconsistencyException", "You must
    // override 'tableName' in a subclass") for a class without one.
    static std::string tableName(std::string_view className);

    // The 17 journaled classes in the journal's order.
    static std::vector<std::string> journaledClassNames();
    // The journal table name of the record's exact class (a subclass of a journaled class is
    // not journaled); "" for anything else.
    static std::string tableNameByObject(const fnd::Object* object);
    // The journaled class that keeps the table, or none.
    static std::optional<std::string> classNameByTableName(std::string_view tableName);
};

}  // namespace orv
