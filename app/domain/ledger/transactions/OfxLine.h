#pragma once

#include <optional>
#include <string>

#include "platform/foundation/Date.h"

namespace orv {

// One line of an OFX statement as the ledger reads it: the import matching asks its content,
// and the statement-line pair (OfxTransaction) keys it. The statement import owns the line's
// record and its store (`ofx`) and implements this form.
//
// A stored line is keyed "{OFX account id}#{FITID}#{ledger account key}" and gains a further
// "#{new key}" when the same FITID comes again with other content. Its short id is that key up
// to and including the second "#": every import of one FITID from one OFX account shares it.
class OfxLine {
public:
    virtual ~OfxLine() = default;

    // The line's key up to and including the second "#"; none without two.
    virtual std::optional<std::string> shortId() const = 0;
    virtual bool isEmptyFITID() const = 0;
    virtual bool isCreditLine() const = 0;
    virtual const std::string& TRTYPE() const = 0;
    virtual const std::string& MEMO() const = 0;
    virtual const std::optional<fnd::Date>& date() const = 0;
    virtual double sum() const = 0;
    virtual const std::string& SIC() const = 0;
    virtual const std::string& PAYEE() const = 0;

    // What keying reads and writes: the statement's account id, the bank's id of the line and
    // the line's key.
    virtual const std::string& accountId() const = 0;
    virtual const std::string& FITID() const = 0;
    virtual std::string lineKey() const = 0;
    virtual void setLineKey(std::string key) = 0;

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
    // "{OFX account id}#{FITID}#{ledger account key}".
    static std::string fullKey(const std::string& ofxAccountId, const std::string& fitid,
                                  const std::string& cashflowPrimaryKey) {
        return ofxAccountId + "#" + fitid + "#" + cashflowPrimaryKey;
    }
    // A key with more than two "#" was made unique (or holds a "#" of its own).
    static bool isRepeatedKey(const std::string& key) {
        size_t count = 0;
        for (char c : key) {
            count += c == '#' ? 1 : 0;
        }
        return count > 2;
    }
};

}  // namespace orv
