#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

// The records that travel between the local databases, the content server's replies,
// the chat socket's decoder and the screens. Plain data: a filler starts from a blank
// record and sets what it knows; everything else keeps its blank value.

// ---- Game database (sldata.db) ----------------------------------------------------------

// One hero (heroinfo). A boss in the game-map guide travels as a heroRule with only
// name and icon.
struct heroRule
{
    QString herouid;       // uid; also the portrait picture name
    QString name;
    QString title;
    QString country;       // contains 魏, 蜀, 吴 or 中立
    QString nation;
    QString introduction;  // game-text markup
    QString skillList;     // skill ids separated by ","
    int power = 0;
    float addPower = 0;
    int alacrity = 0;
    float addAlacrity = 0;
    int intelligence = 0;
    float addIntelligence = 0;
    QString attact;        // column attack
    int attactRange = 0;   // column attackRange
    int attactSpeed = 0;   // column attackSpeed
    float armor = 0;
    int lifeValue = 0;
    int speed = 0;
    int difficult = 0;     // 1..10; filled only by the catalogue update
    QString mana;
    QString icon;          // bosses and the catalogue update
    QString spec;          // 力量, 敏捷 or 智力; filled only by the catalogue update
};

// One boss (bossInfo); only the catalogue update creates it.
struct bossRule
{
    QString bossId;  // bid
    QString name;
    int hp = 0;
    int mp = 0;
    float dps = 0;
    int armor = 0;
    int minArmor = 0;
    QString icon;
};

// One skill (NormalSkill, FunSkill, GuanQiaSkill, boss_skill).
struct skillRule
{
    QString skillid;       // Id
    QString sName;         // Name
    QString sDescription;  // Descrition (rendered by the readers)
    QString icon;          // first four characters of Icon after "UI/Skill/"
    QString learnDes;      // LearnDesc (rendered by the readers)
    QString cooldown;      // CoolDown
    QString effectScope;   // EffectScope
    QString skillDistance; // SkillDistance
    QString manaSpend;     // ManaSpend
    QString castTime;      // CastTime
    QString effectTime;    // EffectTime
    QString typeA;
    QString valueA;
    QString typeB;
    QString valueB;
    QString typeC;
    QString valueC;
    QString typeD;
    QString valueD;
    QString typeE;
    QString valueE;
    QString typeF;
    QString valueF;
    QString typeG;
    QString valueG;
    QString iconLink;      // catalogue update only
};

// Recommended builds of one hero (racehelp): yl 三国无双, gd 官渡之战, sg 三国之战.
struct equipmentRule
{
    QString heroID;  // uid
    QString ylInstruction;
    QString ylPrimary;
    QString ylAdvanced;
    QString gdAdvanced;
    QString gdInstruction;
    QString gdPrimary;
    QString sgAdvanced;
    QString sgInstruction;
    QString sgPrimary;
};

// One strategy article (heroRaiders).
struct heroRaiderRule
{
    QString rid;          // id
    QString heroID;       // hid
    QString title;
    QString description;  // des: HTML, empty for a link-only article
    QString link;
};

// One item (goods).
struct goodRule
{
    QString goodID;       // gid
    QString name;
    QString icon;
    QString iconLink;     // catalogue update only
    QString description;  // descrition
    QString type;         // stype
    QString instruction;
    QString price;
};

// One game map (gameMap).
struct mapRule
{
    QString mapID;  // mid
    QString name;
    QString type;   // 章节关卡, 特殊关卡, 挑战BOSS, 竞技场 or 战场
    int maxPeople = 0;
    int minPeople = 0;
    int money = 0;
    int time = 0;
    QString win;
    QString boss;   // entries separated by "/"
    QString icon;
    QString instruction;
    QString help;
    QString iconlink;  // catalogue update only
};

// One drop of a map (dropItem).
struct mapDropRule
{
    QString did;        // id
    QString mapID;      // mapId
    QString difficult;  // 普通, 困难, 传奇, 无
    QString des;
    QString type;
    int number = 0;
    QString itemid;     // itemId
    QString itemDes;
    QString itemInstr;  // itemInstruction
    QString carryTime;
    QString subType;
    QString icon;
    QString iconLink;   // catalogue update only
};

// ---- Community (chatdata.db, chat store, socket) ---------------------------------------

struct friendRule
{
    QString fId;
    QString fName;         // remark, else nickName, else fId
    QString registerTime;
    QString nickName;
    QString avatar;        // a hero id used as picture name
    QString province;
    QString city;
    QString age;
    QString email;
    QString phone;
    QString word;
    QString latitude;      // several separated by "|"
    QString longitude;
    QString icon;
    QString markName;      // pinyin sort key of the display name
    QString perSign;       // personalizedSign
    QString sex;           // 女 or 男
    QString remark;
    QString groupFlag;     // upper-case first character of markName
    int status = 0;        // 0 friend, 1 pending request
};

struct chatRecordRule
{
    QString cid;
    QString fromUserId;
    QString toUserId;
    int contentType = 0;  // 0 text, 1 picture, 2 voice
    QString content;
    QString time;         // "yyyy-MM-dd HH:mm:ss"
    int status = 0;
};

struct unReadRule
{
    QString friendID;
    QString fName;
    QString fAvatar;
    int unReadNum = 0;
    int contentType = 0;
    QString content;
    QString time;
    bool flag = false;
};

struct areaRule
{
    QString pid;  // "0" for a province
    QString aid;  // id
    QString name;
};

// ---- Content server replies -------------------------------------------------------------

struct activityRule
{
    QString actId;
    QString content;
    QString title;
    QString imageUrl;
    QString link;
    QImage actImage;
    int voteNum = 0;
    bool readedflag = false;
    int supported = 0;  // 1 liked on this device, -1 not
};

struct newsRule
{
    QString newsid;
    QString date;
    QString title;
    QString type;
    QString link;
    QString time;
    bool readedflag = false;
};

struct netBarRule
{
    QString netId;
    QString name;
    QString province;
    QString city;
    QString town;
    QString address;
    int distance = 0;
    int star = 0;
    QString level;
    QString activities;
    QString telephone;
    QStringList imageURLArray;
    double longitude = 0;
    double latitude = 0;
    int pc = 0;
    int box = 0;
    int vote = 0;
    int supported = 0;  // 1 liked on this device, -1 not
};

struct clickRule
{
    QString butId;
    QString time;  // seconds since 1970 as decimal text
};
