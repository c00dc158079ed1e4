#include "app/core/model/OccurrenceFactory.h"

#include <utility>

#include "app/core/foundation/dates/OVDateTexts.h"
#include "app/core/model/Periodicity.h"
#include "app/core/model/SplitTransaction.h"
#include "app/core/model/Transaction.h"

namespace orv {

OccurrenceFactory::OccurrenceFactory(std::shared_ptr<Transaction> master)
    : OccurrenceFactory(std::move(master), nullptr) {}

OccurrenceFactory::OccurrenceFactory(std::shared_ptr<Transaction> master,
                                     std::shared_ptr<const Transaction> created)
    : master_(std::move(master)),
      created_(std::move(created)),
      recurrent_(master_ && master_->isRecurrent()) {
    if (recurrent_) {
        keyPrefix_ = master_->primaryKey() + ".";
    }
}

bool OccurrenceFactory::makePrototype() {
    // copyObject is the creation defaults of the master's class, then the master's fields;
    // the defaults made once stand for the first part when they are of that class.
    if (!created_ || created_->classInfo() != master_->classInfo()) {
        prototype_ = std::dynamic_pointer_cast<Transaction>(master_->copyObject());
        if (!prototype_) {
            return false;
        }
        rule_ = prototype_->periodicity();
        lines_ = prototype_->splitArray();
        return true;
    }
    // What Transaction::copyPropertyFromObject does, without the rule and the split lines made
    // through their creation defaults for the prototype alone: every occurrence copies its own
    // from these.
    prototype_ = std::make_shared<Transaction>(*created_);
    prototype_->BaseObject::copyPropertyFromObject(*master_);
    prototype_->setSum(master_->sum());
    prototype_->setDescription(master_->description());
    prototype_->setDate(master_->date());
    // A rule copies every field it declares, so a plain copy of the master's is the copy.
    if (const std::shared_ptr<Periodicity> rule = master_->periodicity()) {
        rule_ = std::make_shared<Periodicity>(*rule);
    }
    lines_ = created_->splitArray();
    for (const auto& line : master_->splitArray()) {
        if (!line) {
            continue;
        }
        // A line's copy takes the category as a record: the key of one that the open profile
        // does not hold, and no key at all, both become "" as in SplitTransaction's copyObject.
        auto copied = std::make_shared<SplitTransaction>(*line);
        copied->setCategory(line->category());
        lines_.push_back(std::move(copied));
    }
    return true;
}

OccurrenceFactory::~OccurrenceFactory() = default;

std::shared_ptr<Transaction> OccurrenceFactory::occurrenceAtDate(fnd::Date date) {
    if (!master_ || !recurrent_) {
        return master_;
    }
    if (!prototype_ && !makePrototype()) {
        return nullptr;
    }
    // A plain copy of the prototype shares its rule and split lines: the occurrence gets its own.
    auto occurrence = std::make_shared<Transaction>(*prototype_);
    if (rule_) {
        // Stored with the occurrence once it is paid or edited: a rule of its own.
        auto own = std::make_shared<Periodicity>(*rule_);
        own->setPrimaryKey(BaseObject::generateNewPrimaryKey());
        occurrence->setPeriodicity(std::move(own));
    } else {
        occurrence->setPeriodicity(nullptr);
    }
    Transaction::SplitList lines;
    lines.reserve(lines_.size());
    for (const auto& line : lines_) {
        if (line) {
            lines.push_back(std::make_shared<SplitTransaction>(*line));
        }
    }
    occurrence->setSplitArray(std::move(lines));
    occurrence->setPlanPrimaryKey(master_->primaryKey());
    occurrence->setPlanDate(date);
    occurrence->setPrimaryKey(keyPrefix_ + OVDateTexts::GMTDateString(date));
    occurrence->setDate(date);
    return occurrence;
}

}  // namespace orv
