#pragma once

#include <optional>
#include <string>

#include "platform/foundation/Date.h"

namespace orv {

// One line of an OFX statement as the ledger's import matching reads it. The statement import
// owns the line and its store (`ofx`); the ledger only asks these fields.
//
// A stored line is keyed "{OFX account id}#{FITID}#{ledger account key}" and gains a further
// "#{new key}" when the same FITID comes again with other content. Its short id is that key up
// to and including the second "#": every import of one FITID from one OFX account shares it.
class Ofx {
public:
    virtual ~Ofx() = default;

    // The line's key up to and including the second "#"; none without two.
    virtual std::optional<std::string> shortId() const = 0;
    virtual bool isEmptyFITID() const = 0;
    virtual bool isCreditLine() const = 0;
    virtual std::string TRTYPE() const = 0;
    virtual std::string MEMO() const = 0;
    virtual std::optional<fnd::Date> date() const = 0;
    virtual double sum() const = 0;
    virtual std::string SIC() const = 0;
    virtual std::string PAYEE() const = 0;

    // The prefix of `key` up to and including its second "#"; none without two.
    static std::optional<std::string> shortIdOfKey(const std::string& key) {
        const size_t first = key.find('#');
        if (first == std::string::npos) {
            return std::nullopt;
        }
        const size_t second = key.find('#', first + 1);
        if (second == std::string::npos) {
            return std::nullopt;
        }
        return key.substr(0, second + 1);
    }
    // "{OFX account id}#{FITID}#".
    static std::string shortPrimaryKey(const std::string& ofxAccountId, const std::string& fitid) {
        return ofxAccountId + "#" + fitid + "#";
    }
};

}  // namespace orv
