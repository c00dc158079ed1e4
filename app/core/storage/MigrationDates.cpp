#include "app/core/storage/MigrationDates.h"

namespace orv::migration {

std::string queryConvertDateToDouble(const std::string& column, bool allowNull) {
    const std::string& c = column;
    // The 25-character text: the 12-hour form loses its marker (characters 21 and 22).
    const std::string normal = "(case length(" + c + ") when 25 then substr(" + c +
                               ",1, 25) when 28 then substr(" + c + ",1, 20)||substr(" + c +
                               ",24, 5) end)";
    const std::string offset =
        "(substr(" + normal + ", 22,2)*3600 + substr(" + normal + ", 24,2)*60)";
    // The clock time as written, moved by twelve hours where the marker says so.
    const std::string clock =
        "(strftime('%s', substr(" + c + ", 1,19)) + (case when length(" + c +
        ") = 28 then (case when upper(substr(" + c + ", 21,2)) = 'PM' AND substr(" + c +
        ", 12,2) <> '12' then 43200 when upper(substr(" + c + ", 21,2)) = 'AM' AND substr(" +
        c + ", 12,2) = '12' then -43200 else 0 end) else 0 end))";
    const std::string seconds = "(case substr(" + normal + ", 21,1) when '+' then (" + clock +
                                " - " + offset + ") when '-' then (" + clock + "+" + offset +
                                ") end)";
    if (!allowNull) {
        return seconds;
    }
    return "(case when (" + c + "='' OR " + c + " IS NULL) then 0 else " + seconds + " end)";
}

}  // namespace orv::migration
