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

std::shared_ptr<Transaction> OccurrenceFactory::copyOfMaster() const {
    // copyObject is the creation defaults of the master's class, then the master's fields;
    // the defaults made once stand for the first part when they are of that class.
    if (created_ && created_->classInfo() == master_->classInfo()) {
        auto copy = std::make_shared<Transaction>(*created_);
        copy->copyPropertyFromObject(*master_);
        return copy;
    }
    return std::dynamic_pointer_cast<Transaction>(master_->copyObject());
}

OccurrenceFactory::~OccurrenceFactory() = default;

std::shared_ptr<Transaction> OccurrenceFactory::occurrenceAtDate(fnd::Date date) {
    if (!master_ || !recurrent_) {
        return master_;
    }
    if (!prototype_) {
        prototype_ = copyOfMaster();
        if (!prototype_) {
            return nullptr;
        }
    }
    // A plain copy of the prototype shares its rule and split lines: the occurrence gets its own.
    auto occurrence = std::make_shared<Transaction>(*prototype_);
    if (const std::shared_ptr<Periodicity> rule = prototype_->periodicity()) {
        // Stored with the occurrence once it is paid or edited: a rule of its own.
        auto own = std::make_shared<Periodicity>(*rule);
        own->setPrimaryKey(BaseObject::generateNewPrimaryKey());
        occurrence->setPeriodicity(std::move(own));
    }
    Transaction::SplitList lines;
    lines.reserve(prototype_->splitArray().size());
    for (const auto& line : prototype_->splitArray()) {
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
