-- A user's profile ids are its own: each names one profile of the server, the user's own
-- (owned 1) or one it joined (owned 0). An owned profile keeps the owner's id on the server
-- where no other profile has it; a member names a joined profile by the id it chose on
-- accepting. Names of profiles a user left or was taken off stay, so that its later pushes
-- under them still meet the profile it no longer may use.
CREATE TABLE sync_profile_names (
    user_id TEXT NOT NULL,
    local_id TEXT NOT NULL,
    profile_id TEXT NOT NULL,
    owned BIGINT NOT NULL,
    PRIMARY KEY (user_id, local_id)
);
CREATE UNIQUE INDEX sync_profile_names_by_profile ON sync_profile_names (profile_id, user_id);
CREATE UNIQUE INDEX sync_profile_names_owner ON sync_profile_names (profile_id) WHERE owned = 1;
INSERT INTO sync_profile_names (user_id, local_id, profile_id, owned)
    SELECT owner_id, profile_id, profile_id, 1 FROM sync_profiles;
INSERT INTO sync_profile_names (user_id, local_id, profile_id, owned)
    SELECT made_by, profile_id, profile_id, 1 FROM sync_keys
    WHERE profile_id NOT IN (SELECT profile_id FROM sync_profiles);
INSERT INTO sync_profile_names (user_id, local_id, profile_id, owned)
    SELECT user_id, profile_id, profile_id, 0 FROM sync_members;
