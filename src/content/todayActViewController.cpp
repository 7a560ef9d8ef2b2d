#include "todayActViewController.h"

#include <QUrl>

#include "ActivityPictures.h"
#include "ActivityVotes.h"
#include "Button.h"
#include "CommonUtil.h"
#include "ImageView.h"
#include "InAppBrowserController.h"
#include "NavigationController.h"
#include "activityCell.h"

namespace {

const QString kCellId = QStringLiteral("Cell");

bool isWebAddress(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty()
        && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

} // namespace

todayActViewController::todayActViewController(QObject *parent)
    : ViewController(QStringLiteral("todayActViewController"), parent)
{
}

todayActViewController::~todayActViewController()
{
    if (m_votes)
        m_votes->cancelAll();
    if (m_pictures)
        m_pictures->stop();
}

void todayActViewController::setActArray(const QList<activityRule> &activities)
{
    m_actArray = activities;
}

void todayActViewController::viewDidLoad()
{
    ViewController::viewDidLoad();
    theTableView = outlet<TableView>(QStringLiteral("theTableView"));
    m_bgImageView = outlet<ImageView>(QStringLiteral("bgImageView"));
    m_dismissBtn = outlet<Button>(QStringLiteral("dismissBtn"));
    if (m_dismissBtn)
        connect(m_dismissBtn, &QAbstractButton::clicked, this, &todayActViewController::dismissBtnAction);

    m_votes = new ActivityVotes(this);
    connect(m_votes, &ActivityVotes::voteFailed, this, &todayActViewController::voteFailed);
    m_pictures = new ActivityPictures(this);
    connect(m_pictures, &ActivityPictures::pictureArrived, this, &todayActViewController::pictureArrived);

    if (m_bgImageView)
        m_bgImageView->setImageName(CommonUtil::screensize() == 568 ? QStringLiteral("todayAct_568.jpg")
                                                                    : QStringLiteral("todayAct.jpg"));
    m_pictures->load(m_actArray);

    // The first activity opens expanded.
    m_selectedRow = 0;
    if (theTableView) {
        theTableView->setDataSource(this);
        theTableView->setDelegate(this);
        theTableView->setRowHeight(activityCell::kRowHeight);
        theTableView->setSeparatorStyle(TableView::SeparatorNone);
        theTableView->setAutoFillBackground(false);
        theTableView->reloadData();
    }
}

void todayActViewController::dismissBtnAction()
{
    m_votes->cancelAll();
    m_pictures->stop();
    dismissViewControllerAnimated(true);
}

// ---------------------------------------------------------------- rows

int todayActViewController::numberOfRows(TableView *, int)
{
    return int(m_actArray.size());
}

int todayActViewController::heightForRow(TableView *, const IndexPath &indexPath)
{
    if (indexPath.row < 0 || indexPath.row >= m_actArray.size())
        return activityCell::kRowHeight;
    return activityCell::rowHeight(m_actArray.at(indexPath.row), indexPath.row == m_selectedRow);
}

TableViewCell *todayActViewController::cellForRow(TableView *tableView, const IndexPath &indexPath)
{
    auto *cell = qobject_cast<activityCell *>(tableView->dequeueReusableCell(kCellId));
    if (!cell) {
        cell = new activityCell(kCellId);
        connect(cell->supportBtn(), &Button::touchUpInside, this,
                [this](Button *sender) { supportActivity(sender->tag()); });
        connect(cell->actImageBtn(), &Button::touchUpInside, this,
                [this](Button *sender) { TapOnActivityImageView(sender->tag()); });
    }
    if (indexPath.row >= 0 && indexPath.row < m_actArray.size())
        cell->bind(m_actArray.at(indexPath.row), indexPath.row, indexPath.row == m_selectedRow,
                   activityCell::Place::TodayPopup);
    return cell;
}

activityCell *todayActViewController::cellAt(int row) const
{
    return theTableView ? qobject_cast<activityCell *>(theTableView->cellForRow(IndexPath::forRow(row, 0))) : nullptr;
}

void todayActViewController::didSelectRow(TableView *tableView, const IndexPath &indexPath)
{
    tableView->deselectRow(indexPath, false);
    m_selectedRow = m_selectedRow == indexPath.row ? -1 : indexPath.row;
    tableView->reloadData();
}

void todayActViewController::supportActivity(int row)
{
    if (row < 0 || row >= m_actArray.size())
        return;
    if (!m_votes->vote(m_actArray[row], row))
        return;
    if (activityCell *cell = cellAt(row))
        cell->showVote(m_actArray.at(row));
}

void todayActViewController::voteFailed(const QString &actId)
{
    for (int row = 0; row < m_actArray.size(); ++row) {
        activityRule &activity = m_actArray[row];
        if (activity.actId != actId)
            continue;
        ActivityVotes::takeBack(activity);
        if (activityCell *cell = cellAt(row))
            cell->showVote(activity);
    }
}

void todayActViewController::pictureArrived(const QString &imageUrl, const QImage &picture)
{
    for (int row = 0; row < m_actArray.size(); ++row) {
        activityRule &activity = m_actArray[row];
        if (activity.imageUrl != imageUrl)
            continue;
        activity.actImage = picture;
        if (activityCell *cell = cellAt(row))
            cell->showPicture(picture);
    }
}

void todayActViewController::TapOnActivityImageView(int row)
{
    if (row < 0 || row >= m_actArray.size())
        return;
    const activityRule &activity = m_actArray.at(row);
    const QUrl url(activity.link);
    if (activity.link.isEmpty() || !isWebAddress(url))
        return;
    auto *browser = new InAppBrowserController(url);
    browser->setRightBtnFlag(true);
    browser->setComeFrom(QStringLiteral("activity_share"));
    browser->setTitleStr(activity.title);
    browser->setLinkStr(activity.link);
    presentViewController(new NavigationController(browser), true);
}
