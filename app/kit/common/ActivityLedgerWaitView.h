#pragma once

#include <string>

#include "app/domain/ledger/hooks/LedgerWaitView.h"

namespace orv {

// The ledger's wait view shown through the process's activity manager (main thread).
class ActivityLedgerWaitView : public LedgerWaitView {
public:
    void showWithSubText(const std::string& subText) override;
    void setSubText(const std::string& subText) override;
    void hide() override;

    // Makes it the ledger's wait view (start-up).
    static void registerWithLedger();
};

}  // namespace orv
