/*
 * Builds the hero profile screen. viewDidLoad binds the layout's outlets, loads the hero by id
 * when none was set, and reads the hero's strategy articles. It then fills the header and lays out
 * three or four pages side by side in bottomScrollView, each kPageWidth wide. The skills page is
 * built on the next event-loop pass behind a progress indicator and the story page at once. The
 * equipment page is filled after readBuilds finishes on a QtConcurrent thread. Tabs and swipes
 * share currentbtntag and heroDetailBtnAction to scroll the pager and move the highlight, while
 * build items and article rows push goodDetailViewController or strategyController.
 */
#include "heroDetailViewController.h"

#include <QFont>
#include <QFontMetrics>
#include <QFutureWatcher>
#include <QSet>
#include <QTimer>
#include <QtConcurrent>

#include "BussinessUtil.h"
#include "Button.h"
#include "CommonUtil.h"
#include "DBOperator.h"
#include "EquipmentButton.h"
#include "GameText.h"
#include "Image.h"
#include "ImageView.h"
#include "Label.h"
#include "Layout.h"
#include "NavigationController.h"
#include "ScrollView.h"
#include "SwipeGestureRecognizer.h"
#include "TableViewCell.h"
#include "TextView.h"
#include "ViewBorder.h"
#include "goodDetailViewController.h"
#include "strategyController.h"

namespace {

// The value CommonUtil::screensize() reports for the tall screen; any other value takes the
// short-screen path, which trims kShortScreenTrim from the pager height.
constexpr int kTallScreen = 568;
// The pages start this far below the top of the tall screen.
constexpr int kTallPagerTop = 226;
// Width of each of the three tabs when the article tab is hidden; three of them span 318 points.
constexpr int kNarrowTabWidth = 106;
// Row height of the article table, given both to the table and by heightForRow.
constexpr int kRowHeight = 35;
// Wrap width used only to measure a skill description; the label itself is 310 wide.
constexpr int kDescriptionWrap = 290;
// Wrap width used to measure build advice, shown in a label 300 wide with 10 extra points of
// height.
constexpr int kAdviceWrap = 285;
const QColor kPagerColor(220, 218, 218);
const QColor kAddColor(0, 160, 0);

// Names the three equipmentRule fields of one build block through pointers to members, so
// readBuilds reads every block with one loop.
struct BlockFields
{
    const char *header;
    QString equipmentRule::*instruction;
    QString equipmentRule::*primary;
    QString equipmentRule::*advanced;
};

// This order is the order of the blocks on the equipment page. Each block's index becomes its
// buttons' tag, and equipmentDetail opens index 0 with skill type 1 and the others with type 2.
const BlockFields kBlocks[] = {
    {"三国无双", &equipmentRule::ylInstruction, &equipmentRule::ylPrimary, &equipmentRule::ylAdvanced},
    {"官渡之战", &equipmentRule::gdInstruction, &equipmentRule::gdPrimary, &equipmentRule::gdAdvanced},
    {"三国之战", &equipmentRule::sgInstruction, &equipmentRule::sgPrimary, &equipmentRule::sgAdvanced},
};

// A skills page section: its header and the skill type passed to
// DBOperator::querySkillByTypeAndSid.
struct SkillSection
{
    const char *header;
    int type;
};

// Sections appear as type 2, then 1, then 3. Every skill id is queried once per section, so a
// skill found under several types shows in each.
const SkillSection kSkillSections[] = {{"普通", 2}, {"娱乐", 1}, {"关卡", 3}};

// The picture of an item, read on the loading thread: null when it cannot be loaded.
QImage itemImage(const QString &itemId)
{
    // An empty goodID is taken as no such item, which gives a null image.
    const goodRule good = DBOperator::queryGoodByid(itemId);
    if (good.goodID.isEmpty())
        return {};
    const QString path = BussinessUtil::imagePathByName(good.icon);
    // No path also gives a null image; buildEquipmentPage shows the placeholder for it.
    return path.isEmpty() ? QImage() : QImage(path);
}

QFont systemFont(int size, bool bold = false)
{
    QFont font;
    // Sizes are in pixels, not points, so text matches the fixed pixel frames of the pages.
    font.setPixelSize(size);
    font.setBold(bold);
    return font;
}

int wrappedHeight(const QFont &font, int width, const QString &text)
{
    // Height the text takes when word-wrapped to width; the very tall rectangle only leaves the
    // height unbounded.
    return QFontMetrics(font).boundingRect(QRect(0, 0, width, 1000000), Qt::TextWordWrap, text).height();
}

} // namespace

