#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <utility>

namespace orv {

// The steps a user goes through before a bank can be connected: a signed-in cloud account with a
// verified address (1), acceptance of the bank-data provider (4) and an authorised connection (8).
// A plain bit set over its raw value: every raw value is a valid set, bits without a meaning
// included, and the empty set names no requirement.
class OnlineBankingRequirements {
public:
    static constexpr uint64_t kOrvaneAccount = 1;
    static constexpr uint64_t kTrustedProvider = 4;
    static constexpr uint64_t kBankAuth = 8;

    constexpr OnlineBankingRequirements() = default;
    constexpr explicit OnlineBankingRequirements(uint64_t rawValue) : rawValue_(rawValue) {}
    constexpr OnlineBankingRequirements(std::initializer_list<OnlineBankingRequirements> members) {
        for (const auto& member : members) {
            rawValue_ |= member.rawValue_;
        }
    }

    static constexpr OnlineBankingRequirements orvaneAccount() {
        return OnlineBankingRequirements(kOrvaneAccount);
    }
    static constexpr OnlineBankingRequirements trustedProvider() {
        return OnlineBankingRequirements(kTrustedProvider);
    }
    static constexpr OnlineBankingRequirements bankAuth() {
        return OnlineBankingRequirements(kBankAuth);
    }

    constexpr uint64_t rawValue() const { return rawValue_; }

    constexpr OnlineBankingRequirements unionWith(OnlineBankingRequirements other) const {
        return OnlineBankingRequirements(rawValue_ | other.rawValue_);
    }
    constexpr OnlineBankingRequirements intersection(OnlineBankingRequirements other) const {
        return OnlineBankingRequirements(rawValue_ & other.rawValue_);
    }
    constexpr OnlineBankingRequirements symmetricDifference(
        OnlineBankingRequirements other) const {
        return OnlineBankingRequirements(rawValue_ ^ other.rawValue_);
    }
    constexpr OnlineBankingRequirements subtracting(OnlineBankingRequirements other) const {
        return OnlineBankingRequirements(rawValue_ & ~other.rawValue_);
    }
    constexpr void formUnion(OnlineBankingRequirements other) { rawValue_ |= other.rawValue_; }
    constexpr void formIntersection(OnlineBankingRequirements other) {
        rawValue_ &= other.rawValue_;
    }
    constexpr void formSymmetricDifference(OnlineBankingRequirements other) {
        rawValue_ ^= other.rawValue_;
    }
    constexpr void subtract(OnlineBankingRequirements other) { rawValue_ &= ~other.rawValue_; }

    // Every bit of `member` is set.
    constexpr bool contains(OnlineBankingRequirements member) const {
        return (rawValue_ & member.rawValue_) == member.rawValue_;
    }
    constexpr bool isSubset(OnlineBankingRequirements other) const {
        return (rawValue_ & ~other.rawValue_) == 0;
    }
    constexpr bool isSuperset(OnlineBankingRequirements other) const {
        return other.isSubset(*this);
    }
    constexpr bool isDisjoint(OnlineBankingRequirements other) const {
        return (rawValue_ & other.rawValue_) == 0;
    }
    constexpr bool isEmpty() const { return rawValue_ == 0; }

    // Sets the member's bits; `inserted` is false only when all of them were set already.
    constexpr std::pair<bool, OnlineBankingRequirements> insert(OnlineBankingRequirements member) {
        if (contains(member)) {
            return {false, member};
        }
        rawValue_ |= member.rawValue_;
        return {true, member};
    }
    // Clears the member's bits and answers those that were set, or none when none was.
    constexpr std::optional<OnlineBankingRequirements> remove(OnlineBankingRequirements member) {
        const uint64_t present = rawValue_ & member.rawValue_;
        rawValue_ &= ~member.rawValue_;
        if (present == 0) {
            return std::nullopt;
        }
        return OnlineBankingRequirements(present);
    }
    // Sets the member's bits and answers those that were set already, or none.
    constexpr std::optional<OnlineBankingRequirements> update(OnlineBankingRequirements member) {
        const uint64_t present = rawValue_ & member.rawValue_;
        rawValue_ |= member.rawValue_;
        if (present == 0) {
            return std::nullopt;
        }
        return OnlineBankingRequirements(present);
    }

    friend constexpr bool operator==(OnlineBankingRequirements a, OnlineBankingRequirements b) {
        return a.rawValue_ == b.rawValue_;
    }

private:
    uint64_t rawValue_ = 0;
};

}  // namespace orv

template <>
struct std::hash<orv::OnlineBankingRequirements> {
    size_t operator()(orv::OnlineBankingRequirements value) const noexcept {
        return std::hash<uint64_t>()(value.rawValue());
    }
};
