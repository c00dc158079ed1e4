-- A new profile database at schema version 81: every table and index that the migrations of an
-- older database end with, so a new and a migrated database are alike. No ledger rows: a new
-- profile is filled with its reference lists when it is first opened.
-- Column order belongs to the format: the stores read whole rows by position.

CREATE TABLE `service` (
    `versionNumber` INTEGER,
    `currencyUpdate` DOUBLE DEFAULT 0,
    `versionName` TEXT DEFAULT '',
    `syncCount` INTEGER DEFAULT 0,
    `showLocalNotifications` INTEGER DEFAULT 1,
    `notifiedSettings` INTEGER DEFAULT 0,
    `autoUpdateCurrency` INTEGER DEFAULT 0,
    `versionNumberNotRelativeiCloud` INTEGER DEFAULT 1
);

CREATE TABLE `sync` (
    `itemId` TEXT PRIMARY KEY NOT NULL,
    `tableName` TEXT DEFAULT '',
    `action` INTEGER DEFAULT 2,
    `systemDate` DOUBLE DEFAULT 0,
    `syncCount` INTEGER DEFAULT 0,
    `sourceID` TEXT DEFAULT 'APP'
);

CREATE TABLE `deviceSync` (
    `deviceId` TEXT PRIMARY KEY NOT NULL,
    `syncCount` INTEGER DEFAULT 0,
    `systemDate` DOUBLE DEFAULT 0
);

CREATE TABLE `balance` (
    `primaryKey` TEXT PRIMARY KEY NOT NULL,
    `sum` REAL NOT NULL DEFAULT 0,
    `description` TEXT,
    `isDeleted` INTEGER DEFAULT 0,
    `currencyKey` TEXT DEFAULT '',
    `indexNumber` INTEGER DEFAULT 0,
    `balanceType` INTEGER DEFAULT 0,
    `limitSum` REAL NOT NULL DEFAULT 0.0,
    `name` TEXT DEFAULT '',
    `imageName` TEXT DEFAULT '',
    `useReconcile` INTEGER NOT NULL DEFAULT 0,
    `ofxAccountId` TEXT DEFAULT '',
    `ofxLastUpdateDate` REAL DEFAULT 0,
    `ofxUpdateFromDate` REAL DEFAULT 0,
    `defaultCleared` INTEGER DEFAULT 0,
    `isHidden` INTEGER DEFAULT 0,
    `obAccountIdentifier` TEXT DEFAULT '',
    `obAccountName` TEXT DEFAULT '',
    `obAccountType` TEXT DEFAULT '',
    `obBankName` TEXT DEFAULT '',
    `obBankCode` TEXT DEFAULT '',
    `obSource` INTEGER DEFAULT 0,
    `obContainer` TEXT DEFAULT '',
    `obCreatedDate` REAL DEFAULT 0,
    `obDetailAccountName` TEXT DEFAULT '',
    `needEnterCode` INTEGER DEFAULT 0,
    `isFinished` INTEGER DEFAULT 0,
    `obCustomerHash` TEXT DEFAULT '',
    `loadedSum` REAL DEFAULT 0,
    `loadDate` REAL DEFAULT 0,
    `isCalculated` INTEGER DEFAULT 0,
    `pendingSum` REAL DEFAULT 0,
    `showRunningBalance` INTEGER DEFAULT 0,
    `loginId` TEXT DEFAULT '',
    `obAccountOwnerUserId` TEXT DEFAULT '',
    `obCursor` TEXT DEFAULT ''
);

CREATE TABLE `currency` (
    `key` TEXT PRIMARY KEY NOT NULL,
    `name` TEXT NOT NULL DEFAULT '',
    `symbol` TEXT NOT NULL DEFAULT '',
    `rate` REAL NOT NULL DEFAULT 1.0000,
    `isDefault` INTEGER NOT NULL DEFAULT 0,
    `isFavorite` INTEGER NOT NULL DEFAULT 0,
    `isGeneral` INTEGER NOT NULL DEFAULT 0,
    `decimalPlaces` INTEGER NOT NULL DEFAULT 2
);