heroDetailViewController::heroDetailViewController(QObject *parent)
    : BaseViewController(QStringLiteral("heroDetailViewController"), parent)
{
}

heroDetailViewController::~heroDetailViewController() = default;

Button *heroDetailViewController::tabButton(int index) const
{
    // The index is the tab order and equals the tag set in viewDidLoad; out of range gives null,
    // which callers skip.
    switch (index) {
    case 0:
        return skillBtn;
    case 1:
        return storyBtn;
    case 2:
        return equipBtn;
    case 3:
        return helpBtn;
    default:
        return nullptr;
    }
}

QString heroDetailViewController::badgeFor(const QString &country)
{
    // Checks run in this order, so a text naming several factions gets the first that matches; no
    // match gives an empty name, and viewDidLoad then clears the badge.
    if (country.contains(QStringLiteral("蜀")))
        return QStringLiteral("shu");
    if (country.contains(QStringLiteral("魏")))
        return QStringLiteral("wei");
    if (country.contains(QStringLiteral("吴")))
        return QStringLiteral("wu");
    if (country.contains(QStringLiteral("中立")))
        return QStringLiteral("zhongli");
    return QString();
}

QString heroDetailViewController::cleanAdvice(const QString &advice)
{
    QString text = advice;
    // Each token is looked up once. A token that an item name brings back, or a "<" without
    // a later ">", ends the cleaning: what is left stays as written.
    QSet<QString> handled;
    // Each pass takes the first "<" and the first ">" after it. Example: "buy <A1> then <B2>" with
    // A1 named "Boots" becomes "buy Boots then <B2>", and the next pass handles <B2>.
    while (true) {
        const qsizetype open = text.indexOf(QLatin1Char('<'));
        if (open < 0)
            break;
        const qsizetype close = text.indexOf(QLatin1Char('>'), open);
        // A "<" with no ">" after it ends the loop.
        if (close < 0)
            break;
        const QString token = text.mid(open, close - open + 1);
        if (handled.contains(token))
            break;
        handled.insert(token);
        // The id is the text between the brackets; an empty name is taken as an unknown item.
        QString name = DBOperator::getGoodName(token.mid(1, token.size() - 2));
        if (name.isEmpty()) {
            // QString::remove drops every copy of the token at once, so the next pass finds the
            // next token.
            text.remove(token);
            continue;
        }
        // The "1#" code is dropped from the name before it goes into the text.
        name.remove(QStringLiteral("1#"));
        // A line code in the name would be taken for a colour code below and cut the advice
        // after it; in a running text the name has no line break.
        name.remove(QStringLiteral("|n"));
        // Every copy of the token is replaced. The "|r" codes and ten-char codes are stripped from
        // the whole text only on passes where a name was found.
        text.replace(token, name);
        text.remove(QStringLiteral("|r"));
        text = GameText::removeTenCharCodes(text, true);
    }
    return text;
}

QStringList heroDetailViewController::buildItemIds(const QString &field)
{
    // An empty id stays: its button shows the placeholder and answers that there is no
    // such item, like any id the database does not hold.
    QStringList ids;
    // Example: " A01 |B02||" gives "A01", "B02", "", "", since split keeps empty parts and each
    // part loses its spaces.
    for (QString id : field.split(QLatin1Char('|')))
        ids << id.remove(QLatin1Char(' '));
    return ids;
}

// Runs on a QtConcurrent thread from buildPages. It builds QImage, not QPixmap, and touches no
// widget. A hero without an equipment row returns found false and no blocks.
heroDetailViewController::HeroBuilds heroDetailViewController::readBuilds(const QString &heroUid)
{
    HeroBuilds builds;
    const equipmentRule e = DBOperator::queryEquipmentByHero(heroUid);
    if (e.heroID.isEmpty())
        return builds;
    builds.found = true;
    for (const BlockFields &fields : kBlocks) {
        BuildBlock block;
        block.header = QString::fromUtf8(fields.header);
        block.advice = cleanAdvice(e.*fields.instruction);
        block.primaryIds = buildItemIds(e.*fields.primary);
        block.advancedIds = buildItemIds(e.*fields.advanced);
        // Pictures are appended one per id, so picture i belongs to id i.
        for (const QString &id : std::as_const(block.primaryIds))
            block.primaryPictures << itemImage(id);
        for (const QString &id : std::as_const(block.advancedIds))
            block.advancedPictures << itemImage(id);
        builds.blocks << block;
    }
    return builds;
}

