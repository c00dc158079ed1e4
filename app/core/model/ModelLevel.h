#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <typeindex>
#include <vector>

#include "app/core/model/ModelClassTable.h"
#include "app/core/model/ModelFields.h"
#include "platform/foundation/ClassRegistry.h"

namespace orv {

class AnyCoder;
class OVObjectMapping;
class Statement;
class StatementRow;

// What a model class declares at class level, once, in its library's start-up function
// (declareModelClass). Written with designated initialisers, in this order:
//     declareModelClass<Transaction>({.table = "transactions", .logic = "TransactionLogic",
//                                     .journalOrder = 6, .jsonWithout = {"name"}});
struct ModelClassFacts {
    // The name the class registers and archives under (its short archive code is the archive
    // vocabulary's for that name, AnyCoderConstants); the C++ class name when empty.
    std::string archiveName;
    // Its table, for a class with one.
    std::optional<std::string> table;
    // Its logic class; a class that names one has its row in the model's class table.
    std::string logic;
    // 1 to 17 for the journaled classes, in the journal's order.
    int journalOrder = 0;
    // JSON hooks: Full for a class that adopts ModelJSONMapping, None otherwise, unless given.
    std::optional<ModelClassInfo::JSONHooks> json;
    // Inherited fields left out of this class's JSON form.
    std::vector<std::string> jsonWithout;
    // Inherited fields with a column that this class's table does not have.
    std::vector<std::string> columnsWithout;
    // A failure while the class's keys (its bases' included) are written or read is caught:
    // the rest of the class's keys are skipped and the subclass goes on with its own.
    bool guardsEncoding = false;
    bool guardsDecoding = false;
};

// The declaration of one class of the model tree: its fields and archive steps in declaration
// order, and its class-level facts. Kept with the class's registration (fnd::ClassExtension);
// the operations below walk an object's declared classes, root first.
class ModelLevel final : public fnd::ClassExtension {
public:
    // The reader of a stored field's column within a row whose connection lock the caller
    // holds: a plain function and the setter it calls, kept by value, so that the readers of a
    // record's columns lie side by side (StoredColumns reads many rows through them).
    struct ColumnReader {
        using Read = void (*)(const ColumnReader& reader, fnd::Object& record,
                              const StatementRow& row, int column);
        Read read = nullptr;
        // The setter as the read function knows it: a member function pointer, or a plain
        // function for a reference's key.
        alignas(void*) unsigned char setter[2 * sizeof(void*)] = {};
        // A date read with its fraction of a second.
        bool fraction = false;
    };

    // One declared field with the accessors its declaration made.
    struct Field {
        std::string name;
        FieldDeclaration decl;
        // Through the class's getter and setter; for a reference, its record.
        fnd::PropertyGetter get;
        fnd::PropertySetter set;
        // A reference's key.
        bool isReference = false;
        fnd::PropertyGetter getKey;
        fnd::PropertySetter setKey;
        // The value of the plainly constructed member.
        fnd::PropertyValue plainValue;
        // An unsigned member reads a negative stored number as 0.
        bool isUnsigned = false;
        std::function<fnd::PropertyValue(const fnd::Object&)> compareValue;
        std::string (*typeCode)() = nullptr;
        std::string (*elementClassName)() = nullptr;
        std::string (*referenceTypeCode)() = nullptr;
        // Its column (FieldDeclaration::column), read from the row at a position (-1 reads as
        // NULL): inside a row the caller holds the connection lock for, or with the statement
        // functions, one hold of the lock a column. Its value as written.
        ColumnReader readColumn;
        std::function<void(fnd::Object&, const std::shared_ptr<Statement>&, int)> readColumnAlone;
        std::function<fnd::Value(const fnd::Object&)> columnValue;

        const std::string& archiveKey() const;
        // The column a stored field is in: the declared name, else the property's (the key's
        // for a reference).
        std::string columnName() const;
        // A reference's key property ("namePrimaryKey").
        std::string keyPropertyName() const { return name + "PrimaryKey"; }
    };
    // A hand-written archive step.
    struct Step {
        std::function<void(const fnd::Object&, AnyCoder&)> encode;
        std::function<void(fnd::Object&, AnyCoder&)> decode;
    };

    ModelLevel(std::type_index type, ModelClassFacts facts);

    void addField(Field field);
    void addStep(Step step);

    const ModelClassFacts& facts() const { return facts_; }
    // The class's own fields, in declaration order.
    std::vector<const Field*> fields() const;
    // Adds the class's own fields to its property table (the registry's declaring block).
    void declareProperties(fnd::PropertyTableBuilderBase& table) const;

    // A declared class among an object's classes.
    struct Level {
        const fnd::ClassInfo* info;
        const ModelLevel* level;
    };
    // The declared classes of a class and its bases, root first (made once a class).
    static const std::vector<Level>& levelsOf(const fnd::ClassInfo* info);

    // The operations every declared class shares, over all of an object's declared classes:
    // both archive forms, creation defaults, copying, equality and the JSON mapping.
    static void encode(const fnd::Object& object, AnyCoder& coder);
    static void decode(fnd::Object& object, AnyCoder& coder);
    static void applyCreationDefaults(fnd::Object& object);
    // The copied fields of every class `from` shares with `to`.
    static void copyFields(fnd::Object& to, const fnd::Object& from);
    // Whether the object's classes declare compared fields.
    static bool hasComparedFields(const fnd::Object& object);
    // Equal when `b` is of `a`'s class and every compared field agrees.
    static bool fieldsEqual(const fnd::Object& a, const fnd::Object& b);
    static size_t fieldsHash(const fnd::Object& object);
    // The JSON mapping of the class: every JSON field of it and its bases, less the ones the
    // class leaves out (the key alone for a class with key-only hooks).
    static OVObjectMapping jsonMapping(const fnd::ClassInfo* info);
    // The JSON keys to leave out of the object's JSON form while their text is empty.
    static std::vector<std::string> jsonKeysOmittedWhenEmpty(const fnd::ClassInfo* info);

    // The class's own fields and steps alone, in declaration order.
    void encodeOwnFields(const fnd::Object& object, AnyCoder& coder) const;
    void decodeOwnFields(fnd::Object& object, AnyCoder& coder) const;

private:
    struct Entry {
        std::optional<Field> field;
        Step step;
    };

    std::type_index type_;
    ModelClassFacts facts_;
    std::vector<Entry> entries_;
    bool hasComparedFields_ = false;
    mutable std::once_flag levelsOnce_;
    mutable std::vector<Level> levels_;
};

}  // namespace orv
