#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Date.h"

namespace orv {

class Periodicity;
class SplitTransaction;
class Transaction;

// The occurrences of one series master at the dates of its series. Each is what
// Transaction::createOccurrenceAtDate gives: a copy of the master (copyObject: the creation
// defaults, then the master's copied fields, rule and split lines) under the key "<master
// key>.<yyyyMMdd of the date in UTC>", with the master's key as plan key, the date as date and
// plan date, and a copy of the rule under a new key of its own.
//
// The master's copy is made once, on the first occurrence, and kept as the prototype every
// occurrence is copied from (each with its own rule and split lines): the creation defaults
// (settings, the open profile's default class, a new key, a once-only rule) run once per series
// instead of once per date. Given the defaults, the master's rule and lines are copied once as
// they are (a rule declares nothing a copy leaves out; a line takes its category as a record),
// not through creation defaults of their own. A record that is no series master (see
// Transaction::isRecurrent) is its own occurrence. The master must not change while occurrences
// are made.
class OccurrenceFactory {
public:
    explicit OccurrenceFactory(std::shared_ptr<Transaction> master);
    // With a record of the master's class holding the creation defaults (Transaction::create)
    // made for a whole expansion: the prototype copies it and takes the master's fields, so the
    // defaults are not worked out again for every series.
    OccurrenceFactory(std::shared_ptr<Transaction> master,
                      std::shared_ptr<const Transaction> created);
    ~OccurrenceFactory();
    OccurrenceFactory(const OccurrenceFactory&) = delete;
    OccurrenceFactory& operator=(const OccurrenceFactory&) = delete;

    // The occurrence at `date`; null without a master or when it cannot be copied.
    std::shared_ptr<Transaction> occurrenceAtDate(fnd::Date date);

private:
    // The prototype and the rule and lines each occurrence copies; false when the master
    // cannot be copied.
    bool makePrototype();

    std::shared_ptr<Transaction> master_;
    std::shared_ptr<const Transaction> created_;
    bool recurrent_ = false;
    // The master's key and the dot before the date.
    std::string keyPrefix_;
    std::shared_ptr<Transaction> prototype_;
    std::shared_ptr<Periodicity> rule_;
    std::vector<std::shared_ptr<SplitTransaction>> lines_;
};

}  // namespace orv