int heroDetailViewController::pageHeight() const
{
    if (!bottomScrollView)
        return 0;
    const int h = bottomScrollView->height();
    // Example: with a 430-point pager, the tall screen gives 430 and any other gives 342. With no
    // pager, the height is 0.
    return CommonUtil::screensize() == kTallScreen ? h : h - kShortScreenTrim;
}

void heroDetailViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setTitle(QStringLiteral("英雄资料"));

    heroImageView = outlet<ImageView>(QStringLiteral("heroImageView"));
    countryImageView = outlet<ImageView>(QStringLiteral("countryImageView"));
    nameLabel = outlet<Label>(QStringLiteral("nameLabel"));
    powerLabel = outlet<Label>(QStringLiteral("powerLabel"));
    addPowerLabel = outlet<Label>(QStringLiteral("addPowerLabel"));
    alacrityLabel = outlet<Label>(QStringLiteral("alacrityLabel"));
    addAlacrityLabel = outlet<Label>(QStringLiteral("addAlacrityLabel"));
    intelligenceLabel = outlet<Label>(QStringLiteral("intelligenceLabel"));
    addIntelligenceLabel = outlet<Label>(QStringLiteral("addIntelligenceLabel"));
    lifeValueLabel = outlet<Label>(QStringLiteral("lifeValueLabel"));
    attackLabel = outlet<Label>(QStringLiteral("attackLabel"));
    armorLabel = outlet<Label>(QStringLiteral("armorLabel"));
    attackRangeLabel = outlet<Label>(QStringLiteral("attackRangeLabel"));
    attackSpeedLabel = outlet<Label>(QStringLiteral("attackSpeedLabel"));
    skillBtn = outlet<Button>(QStringLiteral("skillBtn"));
    storyBtn = outlet<Button>(QStringLiteral("storyBtn"));
    equipBtn = outlet<Button>(QStringLiteral("equipBtn"));
    helpBtn = outlet<Button>(QStringLiteral("helpBtn"));
    buttonBgImageV = outlet<ImageView>(QStringLiteral("buttonBgImageV"));
    HightlightImage = outlet<ImageView>(QStringLiteral("HightlightImage"));
    bottomScrollView = outlet<ScrollView>(QStringLiteral("bottomScrollView"));

    // setTheHero takes precedence; heroId is read only when no hero was set.
    if (!m_hasHero && !heroId.isEmpty()) {
        theHero = DBOperator::queryHero(heroId);
        m_hasHero = true;
    }
    // Articles are read first because their presence decides three or four pages, the tab layout
    // and the pages that swipes reach.
    heroRaiderArray = DBOperator::queryHeroRaider(theHero.herouid);
    raiderTitles.clear();
    for (const heroRaiderRule &raider : std::as_const(heroRaiderArray))
        raiderTitles << CommonUtil::filterHTML(raider.title);
    const bool hasArticles = !heroRaiderArray.isEmpty();

    // Tag i is the page index that heroDetailBtnAction scrolls to.
    for (int i = 0; i < 4; ++i) {
        Button *tab = tabButton(i);
        if (!tab)
            continue;
        tab->setTag(i);
        connect(tab, &Button::touchUpInside, this, [this](Button *sender) { heroDetailBtnAction(sender); });
    }

    if (bottomScrollView) {
        // On the tall screen, content height is 568 - 226 = 342; otherwise it is the pager height
        // less 88.
        const int contentHeight = CommonUtil::screensize() == kTallScreen ? kTallScreen - kTallPagerTop
                                                                          : bottomScrollView->height() - kShortScreenTrim;
        // Four pages give 1280 points of width, three give 960.
        bottomScrollView->setContentSize(QSize(kPageWidth * (hasArticles ? 4 : 3), contentHeight));
    }
    // Without articles the help tab is hidden. The skill tab keeps its x and becomes 106 wide, and
    // story and equipment go to x 106 and 212 with its y and height. The highlight takes the skill
    // tab's new frame.
    if (!hasArticles && skillBtn) {
        const QRect skill = skillBtn->geometry();
        skillBtn->setGeometry(skill.x(), skill.y(), kNarrowTabWidth, skill.height());
        if (HightlightImage)
            HightlightImage->setGeometry(skillBtn->geometry());
        if (storyBtn)
            storyBtn->setGeometry(kNarrowTabWidth, skill.y(), kNarrowTabWidth, skill.height());
        if (equipBtn)
            equipBtn->setGeometry(2 * kNarrowTabWidth, skill.y(), kNarrowTabWidth, skill.height());
        if (helpBtn)
            helpBtn->hide();
        if (buttonBgImageV)
            buttonBgImageV->setImageName(QStringLiteral("heroBtn2"));
    }

    if (heroImageView) {
        ViewBorder::apply(heroImageView, 2, Qt::lightGray);
        const QString path = BussinessUtil::imagePathByName(theHero.herouid);
        // No path found leaves the portrait empty.
        heroImageView->setImage(path.isEmpty() ? QPixmap() : Image::fromFile(path));
    }
    if (countryImageView) {
        const QString badge = badgeFor(theHero.country);
        if (badge.isEmpty())
            countryImageView->setImage(QPixmap());
        else
            countryImageView->setImageName(badge);
    }
    setHeaderLabels();

    buildPages();
    // Paging starts on the skill page, tag 0.
    currentbtntag = 0;
    if (bottomScrollView) {
        // One recognizer per direction on the pager; both go to handleSwipeFrom.
        for (auto direction : {SwipeGestureRecognizer::Left, SwipeGestureRecognizer::Right}) {
            auto *swipe = new SwipeGestureRecognizer(bottomScrollView, direction);
            connect(swipe, &SwipeGestureRecognizer::recognized, this,
                    [this](SwipeGestureRecognizer *recognizer) { handleSwipeFrom(recognizer); });
        }
    }
}

