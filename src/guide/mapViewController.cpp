/*
 * The map guide's root screen. It paints the welcome background, places the button panel for the
 * screen's height, and routes every Button in the panel to buttonAction. buttonAction records the
 * click id for the sender's tag and pushes a typeMapListController with that tag's type text. A
 * button's tag is its index into kTypes, so the order of the buttons must follow that table.
 */
#include "mapViewController.h"

#include "Button.h"
#include "CommonUtil.h"
#include "DBOperator.h"
#include "Image.h"
#include "NavigationController.h"
#include "typeMapListController.h"

namespace {

constexpr int kTallScreen = 568;
constexpr int kCentreX = 160;

struct MapType
{
    const char *type;
    const char *clickId;
};

const MapType kTypes[] = {
    {"章节关卡", "S024"}, {"特殊关卡", "S025"}, {"挑战BOSS", "S026"}, {"竞技场", "S027"}, {"战场", "S028"},
};
// The count follows the table, so a new entry widens the range of valid tags.
constexpr int kTypeCount = int(sizeof(kTypes) / sizeof(kTypes[0]));

} // namespace

mapViewController::mapViewController(QObject *parent) : BaseViewController(QStringLiteral("mapViewController"), parent) {}

QString mapViewController::typeForTag(int tag)
{
    return tag >= 0 && tag < kTypeCount ? QString::fromUtf8(kTypes[tag].type) : QString();
}

QString mapViewController::clickIdForTag(int tag)
{
    return tag >= 0 && tag < kTypeCount ? QString::fromUtf8(kTypes[tag].clickId) : QString();
}

void mapViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setTitle(QStringLiteral("地图攻略"));

    QPalette palette = view()->palette();
    palette.setBrush(QPalette::Window, QBrush(Image::named(QStringLiteral("welcomBG.png"))));
    view()->setPalette(palette);
    view()->setAutoFillBackground(true);

    theButtonView = layout() ? layout()->outlet<QWidget>(QStringLiteral("theButtonView")) : nullptr;
    if (theButtonView) {
        QRect frame = theButtonView->geometry();
        // On the 568-high screen the panel is centred on (160, 252): a 200 by 300 panel moves to
        // (60, 102). On any other screen it keeps its origin and grows 65 taller.
        if (CommonUtil::screensize() == kTallScreen)
            frame.moveTo(kCentreX - frame.width() / 2, kTallCentreY - frame.height() / 2);
        else
            frame.setHeight(frame.height() + kShortExtraHeight);
        theButtonView->setGeometry(frame);
        for (Button *button : theButtonView->findChildren<Button *>()) {
            connect(button, &Button::touchUpInside, this, [this](Button *sender) { buttonAction(sender); });
        }
    }
}

void mapViewController::buttonAction(QObject *sender)
{
    // Without a sender the tag is -1: no click is recorded and the list is still pushed, with an
    // empty type.
    const int tag = sender ? Layout::tag(sender) : -1;
    const QString clickId = clickIdForTag(tag);
    if (!clickId.isEmpty())
        DBOperator::insertStatisticData(clickId);
    auto *list = new typeMapListController;
    list->setType(typeForTag(tag));
    // Without a navigation stack the list is deleted, since nothing else holds it.
    if (NavigationController *nav = navigationController())
        nav->pushViewController(list, true);
    else
        delete list;
}
