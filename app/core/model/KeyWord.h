#pragma once

#include <memory>
#include <string>

#include "app/core/model/Object.h"

namespace orv {

class Categories;

// A word of imported statement texts mapped to the category it suggests. The text is the
// record's identity (the keyword logic finds a record by its exact text); it has no key of
// its own and travels in no archive.
class KeyWord : public Object {
    ORV_MODEL(KeyWord, Object);

public:
    ORV_FIELD(std::string, keyWord, setKeyWord, notArchived().keyColumn());
    ORV_FIELD(std::shared_ptr<Categories>, category, setCategory, notArchived());
    // Stored and restored with the keyword; keywords the system adds have it NO.
    ORV_FIELD(bool, isTransfer, setIsTransfer, notArchived().column());

    KeyWord() = default;

    static std::shared_ptr<KeyWord> create() { return createInstance<KeyWord>(); }
};

}  // namespace orv