CREATE TABLE `category` (
    `primaryKey` TEXT PRIMARY KEY NOT NULL,
    `name` TEXT NOT NULL,
    `imageName` TEXT,
    `flowType` INTEGER DEFAULT 0,
    `defaultCashFlowPrimaryKey` TEXT,
    `parentPrimaryKey` TEXT,
    `description` TEXT,
    `hidden` INTEGER DEFAULT 0,
    `currencyKey` TEXT DEFAULT '',
    `isDeleted` INTEGER DEFAULT 0,
    `checkForGeneralCategoryPK` TEXT DEFAULT '',
    `indexNumber` INTEGER DEFAULT 0,
    `rollover` INTEGER DEFAULT 0
);

CREATE TABLE `payee` (
    `primaryKey` TEXT PRIMARY KEY NOT NULL,
    `name` TEXT NOT NULL,
    `imageName` TEXT,
    `email` TEXT,
    `description` TEXT,
    `isDeleted` INTEGER DEFAULT 0
);

CREATE TABLE `classType` (
    `primaryKey` TEXT PRIMARY KEY NOT NULL,
    `name` TEXT NOT NULL,
    `imageName` TEXT,
    `isDefault` INTEGER NOT NULL DEFAULT 0,
    `isDeleted` INTEGER DEFAULT 0
);

CREATE TABLE `users` (
    `primaryKey` TEXT PRIMARY KEY NOT NULL,
    `name` TEXT DEFAULT '',
    `lastName` TEXT DEFAULT '',
    `isTransferedToOVS` INTEGER DEFAULT 0
);

CREATE TABLE `planItem` (
    `primaryKey` TEXT PRIMARY KEY NOT NULL,
    `parentPrimaryKey` TEXT NOT NULL DEFAULT '',
    `sum` REAL NOT NULL DEFAULT 0.0,
    `beginDate` DOUBLE DEFAULT 0,
    `endDate` DOUBLE DEFAULT 0,
    `periodicityPrimaryKey` TEXT DEFAULT '',
    `isIncome` INTEGER DEFAULT 1,
    `currencyKey` TEXT DEFAULT '',
    `classTypePrimaryKey` TEXT DEFAULT '',
    `payeePrimaryKey` TEXT DEFAULT ''
);

CREATE TABLE `periodicity` (
    `primaryKey` TEXT NOT NULL PRIMARY KEY,
    `periodicityType` INTEGER NOT NULL,
    `isCustom` INTEGER NOT NULL,
    `count` INTEGER NOT NULL,
    `endDate` DOUBLE DEFAULT 0
);

CREATE TABLE `transactions` (
    `primaryKey` TEXT PRIMARY KEY NOT NULL,
    `sum` REAL NOT NULL DEFAULT 0,
    `description` TEXT,
    `date` REAL NOT NULL DEFAULT 0,
    `transactionType` INTEGER DEFAULT 0,
    `cashFlowPrimaryKey` TEXT,
    `secondCashFlowPrimaryKey` TEXT,
    `assetsPrimaryKey` TEXT,
    `liabilitiesPrimaryKey` TEXT,
    `secondSum` REAL DEFAULT 0,
    `classTypePrimaryKey` TEXT DEFAULT '',
    `interest` REAL NOT NULL DEFAULT 0.0,
    `principal` REAL NOT NULL DEFAULT 0.0,
    `extraPayment` REAL NOT NULL DEFAULT 0.0,
    `payeePrimaryKey` TEXT DEFAULT '',
    `transactionClassType` INTEGER DEFAULT 0,
    `isBalanceChange` INTEGER DEFAULT 0,
    `periodicityPrimaryKey` TEXT DEFAULT '',
    `planPrimaryKey` TEXT DEFAULT '',
    `planDate` REAL NOT NULL DEFAULT 0,
    `isDeleted` INTEGER DEFAULT 0,
    `balanceAdjasmentPK` TEXT DEFAULT '',
    `isCleared` int NOT NULL DEFAULT 1,
    `checkNumber` TEXT NOT NULL DEFAULT '',
    `userId` TEXT DEFAULT '',
    `importId` TEXT DEFAULT '',
    `importType` INTEGER DEFAULT 0,
    `isPending` INTEGER DEFAULT 0,
    `obCashFlowPrimaryKey` TEXT,
    `obSecondCashFlowPrimaryKey` TEXT,
    `obSum` REAL NOT NULL DEFAULT 0,
    `obSecondSum` REAL DEFAULT 0,
    `isIncome` INTEGER DEFAULT 0,
    `isHidden` INTEGER DEFAULT 0,
    `obTransactionId` TEXT DEFAULT ''
);

