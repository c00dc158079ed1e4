#pragma once

// The look-up of the category an earlier import was filed under: the split
// lines of imported transactions whose category is one of two candidates,
// newest first, narrowed by which imports count and, optionally, by a key the
// import's own record carries (an OFX line's SIC or payee, an online-banking
// category). The statement text is made only from fixed pieces picked by the
// enums; the candidates and the key are always bound.

#include <string>
#include <vector>

#include "platform/foundation/Value.h"

namespace orv {

struct ImportCategoryQuery {
    // Which imported transactions count.
    enum class Imports {
        Any,            // every transaction with an import id
        Ofx,            // OFX imports (importType 1)
        OnlineBanking,  // online-banking imports (importType 0 or above 2)
        ImportedClass,  // transactions of the imported class (transactionClassType 3)
    };
    // The import record that must carry the key, if any.
    enum class Key {
        None,
        OfxSic,          // the `ofx` line's SIC
        OfxPayee,        // the `ofx` line's PAYEE
        OnlineCategory,  // the `onlineCategories` record's category
    };

    Imports imports = Imports::Any;
    Key key = Key::None;

    // A query narrowed by a key reads only its newest row; one without looks
    // down the rows for the first category still known.
    bool latestOnly() const { return key != Key::None; }

    // The statement; its parameters are ?1 and ?2 (the candidates) and, with
    // a key, ?3.
    std::string sql() const;
    // The values for the statement's parameters, in order.
    std::vector<fnd::Value> values(const std::string& firstCategory,
                                   const std::string& secondCategory,
                                   const std::string& keyValue = {}) const;
};

}  // namespace orv
