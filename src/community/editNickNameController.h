#pragma once

#include "Button.h"
#include "Label.h"
#include "TextView.h"
#include <QList>
#include <QPointer>

#include "ChatFrames.h"
#include "Models.h"
#include "TableView.h"
#include "TextField.h"
#include "TreeViewNode.h"
#include "socketDelegate.h"
#include "socketViewController.h"


// Edits one item of the signed-in user's own profile and sends it to the chat server as a
// ProfileUpdate: 1 avatar (title only; the hub's hero list picks it), 2 nickname, 3 sex,
// 4 region (a province and city tree), 5 signature (at most 30 UTF-16 units, cut on a
// character boundary). Nickname, sex and region stay until the server echoes the change
// about the user; the signature leaves once sent. A change that finds no connection shows
// "设置失败，稍后重试" and stays.
class editNickNameController : public socketViewController,
                               public socketDelegate,
                               public TextFieldDelegate,
                               public TableViewDataSource,
                               public TableViewDelegate
{
    Q_OBJECT
public:
    static constexpr int kSignatureUnits = 30;

    explicit editNickNameController(QObject *parent = nullptr);
    ~editNickNameController() override;

    void setMyself(const friendRule &record) { myself = record; }
    void setSetType(int type) { setType = type; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // Actions.
    void sexBtnAction(int senderTag);
    void saveSex();
    void textViewDidChange();
    void dismissKeyBoard();
    void goForeground();

    // The region tree.
    void fillNodesArray();
    QList<TreeViewNode> fillChildrenForNode(const QString &provinceId, const QString &provinceName);
    void fillDisplayArray();
    void fillNodeWithChildrenArray(const QList<TreeViewNode> &children);
    void expandCollapseNode(int row);
    void collapseAll();
    void expandAll();

    int setType = 0;
    friendRule myself;
    QString sex;
    QList<TreeViewNode> level0Nodes;
    QList<TreeViewNode> displayArray;

    TextField *nickNamefield() const { return m_nickField; }
    TextView *signTextView() const { return m_signView; }
    Label *wordNumLabel() const { return m_wordNum; }
    TableView *theTableView() const { return m_table; }
    Button *maleBtn() const { return m_male; }
    Button *femaleBtn() const { return m_female; }

    // socketDelegate
    void socketReadSuccess(int command, const QVariantMap &message) override;
    void socketDisConnect() override;
    // TextFieldDelegate
    bool textFieldShouldReturn(TextField *textField) override;
    // The tree's table
    int numberOfRows(TableView *tableView, int section) override { return int(displayArray.size()); }
    TableViewCell *cellForRow(TableView *tableView, const IndexPath &indexPath) override;
    int heightForRow(TableView *, const IndexPath &) override { return 40; }
    void didSelectRow(TableView *tableView, const IndexPath &indexPath) override;

private:
    // Sends the fields as a ProfileUpdate when connected; false (and the toast) otherwise.
    bool sendUpdate(const QList<UserField> &fields);
    void leave();

    QPointer<TextField> m_nickField;
    QPointer<QWidget> m_sexView;
    QPointer<Button> m_male;
    QPointer<Button> m_female;
    QPointer<TextView> m_signView;
    QPointer<Label> m_wordNum;
    QPointer<TableView> m_table;
    bool m_cutting = false;
};
