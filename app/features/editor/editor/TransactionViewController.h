#pragma once

#include "app/features/editor/editor/TransactionViewController_v2.h"

namespace orv {

// The editor as callers and the interface resources name it ("TransactionViewController").
class TransactionViewController : public TransactionViewController_v2 {
public:
    static constexpr const char* kClassName = "TransactionViewController";
    static constexpr const char* kEditSegue = "TransactionViewControllerEdit";

    using TransactionViewController_v2::TransactionViewController_v2;
};

}  // namespace orv