CREATE TABLE `splitTransaction` (
    `primaryKey` TEXT PRIMARY KEY NOT NULL DEFAULT '',
    `transactionsPrimaryKey` TEXT DEFAULT '',
    `categoryPrimaryKey` TEXT DEFAULT '',
    `sum` REAL NOT NULL DEFAULT 0,
    `index` INT NOT NULL DEFAULT 0
);

CREATE TABLE `keyWords` (
    `categoryId` TEXT NOT NULL,
    `keyWord` TEXT NOT NULL PRIMARY KEY,
    `isTransfer` INTEGER DEFAULT 0
);

CREATE TABLE `goal` (
    `primaryKey` TEXT PRIMARY KEY,
    `name` TEXT NOT NULL,
    `imageName` TEXT NOT NULL,
    `type` INTEGER NOT NULL,
    `periodicityType` INTEGER NOT NULL,
    `isAllCategories` INTEGER NOT NULL DEFAULT (0),
    `sum` REAL NOT NULL,
    `currencyKey` TEXT NOT NULL,
    `creationDate` REAL NOT NULL,
    `isCompleted` INTEGER NOT NULL DEFAULT (0),
    `achievementSum` REAL NOT NULL DEFAULT (0),
    `achievementDate` REAL NOT NULL DEFAULT (0)
);

CREATE TABLE `goal_balance` (
    `goalPrimaryKey` TEXT NOT NULL,
    `balancePrimaryKey` TEXT NOT NULL,
    PRIMARY KEY (`goalPrimaryKey`, `balancePrimaryKey`)
);

CREATE TABLE `goal_category` (
    `goalPrimaryKey` TEXT NOT NULL,
    `categoryPrimaryKey` TEXT NOT NULL,
    PRIMARY KEY (`goalPrimaryKey`, `categoryPrimaryKey`)
);

CREATE TABLE `csv` (
    `primaryKey` TEXT PRIMARY KEY NOT NULL,
    `description` TEXT DEFAULT '',
    `payee` TEXT DEFAULT ''
);

CREATE TABLE `ofx` (
    `primaryKey` TEXT PRIMARY KEY NOT NULL,
    `FITID` TEXT DEFAULT '',
    `SIC` TEXT NOT NULL DEFAULT '',
    `TRTYPE` TEXT NOT NULL DEFAULT '',
    `PAYEEID` TEXT NOT NULL DEFAULT '',
    `PAYEE` TEXT NOT NULL DEFAULT '',
    `MEMO` TEXT NOT NULL DEFAULT '',
    `date` DOUBLE NOT NULL DEFAULT 0,
    `sum` REAL DEFAULT 0,
    `isCreditLine` INTEGER DEFAULT 0
);

CREATE TABLE `ofxBalance` (
    `primaryKey` TEXT PRIMARY KEY NOT NULL,
    `balancePrimaryKey` TEXT NOT NULL,
    `ofxBalance` DOUBLE DEFAULT 0,
    `ofxBalanceDate` DOUBLE DEFAULT 0,
    `ignoreDuplicate` INT DEFAULT 0,
    `ignoreDuplicateDate` DOUBLE DEFAULT 0
);

CREATE TABLE `importedTransactionLog` (
    `primaryKey` TEXT PRIMARY KEY NOT NULL,
    `transactionPrimaryKey` TEXT NOT NULL,
    `balancePrimaryKey` TEXT DEFAULT '',
    `importedDate` DOUBLE DEFAULT 0
);