void heroDetailViewController::setHeaderLabels()
{
    const heroRule &h = theHero;
    auto set = [](Label *label, const QString &text) {
        if (label)
            label->setText(text);
    };
    set(nameLabel, h.name);
    set(powerLabel, QStringLiteral("力量:%1").arg(h.power));
    set(addPowerLabel, QString::asprintf("+%.1f", double(h.addPower)));
    set(alacrityLabel, QStringLiteral("敏捷:%1").arg(h.alacrity));
    set(addAlacrityLabel, QString::asprintf("+%.1f", double(h.addAlacrity)));
    set(intelligenceLabel, QStringLiteral("智力:%1").arg(h.intelligence));
    set(addIntelligenceLabel, QString::asprintf("+%.1f", double(h.addIntelligence)));
    set(lifeValueLabel, QStringLiteral("生命:%1").arg(h.lifeValue));
    set(attackLabel, QStringLiteral("攻击:") + h.attact);
    set(armorLabel, QStringLiteral("护甲:") + QString::asprintf("%.1f", double(h.armor)));
    set(attackRangeLabel, QStringLiteral("射程:%1").arg(h.attactRange));
    set(attackSpeedLabel, QStringLiteral("速度:%1").arg(h.attactSpeed));
    // The three gain labels are drawn in kAddColor.
    for (Label *add : {addPowerLabel.data(), addAlacrityLabel.data(), addIntelligenceLabel.data()}) {
        if (!add)
            continue;
        QPalette pal = add->palette();
        pal.setColor(QPalette::WindowText, kAddColor);
        add->setPalette(pal);
    }
}

