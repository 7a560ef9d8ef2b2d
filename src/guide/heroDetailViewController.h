#pragma once

#include <QImage>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "BaseViewController.h"
#include "Models.h"
#include "TableView.h"
#include "TextView.h"

class Button;
class EquipmentButton;
class ImageView;
class Label;
class ScrollView;
class SwipeGestureRecognizer;

// The profile of one hero, "英雄资料": a fixed header (portrait, faction badge, name and
// base stats) over a pager of 320-point pages chosen by tabs or swipes: skills in three
// game-mode sections, the hero's story, the recommended builds of three game modes, and,
// when the hero has any, the list of strategy articles.
//
// Opened with setTheHero() (hero list, search) or setHeroId() alone (game-map detail).
class heroDetailViewController : public BaseViewController, public TableViewDataSource, public TableViewDelegate
{
    Q_OBJECT
public:
    static constexpr int kPageWidth = 320;
    static constexpr int kShortScreenTrim = 88;
    static constexpr int kItemSize = 46;
    static constexpr int kItemStep = 47;

    // One game mode's build, as read from the database on the loading thread.
    struct BuildBlock
    {
        QString header;
        QString advice;  // cleaned
        QStringList primaryIds;
        QStringList advancedIds;
        QList<QImage> primaryPictures;   // null where the item's picture cannot be loaded
        QList<QImage> advancedPictures;
    };
    struct HeroBuilds
    {
        bool found = false;
        QList<BuildBlock> blocks;
    };

    explicit heroDetailViewController(QObject *parent = nullptr);
    ~heroDetailViewController() override;

    Q_INVOKABLE void setTheHero(const heroRule &hero) { theHero = hero; m_hasHero = true; }
    Q_INVOKABLE void setHeroId(const QString &uid) { heroId = uid; }

    void viewDidLoad() override;

    // Shows the page of the sender's tag (a tab button, or the one a swipe chose).
    Q_INVOKABLE void heroDetailBtnAction(QObject *sender);
    void handleSwipeFrom(SwipeGestureRecognizer *recognizer);
    // Opens the item of a build.
    void equipmentDetail(EquipmentButton *sender);

    // The advice text of a build with its item tokens ("<id>") replaced by item names.
    static QString cleanAdvice(const QString &advice);
    // The item ids of a "|"-separated build field, blanks removed; empty ids included.
    static QStringList buildItemIds(const QString &field);
    // The faction badge picture for a country text, or "" for none.
    static QString badgeFor(const QString &country);
    // Reads a hero's builds and their pictures (safe on any thread).
    static HeroBuilds readBuilds(const QString &heroUid);

    // Pages, once built.
    ScrollView *skillsPage() const { return skillsScrollView; }
    TextView *storyPage() const { return m_storyView; }
    ScrollView *equipmentPage() const { return equipmentScrollView; }
    TableView *raiderTable() const { return heroRadierTableView; }
    bool isSkillsPageBuilt() const { return m_skillsBuilt; }
    bool isEquipmentPageBuilt() const { return m_equipmentBuilt; }
    Button *tabButton(int index) const;

    // Table of articles.
    int numberOfRows(TableView *tableView, int section) override;
    TableViewCell *cellForRow(TableView *tableView, const IndexPath &indexPath) override;
    int heightForRow(TableView *tableView, const IndexPath &indexPath) override;
    void didSelectRow(TableView *tableView, const IndexPath &indexPath) override;

    heroRule theHero;
    QString heroId;
    QList<heroRaiderRule> heroRaiderArray;
    // The articles' titles as listed, cleaned of markup once when the articles are read.
    QStringList raiderTitles;
    int currentbtntag = 0;

    QPointer<ImageView> heroImageView;
    QPointer<ImageView> countryImageView;
    QPointer<Label> nameLabel;
    QPointer<Label> powerLabel;
    QPointer<Label> addPowerLabel;
    QPointer<Label> alacrityLabel;
    QPointer<Label> addAlacrityLabel;
    QPointer<Label> intelligenceLabel;
    QPointer<Label> addIntelligenceLabel;
    QPointer<Label> lifeValueLabel;
    QPointer<Label> attackLabel;
    QPointer<Label> armorLabel;
    QPointer<Label> attackRangeLabel;
    QPointer<Label> attackSpeedLabel;
    QPointer<Button> skillBtn;
    QPointer<Button> storyBtn;
    QPointer<Button> equipBtn;
    QPointer<Button> helpBtn;
    QPointer<ImageView> buttonBgImageV;
    QPointer<ImageView> HightlightImage;
    QPointer<ScrollView> bottomScrollView;
    QPointer<ScrollView> skillsScrollView;
    QPointer<ScrollView> equipmentScrollView;
    QPointer<TableView> heroRadierTableView;

private:
    void setHeaderLabels();
    void buildPages();
    void buildSkillsPage();
    void buildStoryPage();
    void buildEquipmentPage(const HeroBuilds &builds);
    int pageHeight() const;
    Button *sectionHeader(QWidget *page, int y, const QString &text);

    bool m_hasHero = false;
    bool m_skillsBuilt = false;
    bool m_equipmentBuilt = false;
    QPointer<TextView> m_storyView;
};