CREATE TABLE `onlineCategories` (
    `primaryKey` TEXT PRIMARY KEY NOT NULL,
    `category` TEXT NOT NULL,
    `description` TEXT NOT NULL,
    `accountId` TEXT NOT NULL DEFAULT '',
    `transactionId` TEXT NOT NULL DEFAULT '',
    `isDeleted` INTEGER DEFAULT 0
);

CREATE TABLE `onlineCategoryMatch` (
    `categoryName` TEXT,
    `isIncome` INTEGER CHECK(isIncome BETWEEN 0 AND 1),
    `categoryPrimaryKey` TEXT NOT NULL,
    PRIMARY KEY(`categoryName`, `isIncome`)
);

-- The indexes an older database gains while it is migrated, and the ledger's lookup indexes that
-- the migration driver's index step keeps on every database.
CREATE INDEX `orvaneIndex_transactions_date_asc` ON `transactions` (`date` ASC);
CREATE INDEX `orvaneIndex_transactions_date_desc` ON `transactions` (`date` DESC);
CREATE INDEX `orvaneIndex_planItem_beginDate_asc` ON `planItem` (`beginDate` ASC);
CREATE INDEX `orvaneIndex_planItem_beginDate_desc` ON `planItem` (`beginDate` DESC);
CREATE INDEX `orvaneIndex_currency_key_asc` ON `currency` (`key` ASC);
CREATE INDEX `orvaneIndex_sync_systemDate_asc` ON `sync` (`systemDate` ASC);
CREATE INDEX `orvaneIndex_sync_systemDate_desc` ON `sync` (`systemDate` DESC);
CREATE INDEX `orvaneIndex_importedTransactionLog_systemDate_desc` ON `importedTransactionLog` (`importedDate` DESC);
CREATE INDEX `orvaneIndex_splitTransaction_transactionsPrimaryKey_asc` ON `splitTransaction` (`transactionsPrimaryKey` ASC);
CREATE INDEX `orvaneIndex_transactions_planDate_asc` ON `transactions` (`planDate` ASC);
CREATE INDEX `orvaneIndex_transactions_cashFlowPrimaryKey_date_asc` ON `transactions` (`cashFlowPrimaryKey` ASC, `date` ASC);
CREATE INDEX `orvaneIndex_transactions_secondCashFlowPrimaryKey_date_asc` ON `transactions` (`secondCashFlowPrimaryKey` ASC, `date` ASC);
CREATE INDEX `orvaneIndex_transactions_assetsPrimaryKey_date_asc` ON `transactions` (`assetsPrimaryKey` ASC, `date` ASC);
CREATE INDEX `orvaneIndex_transactions_liabilitiesPrimaryKey_date_asc` ON `transactions` (`liabilitiesPrimaryKey` ASC, `date` ASC);
CREATE INDEX `orvaneIndex_transactions_importId_asc` ON `transactions` (`importId` ASC);
CREATE INDEX `orvaneIndex_transactions_planPrimaryKey_asc` ON `transactions` (`planPrimaryKey` ASC);
CREATE INDEX `orvaneIndex_importedTransactionLog_transactionPrimaryKey_asc` ON `importedTransactionLog` (`transactionPrimaryKey` ASC);
CREATE INDEX `orvaneIndex_splitTransaction_categoryPrimaryKey_asc` ON `splitTransaction` (`categoryPrimaryKey` ASC);
CREATE INDEX `orvaneIndex_transactions_planned_date_asc` ON `transactions` (`date` ASC) WHERE (transactionClassType = 1 OR transactionClassType = 2);
CREATE INDEX `orvaneIndex_onlineCategories_accountId_transactionId_asc` ON `onlineCategories` (`accountId` ASC, `transactionId` ASC);

-- The data fix-up counter starts at 1, so the first maintenance run of a new profile passes every
-- fix-up once, as it does for a migrated one.
INSERT INTO `service` (`versionNumber`, `currencyUpdate`, `versionName`, `syncCount`,
    `showLocalNotifications`, `notifiedSettings`, `autoUpdateCurrency`, `versionNumberNotRelativeiCloud`)
VALUES (81, 0, '', 0, 1, 0, 1, 1);