void heroDetailViewController::buildPages()
{
    if (!bottomScrollView)
        return;
    QPalette pal = bottomScrollView->palette();
    pal.setColor(QPalette::Window, kPagerColor);
    bottomScrollView->setPalette(pal);
    // Background filling is turned on so kPagerColor shows behind the pages.
    bottomScrollView->setAttribute(Qt::WA_NoSystemBackground, false);
    bottomScrollView->setAutoFillBackground(true);

    // The progress shown here is hidden at the end of buildSkillsPage, which the zero-delay timer
    // runs on a later event-loop pass.
    showProgress();
    QTimer::singleShot(0, this, &heroDetailViewController::buildSkillsPage);

    buildStoryPage();

    // The equipment page is made now, empty, at x 640; buildEquipmentPage fills it when the builds
    // arrive.
    auto *items = new ScrollView;
    items->setObjectName(QStringLiteral("equipmentScrollView"));
    items->setGeometry(2 * kPageWidth, 0, kPageWidth, pageHeight());
    bottomScrollView->addSubview(items);
    equipmentScrollView = items;
    auto *watcher = new QFutureWatcher<HeroBuilds>(this);
    // finished is delivered on the GUI thread, where widgets may be made. The watcher is owned by
    // this controller.
    connect(watcher, &QFutureWatcher<HeroBuilds>::finished, this, [this, watcher] {
        const HeroBuilds builds = watcher->result();
        // The result is copied before deleteLater, so the watcher can go while the page is built.
        watcher->deleteLater();
        buildEquipmentPage(builds);
    });
    // Only the uid is captured, so the worker never reads this controller.
    const QString uid = theHero.herouid;
    watcher->setFuture(QtConcurrent::run([uid] { return readBuilds(uid); }));

    // The article table, at x 960, exists only with articles, and this controller is its data
    // source and delegate.
    if (!heroRaiderArray.isEmpty()) {
        auto *table = new TableView;
        table->setObjectName(QStringLiteral("heroRadierTableView"));
        table->setGeometry(3 * kPageWidth, 0, kPageWidth, pageHeight());
        table->setAutoFillBackground(false);
        table->setRowHeight(kRowHeight);
        table->setDataSource(this);
        table->setDelegate(this);
        bottomScrollView->addSubview(table);
        heroRadierTableView = table;
        table->reloadData();
    }
}

// Makes a 114 by 20 header at x 10 with a white title; callers place it a few points below their
// running y.
Button *heroDetailViewController::sectionHeader(QWidget *page, int y, const QString &text)
{
    auto *header = new Button(page);
    header->setObjectName(QStringLiteral("sectionHeader"));
    header->setGeometry(10, y, 114, 20);
    header->setBackgroundImage(QStringLiteral("textbg"));
    header->setTitle(text);
    header->setTitleColor(Qt::white, Button::Normal);
    header->setFont(systemFont(15));
    return header;
}

void heroDetailViewController::buildSkillsPage()
{
    // m_skillsBuilt keeps a repeat call from adding a second page.
    if (!bottomScrollView || m_skillsBuilt)
        return;
    auto *page = new ScrollView;
    page->setObjectName(QStringLiteral("skillsScrollView"));
    page->setGeometry(0, 0, kPageWidth, pageHeight());
    skillsScrollView = page;

    int y = 0;
    // An empty skill list leaves the page with content height 0.
    if (!theHero.skillList.isEmpty()) {
        const QStringList ids = theHero.skillList.split(QLatin1Char(','));
        const QFont nameFont = systemFont(17, true);
        const QFont descriptionFont = systemFont(15);
        for (const SkillSection &section : kSkillSections) {
            // The header sits at y + 10, and each section's skills start 30 points lower.
            sectionHeader(page->contentView(), y + 10, QString::fromUtf8(section.header));
            y += 30;
            for (const QString &id : ids) {
                // Empty ids and "S000" are skipped.
                if (id.isEmpty() || id == QLatin1String("S000"))
                    continue;
                const std::optional<skillRule> skill = DBOperator::querySkillByTypeAndSid(section.type, id);
                // A skill missing for this section's type is skipped, so the section may show only
                // its header.
                if (!skill || skill->skillid.isEmpty())
                    continue;
                auto *icon = new ImageView(page->contentView());
                icon->setObjectName(QStringLiteral("skillIcon"));
                // Each skill has an icon at y + 5, a name at y + 20, and the description at y +
                // 55. Example: a description 40 tall moves y by 95.
                icon->setGeometry(5, y + 5, 46, 46);
                const QString path = BussinessUtil::imagePathByName(skill->icon);
                icon->setImage(path.isEmpty() ? QPixmap() : Image::fromFile(path));
                // Half a point: one pixel at the phone's scale.
                ViewBorder::apply(icon, 1, Qt::gray);

                auto *name = new Label(skill->sName, page->contentView());
                name->setObjectName(QStringLiteral("skillName"));
                name->setGeometry(55, y + 20, 260, 20);
                name->setFont(nameFont);

                const QString text = skill->sDescription + skill->learnDes;
                // Height is measured on the text without HTML, while the label is given the raw
                // text.
                const int h = wrappedHeight(descriptionFont, kDescriptionWrap, CommonUtil::filterHTML(text));
                auto *description = new Label(text, page->contentView());
                description->setObjectName(QStringLiteral("skillDescription"));
                description->setGeometry(5, y + 55, 310, h);
                description->setFont(descriptionFont);
                description->setWordWrap(true);
                description->setAlignment(Qt::AlignLeft | Qt::AlignTop);
                QPalette pal = description->palette();
                pal.setColor(QPalette::WindowText, Qt::black);
                description->setPalette(pal);
                y += 55 + h;
            }
        }
    }
    // The content height is the final y, so the page scrolls exactly over all sections.
    page->setContentSize(QSize(kPageWidth, y));
    bottomScrollView->addSubview(page);
    m_skillsBuilt = true;
    hideProgress();
}

