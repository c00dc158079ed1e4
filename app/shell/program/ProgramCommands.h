#pragma once

namespace orv {

// The program's own host commands (`ui::HostCommands`), for scripts and the tests that drive
// the running program: the profiles, transactions of the open profile (saved as the quick save
// saves them, journaled as a typed-in one), attachments, backups and device-to-device sync.
//
//   profiles               one "KEY<TAB>NAME<TAB>open|-<TAB>loading|-" line a profile
//   profile open KEY       makes the profile the last one and opens it
//   profile add NAME       a new profile as the profile editor saves one; it becomes the open
//                          one (answered with its key)
//   profile rename KEY NAME  the profile's name, as the profile editor saves it
//   profile delete KEY     deletes the profile as the profile editor does (not the open one)
//   currency default CODE  makes one of the open profile's currencies its default, as the
//                          settings' currency list does
//   account add NAME       a cash account of the open profile in its default currency, as the
//                          account editor saves one; it becomes the first cash account
//                          (answered with its key)
//   txn add AMOUNT [NOTE]  an expense of the open profile's first cash account, dated now
//   txn expense AMOUNT [NOTE]  the same in the first expense category that takes transactions,
//                          so the category goals count it
//   txn edit KEY AMOUNT    the transaction's amount (its one line's)
//   txn delete KEY         deletes the transaction as its register does
//   txn list               one "KEY<TAB>AMOUNT<TAB>NOTE" line a live transaction, oldest first
//   goal add savings|expenses AMOUNT [NAME]  a savings goal over the asset accounts or a
//                          monthly expense-reduction goal over every expense category, of
//                          target AMOUNT, as the goal editor saves a new one (answered with its
//                          key)
//   attach KEY FILE        attaches the picture FILE (PNG or JPEG) to the transaction
//   backup create          a backup of the open profile, answered with its file name
//   backup restore NAME    restores the backup of that file name over its profile (the sync
//                          channel told, as the backup list tells it)
//   icloud on | icloud off sets the app-wide iCloud switch as the sync settings do
//   icloud status          one JSON object: "switch", "available", "active", "states" (the six
//                          data states' numbers), "queued" and "heldBack" (per profile key: the
//                          items in its send queue, the received entries held back)
//   peer start             as the sync settings' device-to-device button: a silent backup,
//                          advertising and the browser of nearby devices
//   peer stop              as the sync settings going away: everything of it ends
//   peer peers             the browser's rows, "INDEX<TAB>NAME<TAB>STATE<TAB>CODE" each
//   peer invite INDEX      a tap on the browser's row INDEX (answered with the device's name)
//   peer accept | peer decline  the invitation alert's buttons
//   peer answer cancel|merge|replace  the first-sync question's buttons
//   peer status            one JSON object: "available" (the sync settings offer device-to-
//                          device sync), "profileSyncCount", "started" and, once started,
//                          "sendDataState", "receiveDataState", "exchangeBackup", "sendBackup",
//                          "exchangeCategory", "questionShown", "connected", "agreedCount",
//                          "outcome", "advertising", "browser", "code" (the confirmation code),
//                          "alert", "question" and, while one is shown, "invitation" ("name",
//                          "code")
//   clock set SECONDS      moves the headless host's virtual clock forward to that many seconds
//                          since 1970 (UTC), as `advance` moves it; never back
//
// Each answers "ok ..." or one "error: ..." line (no profile open, an unknown key or currency, an
// amount that is not a positive number, a missing or unreadable file, no iCloud sync manager,
// a clock moved back).
class ProgramCommands {
public:
    ProgramCommands() = delete;
    // Registers the commands once (later calls do nothing). Main thread, at start-up.
    static void registerAll();
};

}  // namespace orv
