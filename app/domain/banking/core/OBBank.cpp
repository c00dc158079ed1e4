/*
 * Builds banks from a code or a dictionary, writes them back out, and draws the small country
 * badge shown for them. A Salt Edge bank also gets a record from a factory registered for the
 * whole process; where such a record is attached, it can answer the OAuth and instruction
 * questions in place of the values kept in the bank. There are two written forms: a short one with
 * name, code and source, and a fuller dictionary that includes those answers. The factory and the
 * tint are shared by all banks under their own locks, while each bank guards its own drawn badges.
 */
#include "app/domain/banking/core/OBBank.h"

#include <mutex>

#include "app/domain/banking/core/OBBankRecord.h"
#include "platform/foundation/Font.h"
#include "platform/foundation/TextAttributes.h"
#include "platform/foundation/TextMeasurer.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/ImageContext.h"
#include "platform/graphics/Path.h"

namespace orv::banking {

namespace bank_detail {

struct RegisteredFactory {
    std::mutex mutex;
    OBBank::SaltedgeRecordFactory factory;
};

// Created on first use, which C++ makes safe across threads and independent of the order in which
// other statics start. Callers must hold its mutex while they touch the factory.
RegisteredFactory& registeredFactory() {
    static RegisteredFactory registered;
    return registered;
}

// The builders call this last, because the factory is handed the bank and can read only the fields
// set by then.
void attachSaltedgeRecord(OBBank& bank) {
    if (!bank.isSaltedgeBank()) {
        return;
    }
    OBBank::SaltedgeRecordFactory factory;
    {
        // The factory is copied under the lock and run after it is released, so a slow factory
        // holds up no other thread and one that registers another factory does not deadlock.
        std::lock_guard lock(registeredFactory().mutex);
        factory = registeredFactory().factory;
    }
    if (factory) {
        bank.setBankObject(factory(bank));
    }
}

// A missing key and a value that is not text both give nothing, while an empty string is kept as
// text.
std::optional<std::string> textOf(const fnd::Value& dictionary, std::string_view key) {
    const fnd::Value* found = dictionary.find(key);
    if (found == nullptr || !found->isString()) {
        return std::nullopt;
    }
    return *found->string();
}

// An absent text leaves its key out, so `textOf` reads it back as absent.
void putText(fnd::Value::Dictionary& into, const char* key,
             const std::optional<std::string>& text) {
    if (text) {
        into[key] = fnd::Value(*text);
    }
}

}  // namespace bank_detail

using namespace bank_detail;

// Applies to banks built from now on; those already built keep the record they have. An empty
// factory stops records from being attached.
void OBBank::setSaltedgeRecordFactory(SaltedgeRecordFactory factory) {
    std::lock_guard lock(registeredFactory().mutex);
    registeredFactory().factory = std::move(factory);
}

// Accepts an absent code or name, unlike `bankWithDictionary`, which returns null without both.
std::shared_ptr<OBBank> OBBank::bankWithBankCode(const std::optional<std::string>& bankCode,
                                                 const std::optional<std::string>& name,
                                                 OBBankSource source) {
    auto bank = std::make_shared<OBBank>();
    bank->name_ = name;
    bank->bankCode_ = bankCode;
    bank->source_ = source;
    attachSaltedgeRecord(*bank);
    return bank;
}

std::shared_ptr<OBBank> OBBank::bankWithDictionary(const fnd::Value& dictionary) {
    if (!dictionary.isDictionary()) {
        return nullptr;
    }
    auto name = textOf(dictionary, "name");
    auto code = textOf(dictionary, "bankCode");
    if (!name || !code) {
        return nullptr;
    }
    auto bank = std::make_shared<OBBank>();
    bank->name_ = std::move(name);
    bank->bankCode_ = std::move(code);
    bank->source_ = dictionary["source"].integerValue();
    bank->interactiveHTML_ = textOf(dictionary, "interactiveHTML");
    bank->countryCode_ = textOf(dictionary, "countryCode");
    // This flag and the instruction below are what the bank answers with while no record is
    // attached.
    bank->cachedIsOAuth_ = dictionary["isOAuth"].boolValue();
    bank->mode_ = textOf(dictionary, "mode");
    bank->cachedInstruction_ = textOf(dictionary, "instruction");
    attachSaltedgeRecord(*bank);
    return bank;
}

// Writes the answers of `isOAuth` and `instruction` rather than the kept fields, so what a record
// says now becomes the kept value of a bank read back from this form.
fnd::Value OBBank::bankDictionary() const {
    fnd::Value::Dictionary form;
    putText(form, "name", name_);
    putText(form, "bankCode", bankCode_);
    form["source"] = fnd::Value::integer(source_);
    putText(form, "interactiveHTML", interactiveHTML_);
    putText(form, "countryCode", countryCode_);
    form["isOAuth"] = fnd::Value(isOAuth());
    putText(form, "mode", mode_);
    putText(form, "instruction", instruction());
    return fnd::Value(std::move(form));
}

// An empty dictionary gives null, but any other is accepted: one without known keys makes a bank
// with no name or code and source 0.
std::shared_ptr<OBBank> OBBank::objectWithJSONObject(const fnd::Value& json) {
    if (!json.isDictionary() || json.count() == 0) {
        return nullptr;
    }
    const fnd::Value* source = json.find("source");
    return bankWithBankCode(textOf(json, "bankCode"), textOf(json, "name"),
                            source != nullptr && source->isNumber() ? source->integerValue() : 0);
}

// Leaves out the country code, mode, HTML, OAuth flag and instruction, so these do not survive a
// trip through this form by themselves.
fnd::Value OBBank::jsonObject() const {
    fnd::Value::Dictionary form;
    putText(form, "name", name_);
    putText(form, "bankCode", bankCode_);
    form["source"] = fnd::Value::integer(source_);
    return fnd::Value(std::move(form));
}

// The kept flag answers when there is no record of the expected class. A Salt Edge record counts
// only once it has a mode that is not empty; until then the kept flag still answers. A Plaid
// record is always asked, and any other source with a record gives false.
bool OBBank::isOAuth() const {
    const auto record = std::dynamic_pointer_cast<OBBankRecord>(bankObject_);
    if (!bankObject_ || !record) {
        return cachedIsOAuth_;
    }
    if (isSaltedgeBank()) {
        const auto recordMode = record->mode();
        return recordMode && !recordMode->empty() ? record->isOAuth() : cachedIsOAuth_;
    }
    if (source_ == OBBankHelper::kPlaid) {
        return record->isOAuth();
    }
    return false;
}

// Once a Salt Edge bank has a record, that record's answer is final: if it has no instruction, the
// kept one is not used.
std::optional<std::string> OBBank::instruction() const {
    const auto record = std::dynamic_pointer_cast<OBBankRecord>(bankObject_);
    if (!bankObject_ || !record) {
        return cachedInstruction_;
    }
    if (isSaltedgeBank()) {
        return record->instruction();
    }
    return std::nullopt;
}

namespace bank_detail {

struct RegisteredTint {
    std::mutex mutex;
    // The platform's default tint until the shell sets its theme's.
    cg::Color color = cg::Color(0, 122.0 / 255, 1, 1);
};

RegisteredTint& registeredTint() {
    static RegisteredTint registered;
    return registered;
}

}  // namespace bank_detail

// Touches no badge already drawn, so a bank whose tinted badge is cached goes on showing the
// earlier colour.
void OBBank::setTintColor(const cg::Color& color) {
    std::lock_guard lock(registeredTint().mutex);
    registeredTint().color = color;
}

cg::Color OBBank::tintColor() {
    std::lock_guard lock(registeredTint().mutex);
    return registeredTint().color;
}

std::shared_ptr<cg::Image> OBBank::countryCodeImageWithSize(fnd::Size size,
                                                           const std::string& text,
                                                           const cg::Color& color) {
    cg::ImageContextScope scope(size, false, 0);
    if (!scope) {
        return nullptr;
    }
    cg::Context& context = scope.context();
    context.setStrokeColor(color);
    context.stroke(cg::Path::roundedRect(fnd::Rect{0, 0, size.width, size.height}, 4));
    const fnd::Font font = fnd::Font::systemFontOfSize(15);
    fnd::TextAttributes attributes;
    attributes.font = font;
    attributes.foregroundColor = color.rgba();
    fnd::ParagraphStyle centred;
    centred.alignment = fnd::TextAlignment::Center;
    attributes.paragraphStyle = centred;
    // The paragraph style centres the text only across the width, so the height is measured to
    // centre it vertically: 18 points of text in a height of 24 start at 3.
    const double textHeight = fnd::TextMeasurer::shared()->sizeOfString(text, font).height;
    context.drawText(text,
                     fnd::Rect{0, (size.height - textHeight) / 2, size.width, textHeight},
                     attributes);
    return scope.image();
}

// The lock is held while drawing, so threads that ask together share one image. A failed drawing
// leaves the cache empty and the next call tries again. Without a country code the badge is an
// empty frame. The tint lock is taken inside this one, so code holding the tint lock must not ask
// for a badge.
std::shared_ptr<cg::Image> OBBank::image() const {
    std::lock_guard lock(imageMutex_);
    if (!cachedImage_) {
        cachedImage_ = countryCodeImageWithSize(fnd::Size{kBadgeWidth, kBadgeHeight},
                                                countryCode_.value_or(""), tintColor());
    }
    return cachedImage_;
}

// Has its own cache beside the tinted badge, under the same lock, and does not depend on the tint.
std::shared_ptr<cg::Image> OBBank::imageForWhiteInterface() const {
    std::lock_guard lock(imageMutex_);
    if (!cachedBlackImage_) {
        cachedBlackImage_ = countryCodeImageWithSize(fnd::Size{kBadgeWidth, kBadgeHeight},
                                                     countryCode_.value_or(""),
                                                     cg::Color::black());
    }
    return cachedBlackImage_;
}

// The name is ignored, so a renamed bank is still the same one. Two banks of one source that both
// lack a code are equal.
bool OBBank::isEqual(const fnd::Object& other) const {
    const auto* bank = dynamic_cast<const OBBank*>(&other);
    return bank != nullptr && bank->source_ == source_ && bank->bankCode_ == bankCode_;
}

std::string OBBank::description() const {
    return "Name: '" + name() + "', sourceName: '" + sourceName() + "', instruction: '" +
           instruction().value_or("(null)") + "'";
}

}  // namespace orv::banking