void heroDetailViewController::buildStoryPage()
{
    auto *story = new TextView;
    story->setObjectName(QStringLiteral("storyTextView"));
    story->setGeometry(kPageWidth, 0, kPageWidth, pageHeight());
    story->setEditable(false);
    story->setFrameStyle(QFrame::NoFrame);
    story->setFont(systemFont(16, true));
    story->setStyleSheet(QStringLiteral("background: transparent;"));
    story->viewport()->setAutoFillBackground(false);
    const heroRule &h = theHero;
    // The story's line code is a line break, as everywhere in the game's texts.
    const QString introduction = QString(h.introduction).replace(QStringLiteral("|n"), QStringLiteral("\n"));
    // The name, country, nation and title lines come first, then a blank line and the
    // introduction.
    story->setText(QStringLiteral("%1 \n国籍：%2\n种族：%3\n称号：%4\n\n%5").arg(h.name, h.country, h.nation, h.title, introduction));
    bottomScrollView->addSubview(story);
    m_storyView = story;
}

void heroDetailViewController::buildEquipmentPage(const HeroBuilds &builds)
{
    // The page made in buildPages. If it is gone, nothing is built and m_equipmentBuilt stays
    // false.
    ScrollView *page = equipmentScrollView;
    if (!page)
        return;
    int y = 0;
    // found false leaves an empty page of content height 0.
    if (builds.found) {
        QFont adviceFont(QStringLiteral("Arial"));
        adviceFont.setPixelSize(16);
        const QPixmap placeholder = Image::named(QStringLiteral("0000.png"));
        for (int b = 0; b < builds.blocks.size(); ++b) {
            const BuildBlock &block = builds.blocks.at(b);
            sectionHeader(page->contentView(), y + 10, block.header);

            // Advice height is measured with the same font the label uses.
            const int h = wrappedHeight(adviceFont, kAdviceWrap, block.advice);
            auto *advice = new Label(block.advice, page->contentView());
            advice->setObjectName(QStringLiteral("adviceLabel%1").arg(b));
            advice->setGeometry(10, y + 30, 300, h + 10);
            advice->setFont(adviceFont);
            advice->setWordWrap(true);
            advice->setAutoFillBackground(false);
            // v is the bottom of the advice: the label starts at y + 30 and is h + 10 tall.
            const int v = y + 40 + h;

            // Buttons step by kItemStep from x 10, so the fourth starts at 151. A picture missing
            // from the list, or null, gets the placeholder. Each button keeps its id in info and
            // its block index in tag.
            auto addRow = [&](const QStringList &ids, const QList<QImage> &pictures, int top, const QString &kind) {
                for (int i = 0; i < ids.size(); ++i) {
                    auto *button = new EquipmentButton(page->contentView());
                    button->setObjectName(QStringLiteral("%1%2_%3").arg(kind).arg(b).arg(i));
                    button->setGeometry(10 + kItemStep * i, top, kItemSize, kItemSize);
                    const QImage picture = i < pictures.size() ? pictures.at(i) : QImage();
                    button->setBackgroundImage(picture.isNull() ? placeholder : QPixmap::fromImage(picture));
                    button->info = ids.at(i);
                    button->setTag(b);
                    connect(button, &QAbstractButton::clicked, this, [this, button] { equipmentDetail(button); });
                }
            };
            // Headers sit at v + 5 and v + 80 and their rows at v + 28 and v + 103; the next block
            // starts at v + 150.
            sectionHeader(page->contentView(), v + 5, QStringLiteral("初级出装"));
            addRow(block.primaryIds, block.primaryPictures, v + 28, QStringLiteral("primary"));
            sectionHeader(page->contentView(), v + 80, QStringLiteral("高级出装"));
            addRow(block.advancedIds, block.advancedPictures, v + 103, QStringLiteral("advanced"));
            y = v + 150;
        }
    }
    page->setContentSize(QSize(kPageWidth, y));
    // Widgets made after the page was shown appear with it.
    for (QWidget *child : page->contentView()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        child->show();
    m_equipmentBuilt = true;
}

void heroDetailViewController::heroDetailBtnAction(QObject *sender)
{
    if (!sender)
        return;
    // Tags outside the page count, 3 or 4, are ignored.
    const int tag = Layout::tag(sender);
    const int pages = heroRaiderArray.isEmpty() ? 3 : 4;
    if (tag < 0 || tag >= pages)
        return;
    currentbtntag = tag;
    if (bottomScrollView)
        bottomScrollView->setContentOffset(QPoint(bottomScrollView->width() * tag, 0), true);
    if (HightlightImage) {
        const QRect r = HightlightImage->geometry();
        // The highlight moves by its width plus one point per tab, starting at x 0.
        HightlightImage->move((r.width() + 1) * tag, r.y());
    }
}

void heroDetailViewController::handleSwipeFrom(SwipeGestureRecognizer *recognizer)
{
    if (!recognizer)
        return;
    // A left swipe moves to the next page and a right swipe to the previous one, stopping at the
    // first and last pages.
    const int last = heroRaiderArray.isEmpty() ? 2 : 3;
    if (recognizer->direction() == SwipeGestureRecognizer::Left) {
        if (currentbtntag < last)
            ++currentbtntag;
    } else if (currentbtntag > 0) {
        --currentbtntag;
    }
    // The tab button carries the new tag; without that tab, tabButton gives null and
    // heroDetailBtnAction returns.
    heroDetailBtnAction(tabButton(currentbtntag));
}

void heroDetailViewController::equipmentDetail(EquipmentButton *sender)
{
    if (!sender)
        return;
    const goodRule good = DBOperator::queryGoodByid(sender->info);
    // An empty or unknown id, such as an empty build slot, shows a toast instead of a detail
    // screen.
    if (good.goodID.isEmpty()) {
        CommonUtil::showToast(QStringLiteral("找不到该装备"));
        return;
    }
    auto *detail = new goodDetailViewController;
    // Tag 0, the first block, opens with skill type 1; other blocks use type 2.
    detail->setType(sender->tag() == 0 ? 1 : 2);
    detail->setTheGood(good);
    // Without a navigation controller, the new screen is deleted at once.
    if (NavigationController *nav = navigationController())
        nav->pushViewController(detail, true);
    else
        delete detail;
}

int heroDetailViewController::numberOfRows(TableView *, int)
{
    return int(heroRaiderArray.size());
}

TableViewCell *heroDetailViewController::cellForRow(TableView *tableView, const IndexPath &indexPath)
{
    // Cells share the "Cell" identifier, so one made here is reused for later rows.
    TableViewCell *cell = tableView->dequeueReusableCell(QStringLiteral("Cell"));
    if (!cell)
        cell = new TableViewCell(TableViewCell::StyleDefault, QStringLiteral("Cell"));
    cell->setBackgroundColor(Qt::transparent);
    cell->textLabel()->setFont(systemFont(15));
    const int row = indexPath.row;
    // QStringList::value gives an empty title for a row out of range.
    cell->textLabel()->setText(raiderTitles.value(row));
    return cell;
}

int heroDetailViewController::heightForRow(TableView *, const IndexPath &)
{
    return kRowHeight;
}

void heroDetailViewController::didSelectRow(TableView *, const IndexPath &indexPath)
{
    const int row = indexPath.row;
    // Rows outside the article list are ignored.
    if (row < 0 || row >= heroRaiderArray.size())
        return;
    const heroRaiderRule &raider = heroRaiderArray.at(row);
    // An article strategyController cannot open shows a toast and pushes nothing.
    if (!strategyController::canOpen(raider)) {
        CommonUtil::showToast(QStringLiteral("没有找到相关攻略"));
        return;
    }
    auto *article = new strategyController;
    article->setHeroRaider(raider);
    if (NavigationController *nav = navigationController())
        nav->pushViewController(article, true);
    else
        delete article;
}
