#pragma once

#include <QFont>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "BaseViewController.h"
#include "Models.h"
#include "TableView.h"

class Button;
class ImageView;
class Label;
class ScrollView;
class TextView;

// One game map: picture, player count, duration and money, a strip of its heroes and one
// of its bosses, its victory condition, description and tips. A hero opens the hero
// detail, a boss a pop-up with its introduction and skills, the drops button the map's
// drops. Groups without entries collapse.
class mapDetailViewController : public BaseViewController, public TableViewDataSource, public TableViewDelegate
{
    Q_OBJECT
public:
    static constexpr int kSlotSize = 48;
    static constexpr int kSlotStep = 49;
    static constexpr int kMinSlots = 5;
    // How far the groups below move up when one is empty.
    static constexpr int kHeroUpWithoutBosses = 53;
    static constexpr int kBottomUp = 57;
    static constexpr int kTextWrap = 200;
    static constexpr int kSkillTextWrap = 260;
    static constexpr int kShortScreenPopupLift = 20;

    explicit mapDetailViewController(QObject *parent = nullptr);

    Q_INVOKABLE void setTheMap(const mapRule &map) { theMap = map; }

    void viewDidLoad() override;

    // Strip buttons: a hero opens its detail; a boss shows the pop-up.
    Q_INVOKABLE void heroDetail(QObject *sender);
    Q_INVOKABLE void bossBtn(QObject *sender);
    Q_INVOKABLE void bossViewHidden();
    // The drops button.
    Q_INVOKABLE void leftBtnAction();

    // The bosses of a map's boss text: one per "/"-separated entry of the form
    // id "[" skill ids "]" introduction whose id names a boss. Entries without "[", or
    // without a "]" after it, are left out. The introduction has its line codes made
    // line breaks.
    static QList<heroRule> parseBosses(const QString &bossText);
    // A boss introduction as the pop-up shows it: item tokens replaced by item names.
    static QString bossIntroduction(const QString &introduction);
    // A boss skill's description as the pop-up shows it: colour and line codes handled.
    static QString cleanSkillDescription(const QString &description);
    // The skill rows' subtitle font.
    static QFont skillFont();

    int numberOfRows(TableView *tableView, int section) override;
    TableViewCell *cellForRow(TableView *tableView, const IndexPath &indexPath) override;
    int heightForRow(TableView *tableView, const IndexPath &indexPath) override;

    // Strip slots, in order: buttons for entries, pictures for empty places.
    QList<QWidget *> heroSlots() const;
    QList<QWidget *> bossSlots() const;

    mapRule theMap;
    QStringList heroArray;
    QList<heroRule> bossArray;
    QList<skillRule> bossSkillArray;

    QPointer<ImageView> mapImageView;
    QPointer<Label> nameLabel;
    QPointer<Label> peopleLabel;
    QPointer<Label> timeLabel;
    QPointer<Label> moneyLabel;
    QPointer<ScrollView> heroScrollView;
    QPointer<ScrollView> bossScrollView;
    QPointer<QWidget> heroBg;
    QPointer<QWidget> bossBg;
    QPointer<QWidget> bottomView;
    QPointer<Label> winLabel;
    QPointer<Label> specialLabel;
    QPointer<Label> instrLabel;
    QPointer<Label> mapglLabel;
    QPointer<ScrollView> theScrollView;
    QPointer<ImageView> bgImageView;
    QPointer<QWidget> bossView;
    QPointer<ImageView> bossImage;
    QPointer<Label> bossNameLabel;
    QPointer<TextView> bossDesLabel;
    QPointer<TableView> bossSkillTableView;

private:
    void buildHeroStrip();
    void buildBossStrip();
    void collapseEmptyGroups();
    void layoutTexts();
};
