#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "app/core/model/OnlineBankAccount.h"
#include "app/domain/banking/core/OBBankHelper.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Geometry.h"
#include "platform/foundation/Value.h"
#include "platform/graphics/Color.h"

namespace cg {
class Image;
}

namespace orv::banking {

// A bank as a provider's bank list names it. Two banks are equal when they share the source and
// the exact bank code. (The ledger's `orv::OBBank` is the interface the ledger reads; this is
// online banking's bank behind it.)
class OBBank final : public fnd::Object, public orv::OBBank {
public:
    // Makes the minimal Salt Edge record of a bank (name, code, country code and mode copied);
    // the Salt Edge library registers it. Without one a bank has no record.
    using SaltedgeRecordFactory = std::function<fnd::ObjectPtr(const OBBank& bank)>;
    static void setSaltedgeRecordFactory(SaltedgeRecordFactory factory);

    static std::shared_ptr<OBBank> bankWithBankCode(const std::optional<std::string>& bankCode,
                                                    const std::optional<std::string>& name,
                                                    OBBankSource source);
    // From the dictionary form; none for a value that is not a dictionary or lacks a text name
    // or bank code.
    static std::shared_ptr<OBBank> bankWithDictionary(const fnd::Value& dictionary);
    fnd::Value bankDictionary() const;

    // The JSON form: "name", "bankCode", "source"; an empty dictionary gives no bank.
    static std::shared_ptr<OBBank> objectWithJSONObject(const fnd::Value& json);
    fnd::Value jsonObject() const;

    std::string className() const override { return "OBBank"; }

    // orv::OBBank
    std::string name() const override { return name_.value_or(""); }
    std::string bankCode() const override { return bankCode_.value_or(""); }
    int32_t source() const override { return static_cast<int32_t>(source_); }
    std::string sourceName() const override { return OBBankHelper::sourceName(source_); }

    const std::optional<std::string>& optionalName() const { return name_; }
    void setName(std::optional<std::string> name) { name_ = std::move(name); }
    const std::optional<std::string>& optionalBankCode() const { return bankCode_; }
    void setBankCode(std::optional<std::string> code) { bankCode_ = std::move(code); }
    OBBankSource bankSource() const { return source_; }
    void setSource(OBBankSource source) { source_ = source; }
    std::string sourceString() const { return OBBankHelper::sourceString(source_); }
    const std::optional<std::string>& countryCode() const { return countryCode_; }
    void setCountryCode(std::optional<std::string> code) { countryCode_ = std::move(code); }
    const fnd::ObjectPtr& bankObject() const { return bankObject_; }
    void setBankObject(fnd::ObjectPtr record) { bankObject_ = std::move(record); }
    bool isActive() const { return isActive_; }
    void setIsActive(bool active) { isActive_ = active; }
    const std::optional<std::string>& mode() const { return mode_; }
    void setMode(std::optional<std::string> mode) { mode_ = std::move(mode); }
    const std::optional<std::string>& interactiveHTML() const { return interactiveHTML_; }
    void setInteractiveHTML(std::optional<std::string> html) { interactiveHTML_ = std::move(html); }
    bool cachedIsOAuth() const { return cachedIsOAuth_; }
    void setCachedIsOAuth(bool oauth) { cachedIsOAuth_ = oauth; }
    const std::optional<std::string>& cachedInstruction() const { return cachedInstruction_; }
    void setCachedInstruction(std::optional<std::string> text) {
        cachedInstruction_ = std::move(text);
    }

    bool isSaltedgeBank() const {
        return source_ == OBBankHelper::kSaltedge || source_ == OBBankHelper::kSaltedgePartners;
    }
    // The record's answer where the source has one, else the flag kept from the dictionary form.
    bool isOAuth() const;
    std::optional<std::string> instruction() const;

    // The logo for dark and for light interfaces: the country-code badge (there are no
    // country assets), 45 × 30 points, in the tint colour and in black. Each is made once, under
    // the bank's lock, by whichever thread asks first; every caller gets that picture.
    std::shared_ptr<cg::Image> image() const;
    std::shared_ptr<cg::Image> imageForWhiteInterface() const;
    // The outline of the whole size with corner radius 4 stroked in `color`, and the text
    // centred in the system font of size 15, in a band of its height whose top lies at
    // (height − text height) / 2. At the main screen's scale, not opaque.
    static std::shared_ptr<cg::Image> countryCodeImageWithSize(fnd::Size size,
                                                              const std::string& text,
                                                              const cg::Color& color);
    // The interface's tint colour that `image` draws in (the shell sets its theme's).
    static void setTintColor(const cg::Color& color);
    static cg::Color tintColor();
    static constexpr double kBadgeWidth = 45;
    static constexpr double kBadgeHeight = 30;

    bool isEqual(const fnd::Object& other) const override;
    std::string description() const override;

private:
    std::optional<std::string> name_;
    std::optional<std::string> bankCode_;
    std::optional<std::string> countryCode_;
    OBBankSource source_ = OBBankHelper::kNone;
    fnd::ObjectPtr bankObject_;
    bool isActive_ = false;
    std::optional<std::string> mode_;
    std::optional<std::string> interactiveHTML_;
    bool cachedIsOAuth_ = false;
    std::optional<std::string> cachedInstruction_;
    mutable std::mutex imageMutex_;
    mutable std::shared_ptr<cg::Image> cachedImage_;
    mutable std::shared_ptr<cg::Image> cachedBlackImage_;
};

}  // namespace orv::banking
