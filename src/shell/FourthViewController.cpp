/*
 * Builds the settings screen as a three-section table: the first row checks the server for a newer
 * client version, the second shows whether push notifications are on, and the last four clear the
 * picture cache, open the store's review page, push the about screen and present the beginner
 * guide. The table calls back into this controller as its data source and delegate. Row taps start
 * a request or an alert, and their outcomes return through requestFinished, requestFailed and
 * alertView, told apart by tags. The update address from the version reply is kept in
 * updateWebLink until the alert is answered, and cache clearing runs on a worker thread that
 * reports back through a future watcher.
 */
#include "FourthViewController.h"

#include <QDir>
#include <QFile>
#include <QFutureWatcher>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include "BeginnerCookbookController.h"
#include "BussinessUtil.h"
#include "CommonUtil.h"
#include "DBOperator.h"
#include "Environment.h"
#include "GlobalFunctions.h"
#include "HttpRequest.h"
#include "ImageView.h"
#include "Label.h"
#include "NavigationController.h"
#include "ProgressOverlay.h"
#include "PushRegistry.h"
#include "UrlOpener.h"
#include "aboutViewController.h"
#include "generalCell.h"

namespace {

const QString kCellIdentifier = QStringLiteral("Cell");
// The row background on OS 7 and later, and the whole row below it.
const QColor kRowColor(226, 224, 224);

// The app's page in the store (left to settings so a store build can set its own).
const char kStoreHostSetting[] = "store.host";
const char kStoreHostDefault[] = "itunes.apple.com";
// storeReviewURL turns this setting from text into a number, so a setting that is not a number
// gives an id of 0.
const char kStoreAppIdSetting[] = "store.appId";
const char kStoreAppIdDefault[] = "766321408";

// Where generalCell's detail label sits in its layout; each section places it from here.
const char kLayoutDetailGeometry[] = "layoutDetailGeometry";


// A picture of the row colour with rounded corners, for the row's background image view.
QPixmap roundedRowPicture(const QSize &size)
{
    // A null or empty size would give a pixmap that cannot be painted on, so the picture is drawn
    // at 1 by 1 instead.
    QPixmap picture(size.isEmpty() ? QSize(1, 1) : size);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kRowColor);
    p.drawRoundedRect(QRectF(picture.rect()), 3, 3);
    return picture;
}

bool isWebLink(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    // All three must hold: a valid URL, a non-empty host, and an http or https scheme compared
    // case-insensitively. So an ftp address or a bare path is refused.
    return url.isValid() && !url.host().isEmpty() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

} // namespace

FourthViewController::FourthViewController(QObject *parent)
    : BaseViewController(QStringLiteral("FourthViewController"), parent)
{
}

FourthViewController::~FourthViewController() = default;

void FourthViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setTitle(QStringLiteral("设置"));

    theTableView = outlet<TableView>(QStringLiteral("theTableView"));
    // Without the table outlet the screen stays empty, and no data source or delegate is set.
    if (!theTableView)
        return;
    // The screen's own background shows between the rows, behind the white headers.
    theTableView->setAutoFillBackground(false);
    theTableView->setSeparatorStyle(TableView::SeparatorNone);
    theTableView->setDataSource(this);
    theTableView->setDelegate(this);
    theTableView->reloadData();
}

// ---------------------------------------------------------------- table

int FourthViewController::numberOfSections(TableView *) { return 3; }

int FourthViewController::numberOfRows(TableView *, int section)
{
    // Matches numberOfSections: one row each for the update check and the push status, four for
    // the other rows, and none for any unknown section.
    switch (section) {
    case 0:
    case 1:
        return 1;
    case 2:
        return 4;
    default:
        return 0;
    }
}

int FourthViewController::heightForRow(TableView *, const IndexPath &) { return 40; }

// Section 1's header holds the wrapped notice text, so it is 70 tall against 30 for the others.
int FourthViewController::heightForHeader(TableView *, int section) { return section == 1 ? 70 : 30; }

QWidget *FourthViewController::viewForHeader(TableView *, int section)
{
    static const QString titles[] = {
        QStringLiteral("更新设置"),
        QStringLiteral("如果你要关闭或开启消息通知，请在iphone的“设置”-“通知”功能中，找到“口袋霜岚传”进行修改"),
        QStringLiteral("其他"),
    };
    // Guards the fixed three-entry titles array against a section index outside 0 to 2.
    if (section < 0 || section > 2)
        return nullptr;
    auto *header = new QWidget;
    header->resize(320, 30);
    auto *label = new Label(titles[section], header);
    label->setObjectName(QStringLiteral("headerLabel"));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(palette);
    label->setAutoFillBackground(false);
    if (section == 1) {
        label->setGeometry(10, 0, 300, 70);
        label->setWordWrap(true);
        QFont font = label->font();
        font.setPixelSize(16);
        label->setFont(font);
    } else {
        label->setGeometry(10, 6, 300, 18);
    }
    return header;
}

