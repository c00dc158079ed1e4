/*
 * Gives tests one fully filled set of account values and a check that an account holds a given
 * set. A test can store the values in an account and pass both to the check, which reads the
 * account back through valuesOfAccount. Both functions name the same fields, so a new stored field
 * has to be added to each.
 */
#pragma once

#include <gtest/gtest.h>

#include "app/core/model/OnlineBankAccount.h"

namespace orv::testing {

// The stored fields of an online account after a connection and a first import, every one set.
inline OBAccountValues fullValues() {
    OBAccountValues values;
    values.identifier = "acc-1";
    values.name = "Everyday";
    values.type = "checking";
    values.bankName = "Harbour Bank";
    values.bankCode = "harbour_xf";
    values.source = 1;
    // This date differs from loadDate below, as name differs from accountName, so a mix-up of the
    // two shows in the comparison.
    values.createdDate = fnd::Date(1700000000);
    values.accountName = "Everyday plus";
    values.needEnterCode = true;
    values.isFinished = true;
    values.customerHash = "hash-9";
    values.loadedSum = 1234.56;
    values.loadDate = fnd::Date(1710000000);
    values.isCalculated = true;
    values.pendingSum = -12.5;
    values.showRunningBalance = true;
    values.loginId = "login-3";
    values.accountOwnerUserId = "user-7";
    return values;
}

// The checks do not stop at the first mismatch, so one run reports every differing field.
inline void expectStoredFieldsEqual(const orv::OBAccount& a, const OBAccountValues& values) {
    const OBAccountValues read = valuesOfAccount(a);
    EXPECT_EQ(read.identifier, values.identifier);
    EXPECT_EQ(read.name, values.name);
    EXPECT_EQ(read.type, values.type);
    EXPECT_EQ(read.bankName, values.bankName);
    EXPECT_EQ(read.bankCode, values.bankCode);
    EXPECT_EQ(read.source, values.source);
    EXPECT_EQ(read.createdDate, values.createdDate);
    EXPECT_EQ(read.accountName, values.accountName);
    EXPECT_EQ(read.needEnterCode, values.needEnterCode);
    EXPECT_EQ(read.isFinished, values.isFinished);
    EXPECT_EQ(read.customerHash, values.customerHash);
    // Sums are compared exactly, without a tolerance.
    EXPECT_EQ(read.loadedSum, values.loadedSum);
    EXPECT_EQ(read.loadDate, values.loadDate);
    EXPECT_EQ(read.isCalculated, values.isCalculated);
    EXPECT_EQ(read.pendingSum, values.pendingSum);
    EXPECT_EQ(read.showRunningBalance, values.showRunningBalance);
    EXPECT_EQ(read.loginId, values.loginId);
    EXPECT_EQ(read.accountOwnerUserId, values.accountOwnerUserId);
}

}  // namespace orv::testing
