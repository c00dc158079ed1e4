#pragma once

// What a test hears of LedgerChanges: every change of one profile from its creation on, with
// the thread it arrived on and its rows as the test reads them at that moment (so a listener's
// view of the store can be checked, not just the event).

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/domain/ledger/accounts/LedgerChanges.h"
#include "platform/foundation/DispatchQueue.h"

namespace orv::testing {

class LedgerChangesRecorder {
public:
    struct Heard {
        LedgerChange change;
        bool onMain = false;
        std::vector<std::string> rows;
    };
    // `stored` reads one row of the change's object by key ("" when there is none).
    using RowReader = std::function<std::string(LedgerChange::Object, const std::string&)>;

    LedgerChangesRecorder(std::string profileKey, RowReader stored)
        : profileKey_(std::move(profileKey)), stored_(std::move(stored)) {
        token_ = LedgerChanges::shared().addListener([this](const LedgerChange& change) {
            if (change.profileKey != profileKey_) {
                return;
            }
            Heard one{change, fnd::isMainThread(), {}};
            for (const std::string& key : change.keys) {
                one.rows.push_back(stored_(change.object, key));
            }
            heard.push_back(std::move(one));
        });
    }
    ~LedgerChangesRecorder() { LedgerChanges::shared().removeListener(token_); }
    LedgerChangesRecorder(const LedgerChangesRecorder&) = delete;
    LedgerChangesRecorder& operator=(const LedgerChangesRecorder&) = delete;

    std::vector<Heard> heard;

private:
    std::string profileKey_;
    RowReader stored_;
    LedgerChanges::Token token_ = 0;
};

}  // namespace orv::testing
