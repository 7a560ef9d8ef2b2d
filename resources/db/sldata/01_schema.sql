-- Game database: heroes, skills, items, builds, strategy articles, maps, bosses, drops.
PRAGMA page_size = 4096;

CREATE TABLE heroinfo (
    uid TEXT NOT NULL PRIMARY KEY,
    name TEXT,
    title TEXT,
    country TEXT,
    nation TEXT,
    introduction TEXT,
    skillList TEXT,
    power INTEGER,
    addPower REAL,
    alacrity INTEGER,
    addAlacrity REAL,
    intelligence INTEGER,
    addIntelligence REAL,
    attack TEXT,
    attackRange INTEGER,
    attackSpeed INTEGER,
    armor REAL,
    lifeValue INTEGER,
    speed INTEGER,
    mana TEXT,
    spec TEXT,
    difficult INTEGER
);

CREATE TABLE goods (
    gid TEXT NOT NULL PRIMARY KEY,
    name TEXT,
    icon TEXT,
    price TEXT,
    descrition TEXT,
    stype TEXT,
    instruction TEXT
);

CREATE TABLE racehelp (
    uid TEXT NOT NULL PRIMARY KEY,
    ylPrimary TEXT,
    ylAdvanced TEXT,
    ylInstruction TEXT,
    gdPrimary TEXT,
    gdAdvanced TEXT,
    gdInstruction TEXT,
    sgPrimary TEXT,
    sgAdvanced TEXT,
    sgInstruction TEXT
);

CREATE TABLE heroRaiders (
    id TEXT NOT NULL PRIMARY KEY,
    hid TEXT,
    title TEXT,
    des TEXT,
    link TEXT
);
CREATE INDEX heroRaiders_hid ON heroRaiders(hid);

CREATE TABLE itemSell (
    id INTEGER PRIMARY KEY,
    name TEXT,
    onSell TEXT
);

CREATE TABLE itemCompose (
    gid TEXT NOT NULL PRIMARY KEY,
    itemA TEXT,
    itemB TEXT,
    itemC TEXT,
    itemD TEXT,
    specDesriction TEXT
);

CREATE TABLE NormalSkill (
    Id TEXT NOT NULL PRIMARY KEY,
    Name TEXT,
    Descrition TEXT,
    LearnDesc TEXT,
    CoolDown TEXT,
    EffectScope TEXT,
    SkillDistance TEXT,
    ManaSpend TEXT,
    CastTime TEXT,
    EffectTime TEXT,
    TypeA TEXT, ValueA TEXT,
    TypeB TEXT, ValueB TEXT,
    TypeC TEXT, ValueC TEXT,
    TypeD TEXT, ValueD TEXT,
    TypeE TEXT, ValueE TEXT,
    TypeF TEXT, ValueF TEXT,
    TypeG TEXT, ValueG TEXT,
    Icon TEXT
);

CREATE TABLE FunSkill (
    Id TEXT NOT NULL PRIMARY KEY,
    Name TEXT,
    Descrition TEXT,
    LearnDesc TEXT,
    CoolDown TEXT,
    EffectScope TEXT,
    SkillDistance TEXT,
    ManaSpend TEXT,
    CastTime TEXT,
    EffectTime TEXT,
    TypeA TEXT, ValueA TEXT,
    TypeB TEXT, ValueB TEXT,
    TypeC TEXT, ValueC TEXT,
    TypeD TEXT, ValueD TEXT,
    TypeE TEXT, ValueE TEXT,
    TypeF TEXT, ValueF TEXT,
    TypeG TEXT, ValueG TEXT,
    Icon TEXT
);

CREATE TABLE GuanQiaSkill (
    Id TEXT NOT NULL PRIMARY KEY,
    Name TEXT,
    Descrition TEXT,
    LearnDesc TEXT,
    CoolDown TEXT,
    EffectScope TEXT,
    SkillDistance TEXT,
    ManaSpend TEXT,
    CastTime TEXT,
    EffectTime TEXT,
    TypeA TEXT, ValueA TEXT,
    TypeB TEXT, ValueB TEXT,
    TypeC TEXT, ValueC TEXT,
    TypeD TEXT, ValueD TEXT,
    TypeE TEXT, ValueE TEXT,
    TypeF TEXT, ValueF TEXT,
    TypeG TEXT, ValueG TEXT,
    Icon TEXT
);

CREATE TABLE boss_skill (
    Id TEXT NOT NULL PRIMARY KEY,
    Name TEXT,
    Descrition TEXT,
    LearnDesc TEXT,
    CoolDown TEXT,
    TypeA TEXT, ValueA TEXT,
    TypeB TEXT, ValueB TEXT,
    TypeC TEXT, ValueC TEXT
);

CREATE TABLE bossSkill (
    id TEXT NOT NULL PRIMARY KEY,
    name TEXT,
    des TEXT
);

CREATE TABLE bossInfo (
    bid TEXT NOT NULL PRIMARY KEY,
    name TEXT,
    hp INTEGER,
    mp INTEGER,
    dps REAL,
    armor INTEGER,
    minArmor INTEGER,
    icon TEXT
);

CREATE TABLE gameMap (
    mid TEXT NOT NULL PRIMARY KEY,
    name TEXT,
    type TEXT,
    maxPeople INTEGER,
    minPeople INTEGER,
    money INTEGER,
    time INTEGER,
    win TEXT,
    boss TEXT,
    icon TEXT,
    instruction TEXT,
    help TEXT
);

CREATE TABLE gameMapHero (
    id INTEGER PRIMARY KEY,
    mid TEXT,
    hid TEXT
);
CREATE INDEX gameMapHero_mid ON gameMapHero(mid);

CREATE TABLE dropItem (
    id TEXT NOT NULL PRIMARY KEY,
    mapId TEXT,
    difficult TEXT,
    des TEXT,
    type TEXT,
    number INTEGER,
    itemId TEXT,
    itemDes TEXT,
    itemInstruction TEXT,
    carryTime TEXT,
    subType TEXT,
    icon TEXT
);
CREATE INDEX dropItem_mapId ON dropItem(mapId);
