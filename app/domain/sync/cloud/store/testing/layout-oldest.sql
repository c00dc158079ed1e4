-- A sync store of the earliest layout: a service table without lastSyncDate, a profile table
-- without the server's dates, the journal mark or the last sent date, a user table before the
-- mailing flags and the last sent date, an object table before the last author, and no device
-- table.
CREATE TABLE "service" ("id" INTEGER NOT NULL, "userID" TEXT, PRIMARY KEY (id));
INSERT INTO "service" VALUES (0, 'user-old');
CREATE TABLE "profile" ("userId" TEXT, "profileId" TEXT NOT NULL, "syncAction" INTEGER,
  "profile" TEXT, "backupUID" TEXT, "backupKeyId" TEXT, "backupDownloadURL" TEXT,
  "localRestoreDate" INTEGER, "localModificationDate" INTEGER, "sharedRoot" TEXT,
  "version" INTEGER, PRIMARY KEY (profileId));
INSERT INTO "profile" ("profileId", "syncAction", "profile", "backupUID", "localRestoreDate",
  "localModificationDate", "sharedRoot", "version")
  VALUES ('gone-profile', 2, '{}', 'backup-1', 0, 1500000000000, '{}', 1);
CREATE TABLE "user" ("userId" TEXT NOT NULL, "cognitoUserId" TEXT, "name" TEXT, "email" TEXT,
  "emailVerified" INTEGER, "phoneNumber" TEXT, "phoneNumberVerified" INTEGER,
  "authenticationType" TEXT, "mfaEnabled" INTEGER, "localModificationDate" INTEGER,
  "loggedIn" INTEGER, "loggedInDate" DOUBLE, PRIMARY KEY (userId));
INSERT INTO "user" VALUES ('user-old', '1f0c7a52-9d0e-4a47-8a2b-52a1c64b1d10', 'Dana Old',
  'dana@example.com', 1, '+15550100', 1, 'user_input', 0, 1500000000123, 1, 1500000000.5);
INSERT INTO "user" VALUES ('user-friend', NULL, 'Friend', 'friend@example.com', 0,
  '+10000000000', 0, 'google_account', 0, 1400000000000, 0, 0);
CREATE TABLE "sharedInfo" ("profileId" TEXT NOT NULL, "userId" TEXT NOT NULL,
  "isOwner" INTEGER, PRIMARY KEY (profileId, userId));
INSERT INTO "sharedInfo" VALUES ('gone-profile', 'user-friend', 1);
CREATE TABLE "object" ("userId" TEXT, "objectUID" TEXT NOT NULL, "profileId" TEXT,
  "objectId" TEXT, "serverModificationDate" INTEGER, "localRestoreDate" INTEGER,
  "dataType" TEXT, "syncAction" INTEGER, "version" INTEGER, "dataUID" TEXT, "dataKeyId" TEXT,
  "dataDownloadURL" TEXT, "localModificationDate" INTEGER, "object" TEXT,
  PRIMARY KEY (objectUID));
INSERT INTO "object" ("objectUID", "profileId", "objectId", "serverModificationDate",
  "dataType", "syncAction", "version", "dataUID", "localModificationDate", "object")
  VALUES ('gone-profile.payee.P1', 'gone-profile', 'P1', 1500000000999, 'payee', 1, 1,
  'EMPTY', 1500000000000, '{}');
CREATE TABLE "objectDependency" ("objectUID" TEXT NOT NULL, "dependencyUID" TEXT NOT NULL,
  PRIMARY KEY (objectUID, dependencyUID));
INSERT INTO "objectDependency" VALUES ('gone-profile.payee.P1', 'gone-profile.balance.B1');
