#pragma once

#include <QJsonArray>
#include <QPointer>

#include "BaseViewController.h"
#include "HttpRequestDelegate.h"
#include "TableView.h"

#include "Label.h"
#include "TextField.h"

// The invitation-code screen: the player enters the code a friend sent and submits it
// ("giftpack_op", op=msg_activate), so that the friend can claim an invitation gift. The
// region list only shows the regions; the chosen one goes into the label and nowhere else.
// Layout "receiveInviteGiftController".
class receiveInviteGiftController : public BaseViewController,
                                    public HttpRequestDelegate,
                                    public TableViewDataSource,
                                    public TableViewDelegate
{
    Q_OBJECT
public:
    explicit receiveInviteGiftController(QObject *parent = nullptr);

    void setCodeStr(const QString &code) { m_codeStr = code; }
    QString codeStr() const { return m_codeStr; }
    void setTownArray(const QJsonArray &towns) { m_townArray = towns; }

    void viewDidLoad() override;
    void sendBtnAction();

    int numberOfRows(TableView *tableView, int section) override;
    TableViewCell *cellForRow(TableView *tableView, const IndexPath &indexPath) override;
    int heightForRow(TableView *tableView, const IndexPath &indexPath) override { return 30; }
    void didSelectRow(TableView *tableView, const IndexPath &indexPath) override;

    void requestFinished(HttpRequest *request) override;
    void requestFailed(HttpRequest *request) override;

    TextField *theTextField() const { return m_theTextField; }
    TableView *theTableView() const { return m_theTableView; }
    Label *townLabel() const { return m_townLabel; }

private:
    QString m_codeStr;
    QJsonArray m_townArray;
    QPointer<TextField> m_theTextField;
    QPointer<TableView> m_theTableView;
    QPointer<QWidget> m_tapSelectTownView;
    QPointer<Label> m_townLabel;
};
