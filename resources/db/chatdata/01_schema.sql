-- The community database of this device: the address book and conversation state of the
-- signed-in accounts, the likes given here, the region tree and the click log.

CREATE TABLE addressTable (
    userID           TEXT,
    userName         TEXT,
    registerTime     TEXT,
    nickName         TEXT,
    avatar           TEXT,
    province         TEXT,
    city             TEXT,
    age              TEXT,
    email            TEXT,
    phone            TEXT,
    sex              TEXT,
    markName         TEXT,
    personalizedSign TEXT,
    status           INTEGER DEFAULT 0,
    groupFlag        TEXT,
    loginID          TEXT,
    word             TEXT,
    unReadNum        INTEGER DEFAULT 0,
    remark           TEXT
);
CREATE INDEX addressTable_login ON addressTable (loginID, userID);

CREATE TABLE supportTable (
    typeID TEXT,
    type   INTEGER,
    count  INTEGER
);

-- pid is "0" for a province, else the id of the province the city belongs to.
CREATE TABLE location_table (
    pid  TEXT,
    id   TEXT,
    name TEXT
);

-- The click log: what was logged and when (seconds since 1970 as text; "1"/"0" for FIRST).
CREATE TABLE statisticTable (
    butId TEXT,
    time  TEXT
);
