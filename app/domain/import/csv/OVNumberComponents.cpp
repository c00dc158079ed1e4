/*
 * Keeps an amount as its runs of digits and separators and joins them into text again. A parser
 * adds the runs in reading order and trims separators off the end; after that the runs can be
 * looked up by position or equality to judge what a separator means. Once the decimal separator is
 * known, the same runs yield the text that is converted to a number, without being changed.
 */
#include "app/domain/import/csv/OVNumberComponents.h"

#include <cstdio>
#include <functional>

namespace orv {

namespace {

std::string pointerText(const void* pointer) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%p", pointer);
    return buffer;
}

}  // namespace

size_t OVNumberComponent::characterCount() const {
    size_t count = 0;
    for (unsigned char c : value_) {
        // Continuation bytes of UTF-8 look like 10xxxxxx; counting the others counts characters. A
        // no-break space (C2 A0) counts as 1, not 2.
        if ((c & 0xC0) != 0x80) {
            ++count;
        }
    }
    return count;
}

size_t OVNumberComponent::hash() const {
    return static_cast<size_t>(type_) ^ std::hash<std::string>()(value_);
}

std::string OVNumberComponent::description() const {
    if (type_ == kSeparator) {
        return "<OVNumberComponent: " + pointerText(this) + " Separator: '" + value_ + "'>";
    }
    if (type_ == kDecimalDigits) {
        return "<OVNumberComponent: " + pointerText(this) + " Digits: '" + value_ +
               "' Count: " + std::to_string(characterCount()) + ">";
    }
    return {};
}

// The reference points into the vector and holds only until the next run is added or this one is
// trimmed.
const OVNumberComponent& OVNumberComponents::addDecimalDigits(std::string value) {
    componentStore_.push_back(OVNumberComponent::decimalDigitsComponentWithValue(std::move(value)));
    return componentStore_.back();
}

const OVNumberComponent& OVNumberComponents::addSeparator(std::string value) {
    componentStore_.push_back(OVNumberComponent::separatorComponentWithValue(std::move(value)));
    return componentStore_.back();
}

std::vector<OVNumberComponent> OVNumberComponents::separators() const {
    std::vector<OVNumberComponent> result;
    for (const auto& component : componentStore_) {
        if (component.isSeparator()) {
            result.push_back(component);
        }
    }
    return result;
}

// Finds the first equal run: in "1,234,567" both commas give index 1.
size_t OVNumberComponents::indexOfComponent(const OVNumberComponent& component) const {
    for (size_t i = 0; i < componentStore_.size(); ++i) {
        if (componentStore_[i] == component) {
            return i;
        }
    }
    return kNotFound;
}

void OVNumberComponents::trimSeparatorAtEnd() {
    while (!componentStore_.empty() && componentStore_.back().isSeparator()) {
        componentStore_.pop_back();
    }
}

std::string OVNumberComponents::stringValue() const {
    std::string text;
    for (const auto& component : componentStore_) {
        text += component.value();
    }
    return text;
}

std::string OVNumberComponents::stringValueWithDecimalSeparator(
    const std::optional<std::string>& decimalSeparator) const {
    // Pointers into componentStore_, which stays unchanged while they are in use.
    std::vector<const OVNumberComponent*> kept;
    for (const auto& component : componentStore_) {
        if (!component.isSeparator() ||
            (decimalSeparator && component.value() == *decimalSeparator)) {
            kept.push_back(&component);
        }
    }
    for (size_t i = 0; i < kept.size(); ++i) {
        if (kept[i]->isSeparator()) {
            // With "." as decimal separator, "1,234.50" keeps 1, 234, "." and 50; one run follows
            // the point, so the result is "1234.50". In "1.234.567" three runs follow the first
            // point and the text is cut to "1.".
            if (kept.size() - (i + 1) > 1) {
                kept.resize(i + 1);
            }
            break;
        }
    }
    std::string text = negative_ ? "-" : "";
    for (const auto* component : kept) {
        text += component->value();
    }
    return text;
}

std::string OVNumberComponents::description() const {
    std::string text = "<OVNumberComponents: " + pointerText(this) +
                       (negative_ ? " negative" : "") + " (";
    for (size_t i = 0; i < componentStore_.size(); ++i) {
        text += (i ? ", " : "") + componentStore_[i].description();
    }
    return text + ")>";
}

}  // namespace orv