TableViewCell *FourthViewController::cellForRow(TableView *tableView, const IndexPath &indexPath)
{
    // Rows are reused, so every field set below is rewritten on each call, including an empty
    // title or detail, so that no text is left over from another row.
    auto *cell = qobject_cast<generalCell *>(tableView->dequeueReusableCell(kCellIdentifier));
    if (!cell) {
        cell = new generalCell(kCellIdentifier);
        cell->setSelectionStyle(TableViewCell::SelectionNone);
        // Kept once per new cell, so each later reuse adjusts the layout's own frame instead of
        // one already moved for another section.
        if (Label *detail = cell->detailLabel())
            cell->setProperty(kLayoutDetailGeometry, detail->geometry());
    }
    const int section = indexPath.section;
    const bool withArrow = section == 0 || section == 2;

    // On OS 7 and later the rounded picture draws the row and the cell's own arrow image is
    // toggled. Earlier systems use a flat row colour and the built-in disclosure indicator.
    if (CommonUtil::versionOS() >= 7.0f) {
        if (ImageView *background = cell->bgImageView())
            background->setImage(roundedRowPicture(background->size()));
        cell->setBackgroundColor(Qt::transparent);
        if (ImageView *arrow = cell->accessoryImageView())
            arrow->setVisible(withArrow);
        cell->setAccessoryType(TableViewCell::AccessoryNone);
    } else {
        cell->setBackgroundColor(kRowColor);
        cell->setAccessoryType(withArrow ? TableViewCell::AccessoryDisclosureIndicator : TableViewCell::AccessoryNone);
    }

    static const QString otherRows[] = {
        QStringLiteral("清除图片缓存"),
        QStringLiteral("给我们评分"),
        QStringLiteral("关于口袋霜岚传"),
        QStringLiteral("欢迎页"),
    };
    QString title;
    QString detail;
    QRect detailFrame = cell->property(kLayoutDetailGeometry).toRect();
    switch (section) {
    case 0:
        title = QStringLiteral("检测更新");
        detail = CommonUtil::getClientVersion();
        // For example, a stored frame at x 220 and width 80 becomes x 20 and width 270.
        detailFrame.adjust(-200, 0, -10, 0); // 200 points left, 190 points wider
        break;
    case 1:
        title = QStringLiteral("消息推送");
        // Any enabled push type at all counts as on; only zero counts as off.
        detail = PushRegistry::instance().enabledTypes() != 0 ? QStringLiteral("已开启") : QStringLiteral("未开启");
        detailFrame.adjust(-10, 0, -3, 0); // 10 points left, 7 points wider
        break;
    default:
        // A row past the fourth gets an empty title rather than reading past the array.
        if (indexPath.row >= 0 && indexPath.row < 4)
            title = otherRows[indexPath.row];
        break;
    }
    if (Label *label = cell->textLabel())
        label->setText(title);
    if (Label *label = cell->detailLabel()) {
        label->setText(detail);
        // When no geometry was stored, the null rect adjusted above has its bottom above its top,
        // so it is invalid and the label keeps its layout frame.
        if (detailFrame.isValid())
            label->setGeometry(detailFrame);
    }
    return cell;
}

void FourthViewController::didSelectRow(TableView *, const IndexPath &indexPath)
{
    if (indexPath.section == 0) {
        DBOperator::insertStatisticData(QStringLiteral("S045"));
        // The progress shown here is hidden in requestFinished or requestFailed, whatever the
        // reply.
        showProgress();
        detechUpdate();
        return;
    }
    // The push-status row in section 1 only informs, so tapping it does nothing.
    if (indexPath.section != 2)
        return;
    // Recorded for every row of the section; the rating and about rows also record their own code.
    DBOperator::insertStatisticData(QStringLiteral("S046"));
    switch (indexPath.row) {
    case 0: {
        auto *alert = new AlertView(QStringLiteral("提示"), QStringLiteral("缓存清理后，相关图片将重新下载，确定清理？"), this,
                                    QStringLiteral("取消"), {QStringLiteral("确定")});
        // The tag routes the answer to cleanCache in alertView.
        alert->setTag(AlertCleanCache);
        alert->show();
        break;
    }
    case 1:
        DBOperator::insertStatisticData(QStringLiteral("S048"));
        UrlOpener::openURL(storeReviewURL());
        break;
    case 2: {
        DBOperator::insertStatisticData(QStringLiteral("S049"));
        // The about screen opens only when this screen sits in a navigation stack. Otherwise the
        // tap does nothing beyond the statistics.
        if (NavigationController *nav = navigationController())
            nav->pushViewController(new aboutViewController, true);
        break;
    }
    case 3: {
        auto *guide = new BeginnerCookbookController;
        guide->setIsFromSetting(true);
        presentViewController(guide, true);
        break;
    }
    default:
        break;
    }
}

