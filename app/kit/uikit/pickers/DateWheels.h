#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/foundation/Date.h"
#include "platform/foundation/TimeZone.h"

namespace orv {

// The arithmetic of the date picker's wheels. Every wheel but the year and
// AM/PM wheels turns endlessly: it has many more rows than values, and its
// values repeat from row to row.
namespace DateWheels {

// What a wheel shows; the values the picker keeps in its list of wheels.
enum Kind : int64_t {
    KindNone = 0,  // a pattern piece that names no wheel; never kept
    KindYear = 1,
    KindMonth = 2,
    KindDay = 3,
    KindDate = 4,  // one row per day, in the date-and-time format
    KindHour = 5,
    KindMinute = 6,
    KindAmPm = 7,
};

// The values of a wheel: location, location + 1, ..., location + length - 1.
struct Range {
    int64_t location = 0;
    int64_t length = 0;
};

// Rows of the endless wheels.
inline constexpr int64_t kEndlessRows = 32767;
// The Gregorian calendar's years.
inline constexpr Range kYearRange{1, 144683};

// 2 for the AM/PM wheel, else the larger of 32,767 and the range's length.
int64_t rowCount(int64_t kind, Range range);
// location + (row modulo length).
int64_t valueOfRow(Range range, int64_t row);
// The row near the middle of a wheel of `rows` rows that carries `value`:
// (rows div 2) + (value - location) - ((rows div 2) modulo length).
int64_t canonicalRow(Range range, int64_t rows, int64_t value);

// The pattern letters y M d w h m a E H that occur in `pattern`, ordered by
// their first position, each after a blank (" M d y" for "MMMM d, y"). The
// pattern "aK:mm" is read as "ah:mm".
std::string orderedLetters(const std::string& pattern);
// Splits at blanks, dropping empty pieces.
std::vector<std::string> splitAtBlanks(const std::string& text);
// The wheel a pattern piece names: in the date format y, M, d (first match
// wins); in the date-and-time format d (the whole date), a, h or H, m.
int64_t kindOfPiece(const std::string& piece, bool dateFormat);

// Days from 1970-01-01 to `date` on the wall clock of `zone` (the zone's
// offset at that date), truncated toward zero.
int64_t dayNumber(fnd::Date date, const fnd::TimeZone& zone);
// The start of day `row` counted from 1970-01-01 in the zone's standard
// time (its offset without the daylight-saving part).
fnd::Date dateOfDayRow(int64_t row, const fnd::TimeZone& zone);
// The zone's offset from GMT at `date` without any daylight-saving part.
int64_t standardSecondsFromGMT(const fnd::TimeZone& zone, fnd::Date date);

}  // namespace DateWheels
}  // namespace orv
