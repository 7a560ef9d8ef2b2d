#pragma once

#include <QList>
#include <QPointer>
#include <QString>

#include "BaseViewController.h"
#include "Models.h"
#include "TableView.h"

class Button;
class ImageView;
class Label;
class TextView;

// The drops of one map, "掉落宝物", in three difficulty tabs; each harder tab lists its own
// drops first, then those of the easier ones. A drop opens a pop-up with its text.
class mapLeftGoodsController : public BaseViewController, public TableViewDataSource, public TableViewDelegate
{
    Q_OBJECT
public:
    static constexpr int kRowHeight = 60;

    explicit mapLeftGoodsController(QObject *parent = nullptr);

    Q_INVOKABLE void setMapID(const QString &mapId) { mapID = mapId; }

    void viewDidLoad() override;

    // A tab button (by its tag): 0 normal, 1 hard, anything else legendary.
    Q_INVOKABLE void typeBtnACtion(QObject *sender);
    Q_INVOKABLE void hiddenView();

    // The three tabs' lists of a map. A drop that two difficulties list shows once per
    // tab, at its first place.
    struct Tabs
    {
        QList<mapDropRule> normal;
        QList<mapDropRule> hard;
        QList<mapDropRule> legendary;
    };
    static Tabs readTabs(const QString &mapId);
    // The list of the current tab.
    const QList<mapDropRule> &currentList() const;

    int numberOfRows(TableView *tableView, int section) override;
    TableViewCell *cellForRow(TableView *tableView, const IndexPath &indexPath) override;
    int heightForRow(TableView *tableView, const IndexPath &indexPath) override;
    void didSelectRow(TableView *tableView, const IndexPath &indexPath) override;

    QString mapID;
    int type = 0;
    QList<mapDropRule> normalArray;
    QList<mapDropRule> difArray;
    QList<mapDropRule> advArray;

    QPointer<TableView> theTableView;
    QPointer<Button> normalBtn;
    QPointer<Button> difBtn;
    QPointer<Button> advBtn;
    QPointer<QWidget> detailView;
    QPointer<ImageView> imageView;
    QPointer<Label> namelLabel;
    QPointer<Label> desLabel;
    QPointer<TextView> instrTextVIew;
};
