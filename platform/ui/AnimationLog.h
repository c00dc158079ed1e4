#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ui {

// Options of block animations, with the platform's bit values (combine with |).
using AnimationOptions = uint64_t;
namespace AnimationOption {
inline constexpr AnimationOptions LayoutSubviews = 1 << 0;
inline constexpr AnimationOptions AllowUserInteraction = 1 << 1;
inline constexpr AnimationOptions BeginFromCurrentState = 1 << 2;
inline constexpr AnimationOptions Repeat = 1 << 3;
inline constexpr AnimationOptions Autoreverse = 1 << 4;
inline constexpr AnimationOptions OverrideInheritedDuration = 1 << 5;
inline constexpr AnimationOptions OverrideInheritedCurve = 1 << 6;
inline constexpr AnimationOptions AllowAnimatedContent = 1 << 7;
inline constexpr AnimationOptions ShowHideTransitionViews = 1 << 8;
inline constexpr AnimationOptions OverrideInheritedOptions = 1 << 9;
inline constexpr AnimationOptions CurveEaseInOut = 0ULL << 16;
inline constexpr AnimationOptions CurveEaseIn = 1ULL << 16;
inline constexpr AnimationOptions CurveEaseOut = 2ULL << 16;
inline constexpr AnimationOptions CurveLinear = 3ULL << 16;
inline constexpr AnimationOptions TransitionNone = 0ULL << 20;
inline constexpr AnimationOptions TransitionFlipFromLeft = 1ULL << 20;
inline constexpr AnimationOptions TransitionFlipFromRight = 2ULL << 20;
inline constexpr AnimationOptions TransitionCurlUp = 3ULL << 20;
inline constexpr AnimationOptions TransitionCurlDown = 4ULL << 20;
inline constexpr AnimationOptions TransitionCrossDissolve = 5ULL << 20;
inline constexpr AnimationOptions TransitionFlipFromTop = 6ULL << 20;
inline constexpr AnimationOptions TransitionFlipFromBottom = 7ULL << 20;
}  // namespace AnimationOption

// Timing curves with the platform's values. Curve numbers outside these (the
// keyboard's curve 7) travel as they are in the options' curve bits.
enum class AnimationCurve : int64_t { EaseInOut = 0, EaseIn = 1, EaseOut = 2, Linear = 3 };

// The curve number held in bits 16-19 of the options.
inline int64_t curveOfOptions(AnimationOptions options) {
    return static_cast<int64_t>((options >> 16) & 0xF);
}

// One animation as it was asked for.
struct AnimationRecord {
    // What started it: "animate" for block animations; other kinds name
    // themselves: "spring", "keyframes", "transition" (of a view's content),
    // "commit" (changes between beginAnimations and commitAnimations) and
    // "alongside" (animations run with a controller transition).
    std::string kind = "animate";
    // The name given to beginAnimations, for "commit" records.
    std::string name;
    double duration = 0;
    double delay = 0;
    AnimationOptions options = 0;
    // The curve number (curveOfOptions of the options for block animations).
    int64_t curve = 0;
    // Spring parameters, for kinds that have them.
    double dampingRatio = 0;
    double initialVelocity = 0;
    // False when animations were switched off, so the changes applied at once.
    bool animated = true;

    friend bool operator==(const AnimationRecord&, const AnimationRecord&) = default;
};

// Every animation started since the log was last cleared, in order, so that
// tests can check what would have moved on screen and how.
class AnimationLog {
public:
    static AnimationLog& shared();

    void add(AnimationRecord record) { entries_.push_back(std::move(record)); }
    const std::vector<AnimationRecord>& entries() const { return entries_; }
    bool empty() const { return entries_.empty(); }
    size_t size() const { return entries_.size(); }
    // The most recent record; the log must not be empty.
    const AnimationRecord& last() const { return entries_.back(); }
    void clear() { entries_.clear(); }

private:
    std::vector<AnimationRecord> entries_;
};

}  // namespace ui