QUrl FourthViewController::storeReviewURL()
{
    const Environment &env = Environment::instance();
    const QString host = env.setting(QString::fromLatin1(kStoreHostSetting), QString::fromLatin1(kStoreHostDefault));
    const int appId = env.setting(QString::fromLatin1(kStoreAppIdSetting), QString::fromLatin1(kStoreAppIdDefault)).toInt();
    QUrl url;
    url.setScheme(QStringLiteral("itms-apps"));
    url.setHost(host);
    url.setPath(QStringLiteral("/WebObjects/MZStore.woa/wa/viewContentsUserReviews"));
    url.setQuery(QStringLiteral("type=Purple+Software&id=%1").arg(appId));
    return url;
}

// ---------------------------------------------------------------- version check



void FourthViewController::detechUpdate()
{
    const QString address = BussinessUtil::getFormatDataURLWithName(
        QStringLiteral("get_last_version"),
        {QStringLiteral("system=ios"), QStringLiteral("appid=111"),
         QStringLiteral("version=%1").arg(CommonUtil::getClientVersion()), QStringLiteral("compile=%1").arg(QStringLiteral("2013-10-23"))});
    auto *request = new HttpRequest(QUrl(address));
    request->setTag(kVersionRequestTag);
    request->setDelegate(this);
    // The request is handed to the base controller before it starts; the reply comes back to
    // requestFinished under this tag.
    setHttpRequest(request);
    request->startAsynchronous();
}

void FourthViewController::requestFinished(HttpRequest *request)
{
    // Hidden before any check, so a reply that cannot be read still clears the progress.
    hideProgress();
    if (request->tag() != kVersionRequestTag)
        return;
    const QJsonDocument document = QJsonDocument::fromJson(request->responseData());
    if (!document.isObject() || document.object().isEmpty())
        return;
    const QJsonValue version = getObjectFromDict(document.object(), QStringLiteral("version"));
    // Only a number (or a text holding one) says whether there is an update; anything else
    // is a reply we cannot read, and nothing is shown for it.
    const QJsonValue update = getObjectFromDict(version, QStringLiteral("update"));
    // For example, "update": 1 or "update": " 1 " can be read, while "update": "yes" or a missing
    // key cannot, and nothing is shown.
    bool usable = update.isDouble();
    if (update.isString())
        update.toString().trimmed().toInt(&usable);
    if (!usable)
        return;
    // A readable non-zero value offers the update, and zero shows the already-latest toast.
    if (getIntFromDict(version, QStringLiteral("update")) != 0) {
        // Kept until the alert is answered, because alertView reads it only then.
        updateWebLink = getStringFromDict(version, QStringLiteral("url"));
        auto *alert = new AlertView(QStringLiteral("更新提示"), getStringFromDict(version, QStringLiteral("msg")), this,
                                    QStringLiteral("取消"), {QStringLiteral("马上更新")});
        alert->setTag(AlertUpdate);
        alert->show();
    } else {
        CommonUtil::showToast(QStringLiteral("已经是最新版本"));
    }
}

void FourthViewController::requestFailed(HttpRequest *)
{
    hideProgress();
}

void FourthViewController::alertView(AlertView *alertView, int buttonIndex)
{
    // Only button index 1, the single button given after the cancel title, acts; cancelling does
    // nothing.
    if (buttonIndex != 1)
        return;
    switch (alertView->tag()) {
    case AlertUpdate: {
        // Only a web address from the server is handed on.
        const QUrl link(updateWebLink.trimmed());
        if (isWebLink(link))
            UrlOpener::openURL(link);
        break;
    }
    case AlertCleanCache:
        cleanCache();
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------- cache

bool FourthViewController::removeCachedPictures(const QString &folder)
{
    if (!CommonUtil::isFileOrDirExistAtPath(folder, true))
        return false;
    const QDir dir(folder);
    // Includes hidden and system files but not subfolders, so pictures in nested folders stay.
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        // Matches the extension anywhere in the name, so a name like a.jpg.tmp is removed too.
        if (!name.contains(QLatin1String(".jpg")) && !name.contains(QLatin1String(".png")))
            continue;
        // A file that cannot be removed stays; the rest go all the same.
        QFile::remove(QStringLiteral("%1/%2").arg(folder, name));
    }
    // True whenever the folder existed, even if some removals failed. So the toast shows then too,
    // and a missing folder shows nothing.
    return true;
}

void FourthViewController::cleanCache()
{
    // Parented to this screen so it is deleted with it; otherwise the watcher deletes itself once
    // it has delivered the result.
    auto *watcher = new QFutureWatcher<bool>(this);
    connect(watcher, &QFutureWatcher<bool>::finished, this, [watcher] {
        if (watcher->result())
            CommonUtil::showToast(QStringLiteral("清理成功"));
        watcher->deleteLater();
    });
    // Runs the removal off the main thread so the table stays responsive; the result returns to
    // the main thread through the watcher's finished signal.
    watcher->setFuture(QtConcurrent::run([] { return removeCachedPictures(CommonUtil::getAppImageDirectory()); }));
}
