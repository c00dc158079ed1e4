#pragma once

namespace orv {

// The start-up of the rows and views the screens share over the ledger's
// records: registers the item rows ("ItemCell", "DateCell") by name with
// their layouts, makes the activity manager the ledger's wait view and the
// model's date ranges the periods of the kit's range bar and period list.
// Called by the application entry (and by the tests of the screens) once;
// calling again changes nothing.
class ScreensCommon {
public:
    ScreensCommon() = delete;
    static void registerServices();
};

}  // namespace orv
