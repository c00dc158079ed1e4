-- A sync store of a later layout: the service row with its sync date, a profile table with
-- the server's date but not yet the journal mark, the last received or the last sent date, a
-- user table before the mailing flags, and the device table.
CREATE TABLE "service" ("id" INTEGER NOT NULL, "lastSyncDate" DOUBLE, "userID" TEXT,
  PRIMARY KEY (id));
INSERT INTO "service" VALUES (0, 1700000000.25, 'user-kept');
CREATE TABLE "profile" ("userId" TEXT, "profileId" TEXT NOT NULL, "syncAction" INTEGER,
  "profile" TEXT, "backupUID" TEXT, "backupKeyId" TEXT, "backupDownloadURL" TEXT,
  "localRestoreDate" INTEGER, "localModificationDate" INTEGER,
  "serverModificationDate" INTEGER, "sharedRoot" TEXT, "version" INTEGER,
  PRIMARY KEY (profileId));
INSERT INTO "profile" ("profileId", "syncAction", "backupUID", "localRestoreDate",
  "localModificationDate", "serverModificationDate", "sharedRoot", "version")
  VALUES ('kept-profile', 2, 'backup-7', 0, 1700000000000, 1700000000500,
  '{"UserId":"user-kept"}', 1);
CREATE TABLE "user" ("userId" TEXT NOT NULL, "cognitoUserId" TEXT, "name" TEXT, "email" TEXT,
  "emailVerified" INTEGER, "phoneNumber" TEXT, "phoneNumberVerified" INTEGER,
  "authenticationType" TEXT, "mfaEnabled" INTEGER, "localModificationDate" INTEGER,
  "loggedIn" INTEGER, "loggedInDate" DOUBLE, "lastSendLocalModificationDate" DOUBLE DEFAULT 0,
  PRIMARY KEY (userId));
INSERT INTO "user" ("userId", "name", "email", "loggedIn", "loggedInDate",
  "lastSendLocalModificationDate") VALUES ('user-kept', 'Kim', 'kim@example.com', 1,
  1700000000.0, 1699999999000);
CREATE TABLE "sharedInfo" ("profileId" TEXT NOT NULL, "userId" TEXT NOT NULL,
  "isOwner" INTEGER, PRIMARY KEY (profileId, userId));
CREATE TABLE "object" ("userId" TEXT, "objectUID" TEXT NOT NULL, "profileId" TEXT,
  "objectId" TEXT, "serverModificationDate" INTEGER, "localRestoreDate" INTEGER,
  "dataType" TEXT, "syncAction" INTEGER, "version" INTEGER, "dataUID" TEXT, "dataKeyId" TEXT,
  "dataDownloadURL" TEXT, "localModificationDate" INTEGER, "object" TEXT,
  "lastModifiedUserId" TEXT, "lastModifiedUserName" TEXT, PRIMARY KEY (objectUID));
CREATE TABLE "objectDependency" ("objectUID" TEXT NOT NULL, "dependencyUID" TEXT NOT NULL,
  PRIMARY KEY (objectUID, dependencyUID));
CREATE TABLE "device" ("identifier" TEXT NOT NULL UNIQUE, "name" TEXT, "type" TEXT,
  PRIMARY KEY (identifier));
INSERT INTO "device" VALUES ('D-1', 'Tablet', 'iPad');
