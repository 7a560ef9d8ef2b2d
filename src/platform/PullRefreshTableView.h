#pragma once

#include <QDateTime>
#include <QPointer>
#include <QString>

#include <functional>

#include "TableView.h"

class QTimer;

// A table with pull-to-refresh above its rows and load-more below them.
//
// Pulling the rows down past their top shows the refresh header; pulling the end of the
// list up past the bottom of the view shows the load-more footer (only while load-more is
// shown). Either part goes Normal -> Pulling -> ReadyToLoad as the pull grows; letting go
// when ready starts a load: the part shows "正在加载...", its "上次更新时间:" line is
// renewed and the list's handler runs. The list says when the load has finished
// (refreshFinished / loadMoreFinished), and the part goes back to rest. A part that is
// loading starts no second load.
//
// The header and footer are drawn in the space the pull uncovers, so they never take a
// row's place. Each part's "上次更新时间:" line is kept in the user defaults
// (RefreshTimeKey / LoadMoreTimeKey), written whenever a load starts and, at set-up, when
// the key is empty.
//
// Usable from layouts as class="PullRefreshTableView".
class PullRefreshTableView : public TableView
{
    Q_OBJECT
public:
    enum State { Normal, Pulling, ReadyToLoad, Loading };
    Q_ENUM(State)

    // How far the rows must be pulled (in points, as they move on screen) to load.
    static constexpr int kTriggerDistance = 65;
    // The height the header and footer keep while loading.
    static constexpr int kPartHeight = 60;

    static inline const QString RefreshTimeKey = QStringLiteral("pull_ToRefresh");
    static inline const QString LoadMoreTimeKey = QStringLiteral("pull_load");

    explicit PullRefreshTableView(QWidget *parent = nullptr);
    ~PullRefreshTableView() override;

    void setRefreshHandler(std::function<void()> handler) { m_refreshHandler = std::move(handler); }
    void setLoadMoreHandler(std::function<void()> handler) { m_loadMoreHandler = std::move(handler); }

    // What letting go of a ready pull does (also for code that loads on its own). Nothing
    // happens while that part is loading, without a handler, or (load-more) while hidden.
    void triggerRefresh();
    void triggerLoadMore();
    // The list's load has finished: the part goes back to rest.
    void refreshFinished();
    void loadMoreFinished();

    bool isLoadMoreHidden() const { return m_loadMoreHidden; }
    void setLoadMoreHidden(bool hidden);

    State refreshState() const { return m_refresh.state; }
    State loadMoreState() const { return m_loadMore.state; }
    QString refreshStateText() const { return stateText(m_refresh.state); }
    QString loadMoreStateText() const { return stateText(m_loadMore.state); }
    QString refreshTimeText() const { return m_refresh.timeText; }
    QString loadMoreTimeText() const { return m_loadMore.timeText; }

    // "加载完成!", "继续拉可以更新", "松开即可更新", "正在加载...".
    static QString stateText(State state);
    // "上次更新时间:yyyy年MM月dd日 上午|下午 hh:mm" (12-hour clock).
    static QString lastUpdatedText(const QDateTime &when);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    enum class Pull { None, Down, Up };
    struct Part
    {
        State state = Normal;
        QString timeText;
        QString key;
    };

    void pullTo(const QPoint &globalPos);
    void endPull();
    void setState(Part &part, State state);
    void renewTime(Part &part);
    int footerTop() const;
    void updateSpinner();
    void drawPart(class QPainter &painter, const QRect &area, const Part &part, bool up) const;

    std::function<void()> m_refreshHandler;
    std::function<void()> m_loadMoreHandler;
    Part m_refresh;
    Part m_loadMore;
    bool m_loadMoreHidden = false;

    // Pull tracking.
    bool m_pullTracking = false;
    bool m_pullOwned = false;      // the press was taken over here (the rows do not scroll)
    bool m_pullCancelling = false; // sending the press target its cancelling release
    Pull m_pull = Pull::None;
    QPoint m_pullPressGlobal;
    QPoint m_pullPressOffset;
    QPointer<QWidget> m_pullPressTarget;

    QTimer *m_spinner = nullptr;
    int m_spinStep = 0;
};
