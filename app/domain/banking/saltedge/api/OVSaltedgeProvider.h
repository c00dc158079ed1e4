#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/domain/banking/core/OBBankRecord.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

namespace orv {

// One Salt Edge bank (Salt Edge calls it a provider), from the bank-list file, a
// "Providers/Show" reply or a stored bank. The bank's record (`OBBank::bankObject`).
class OVSaltedgeProvider : public fnd::Object, public OBBankRecord {
public:
    // The error domain of a bank-list entry that does not decode.
    static constexpr const char* kDecodingErrorDomain = "Orvane.OVSaltedgeProviderDecoding";
    static constexpr int64_t kDecodingErrorDataCorrupted = 1;
    static constexpr int64_t kDecodingErrorKeyNotFound = 2;
    static constexpr int64_t kDecodingErrorTypeMismatch = 3;

    // An empty record: texts and lists empty, the flags false, the refresh timeout 0.
    OVSaltedgeProvider() = default;

    // From a reply's provider object; none when "automatic_fetch",
    // "customer_notified_on_sign_in" or "interactive" holds no boolean or "refresh_timeout" no
    // integer. A text key holding another type leaves its field empty.
    static std::shared_ptr<OVSaltedgeProvider> initWithJson(const fnd::Value::Dictionary& json);

    // Decodes a bank-list entry: {"Items": [provider...]}, other keys ignored. Strict: a missing
    // "Items", a text key holding anything but a text or null, or a missing or mistyped flag or
    // refresh timeout fails the whole entry with an error of kDecodingErrorDomain naming the
    // item and key.
    static fnd::Result<std::vector<std::shared_ptr<OVSaltedgeProvider>>> decodeItems(
        std::string_view json);

    std::string className() const override { return "OVSaltedgeProvider"; }

    const std::optional<std::string>& id() const { return id_; }
    void setId(std::optional<std::string> value) { id_ = std::move(value); }
    const std::optional<std::string>& code() const { return code_; }
    void setCode(std::optional<std::string> value) { code_ = std::move(value); }
    const std::optional<std::string>& name() const { return name_; }
    void setName(std::optional<std::string> value) { name_ = std::move(value); }
    std::optional<std::string> mode() const override { return mode_; }
    void setMode(std::optional<std::string> value) { mode_ = std::move(value); }
    const std::optional<std::string>& status() const { return status_; }
    void setStatus(std::optional<std::string> value) { status_ = std::move(value); }
    bool automaticFetch() const { return automaticFetch_; }
    void setAutomaticFetch(bool value) { automaticFetch_ = value; }
    bool customerNotifiedOnSignIn() const { return customerNotifiedOnSignIn_; }
    void setCustomerNotifiedOnSignIn(bool value) { customerNotifiedOnSignIn_ = value; }
    bool interactive() const { return interactive_; }
    void setInteractive(bool value) { interactive_ = value; }
    std::optional<std::string> instruction() const override { return instruction_; }
    void setInstruction(std::optional<std::string> value) { instruction_ = std::move(value); }
    const std::optional<std::string>& homeURL() const { return homeURL_; }
    void setHomeURL(std::optional<std::string> value) { homeURL_ = std::move(value); }
    const std::optional<std::string>& loginURL() const { return loginURL_; }
    void setLoginURL(std::optional<std::string> value) { loginURL_ = std::move(value); }
    const std::optional<std::string>& countryCode() const { return countryCode_; }
    void setCountryCode(std::optional<std::string> value) { countryCode_ = std::move(value); }
    int64_t refreshTimeout() const { return refreshTimeout_; }
    void setRefreshTimeout(int64_t value) { refreshTimeout_ = value; }
    // Never read from JSON.
    const std::optional<std::vector<std::string>>& holderInfo() const { return holderInfo_; }
    void setHolderInfo(std::optional<std::vector<std::string>> value) { holderInfo_ = std::move(value); }
    // Kept as texts; nothing reads them as dates.
    const std::optional<std::string>& createdAt() const { return createdAt_; }
    void setCreatedAt(std::optional<std::string> value) { createdAt_ = std::move(value); }
    const std::optional<std::string>& updatedAt() const { return updatedAt_; }
    void setUpdatedAt(std::optional<std::string> value) { updatedAt_ = std::move(value); }

    // Not a file-mode bank and active.
    bool isSupportDailyRefresh() const;

    // OBBankRecord (with `mode` and `instruction`): the three OAuth client codes, else mode
    // "oauth".
    bool isOAuth() const override;

private:
    std::optional<std::string> id_;
    std::optional<std::string> code_;
    std::optional<std::string> name_;
    std::optional<std::string> mode_;
    std::optional<std::string> status_;
    bool automaticFetch_ = false;
    bool customerNotifiedOnSignIn_ = false;
    bool interactive_ = false;
    std::optional<std::string> instruction_;
    std::optional<std::string> homeURL_;
    std::optional<std::string> loginURL_;
    std::optional<std::string> countryCode_;
    int64_t refreshTimeout_ = 0;
    std::optional<std::vector<std::string>> holderInfo_;
    std::optional<std::string> createdAt_;
    std::optional<std::string> updatedAt_;
};

}  // namespace orv
