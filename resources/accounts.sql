-- The profile list at schema version 23, as its migrations leave it: one service row and no
-- profile (the profile store adds the default profile at the first start).
-- Column order belongs to the format: the service row and the profile rows are read by position.

CREATE TABLE `account` (
    `primaryKey` TEXT PRIMARY KEY NOT NULL,
    `name` TEXT NOT NULL,
    `isLast` INTEGER NOT NULL DEFAULT 0,
    `email` TEXT DEFAULT '',
    `dateLastSendiCloud` DOUBLE NOT NULL DEFAULT 0,
    `dateLastChangeAccount` DOUBLE NOT NULL DEFAULT 0,
    `allDataSendToiCloud` DOUBLE NOT NULL DEFAULT 1,
    `allFilesDownload` INTEGER DEFAULT 0,
    `dateDownloadFile` DOUBLE NOT NULL DEFAULT 0,
    `typeDownloadDatabase` INTEGER DEFAULT 2,
    `enableResetPassword` INTEGER DEFAULT 1,
    `isSimplePassword` INTEGER DEFAULT 1,
    `useTouchID` INTEGER DEFAULT 0,
    `sourceID` TEXT NOT NULL DEFAULT ''
);

CREATE TABLE `service` (
    `versionNumber` INTEGER DEFAULT 0,
    `showIPadInfo` INTEGER DEFAULT 1,
    `autoUpdateCurrency` INTEGER DEFAULT 1,
    `useiCloud` INTEGER DEFAULT 0,
    `showMacMessage` INTEGER DEFAULT 0
);

CREATE TABLE `SyncRequest` (
    `userIdOwner` TEXT NOT NULL,
    `userIdReceiver` TEXT NOT NULL,
    `profileName` TEXT NOT NULL,
    `profileOwnerPK` TEXT NOT NULL,
    `profileReceiverPK` TEXT PRIMARY KEY NOT NULL,
    `encryptedProfileName` BLOB,
    `lastModifiedDate` DOUBLE NOT NULL DEFAULT 0,
    `code` TEXT NOT NULL DEFAULT ''
);

CREATE TABLE `SyncAnswer` (
    `profileReceiverPK` TEXT PRIMARY KEY NOT NULL,
    `isAccepted` INTEGER DEFAULT 0
);

CREATE TABLE `FamilySyncUser` (
    `primaryKey` TEXT PRIMARY KEY NOT NULL,
    `isChanged` INTEGER DEFAULT 0,
    `publicKey` BLOB,
    `encryptedName` BLOB,
    `encryptedSubDate` BLOB,
    `isTransferedToOVS` INTEGER DEFAULT 0
);

-- Cloud sync stays off until the user switches it on.
INSERT INTO `service` (`versionNumber`, `showIPadInfo`, `autoUpdateCurrency`, `useiCloud`, `showMacMessage`)
VALUES (23, 1, 1, 0, 0);
