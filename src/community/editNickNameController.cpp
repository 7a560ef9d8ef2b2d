/*
 * Edits one field of the signed-in user's profile, chosen by setType before viewDidLoad runs.
 * viewDidLoad hides every editor and shows only the one for that type, and each editor's change
 * goes through sendUpdate, which writes a ProfileUpdate over the AppDelegate's connection. The
 * screen makes itself the connection's socket delegate on appear and on the GO_FORGROUND
 * notification, and gives that role up on disappear or destruction only if it still holds it.
 * socketReadSuccess leaves the screen when the server echoes the user's id. The region editor
 * keeps a province tree in level0Nodes and rebuilds the flat row list displayArray from it after
 * each expand or collapse.
 */
#include "editNickNameController.h"

#include "AppDelegate.h"
#include "BarButtonItem.h"
#include "BussinessUtil.h"
#include "Button.h"
#include "ChatConnection.h"
#include "CommonUtil.h"
#include "DBOperator.h"
#include "ImageView.h"
#include "Label.h"
#include "NavigationController.h"
#include "NavigationItem.h"
#include "NotificationCenter.h"
#include "TableViewCell.h"
#include "TextView.h"
#include "UserDefaults.h"
#include "ViewBorder.h"
#include "ViewCorners.h"

namespace {

// Indexed by setType; slot 0 is never used as a title because viewDidLoad only reads indexes 1 to
// 5.
const char *const kTitles[6] = {"", "设置头像", "编辑昵称", "编辑性别", "地区", "签名"};

// Keeps the signature on one line: line feeds, carriage returns and the Unicode line and paragraph
// separators all go, so "a\r\nb" becomes "ab".
QString withoutLineBreaks(QString text)
{
    text.remove(QLatin1Char('\n'));
    text.remove(QLatin1Char('\r'));
    text.remove(QChar(0x2028));
    text.remove(QChar(0x2029));
    return text;
}

} // namespace

editNickNameController::editNickNameController(QObject *parent)
    : socketViewController(QStringLiteral("editNickNameController"), parent)
{
    // Coming back to the foreground claims the connection again, just as viewWillAppear does.
    NotificationCenter::defaultCenter().addObserver(this, QStringLiteral("GO_FORGROUND"),
                                                    [this](const Notification &) { goForeground(); });
}

editNickNameController::~editNickNameController()
{
    AppDelegate *app = AppDelegate::shared();
    // Clears the delegate only while it still points at this screen, so a screen that has taken
    // over the connection keeps it.
    if (app && app->chatConnection() && app->chatConnection()->thesocketdelegate() == static_cast<socketDelegate *>(this))
        app->setSocketDelegate(nullptr);
}

void editNickNameController::viewDidLoad()
{
    socketViewController::viewDidLoad();
    Layout *l = layout();
    m_nickField = l->outlet<TextField>(QStringLiteral("nickNamefield"));
    m_sexView = l->outlet<QWidget>(QStringLiteral("sexView"));
    m_male = l->outlet<Button>(QStringLiteral("maleBtn"));
    m_female = l->outlet<Button>(QStringLiteral("femaleBtn"));
    m_signView = l->outlet<TextView>(QStringLiteral("signTextView"));
    m_wordNum = l->outlet<Label>(QStringLiteral("wordNumLabel"));
    m_table = l->outlet<TableView>(QStringLiteral("theTableView"));
    // Every editor starts hidden, and the switch below shows just the one for setType; outlets
    // missing from the layout are skipped.
    for (QWidget *w : {static_cast<QWidget *>(m_nickField.data()), m_sexView.data(),
                       static_cast<QWidget *>(m_signView.data()), static_cast<QWidget *>(m_wordNum.data()),
                       static_cast<QWidget *>(m_table.data())}) {
        if (w)
            w->hide();
    }
    // The range check keeps the kTitles index in bounds; any other setType keeps the default
    // title.
    if (setType >= 1 && setType <= 5)
        setTitle(QString::fromUtf8(kTitles[setType]));

    switch (setType) {
    case 2:
        if (m_nickField) {
            m_nickField->setDelegate(this);
            m_nickField->setText(myself.nickName);
            m_nickField->show();
            m_nickField->becomeFirstResponder();
        }
        break;
    case 3: {
        // Only the sex editor has a save button. Tapping a sex button just changes the local sex
        // value, and saveSex is what sends it.
        auto *save = new Button;
        save->setObjectName(QStringLiteral("saveBtn"));
        save->resize(50, 32);
        save->setBackgroundImage(QStringLiteral("rightBtnBG"));
        save->setTitle(QStringLiteral("保存"));
        save->setTitleColor(Qt::white, Button::Normal);
        QFont f = save->font();
        f.setPixelSize(14);
        save->setFont(f);
        connect(save, &QAbstractButton::clicked, this, [this] { saveSex(); });
        navigationItem()->setRightBarButtonItem(new BarButtonItem(save));
        if (m_sexView) {
            ViewBorder::apply(m_sexView, 1, Qt::lightGray);
            ViewCorners::apply(m_sexView, 10);
            m_sexView->show();
        }
        for (Button *b : {m_male.data(), m_female.data()}) {
            if (b) {
                const int tag = b->tag();
                // The tag is read once here; sexBtnAction maps tag 0 to "F" and any other tag to
                // "M".
                connect(b, &QAbstractButton::clicked, this, [this, tag] { sexBtnAction(tag); });
            }
        }
        // Preselects the stored sex: "女" gives tag 0 and so "F"; any other value, empty included,
        // gives "M".
        sexBtnAction(myself.sex == QStringLiteral("女") ? 0 : 1);
        break;
    }
    case 4:
        if (m_table) {
            m_table->setRowHeight(40);
            m_table->setDataSource(this);
            m_table->setDelegate(this);
            m_table->show();
        }
        // The tree and its flat rows are built before reloadData, so numberOfRows already counts
        // the provinces.
        fillNodesArray();
        fillDisplayArray();
        if (m_table)
            m_table->reloadData();
        break;
    case 5:
        if (m_signView) {
            ViewBorder::apply(m_signView, 1, Qt::black);
            ViewCorners::apply(m_signView, 5);
            m_signView->setText(myself.perSign);
            // Typing goes on after the signature as it stands.
            m_signView->moveCursor(QTextCursor::End);
            m_signView->show();
            m_signView->setFocus();
            connect(m_signView, &QTextEdit::textChanged, this, [this] { textViewDidChange(); });
        }
        if (m_wordNum) {
            // The counter shows the UTF-16 units left, measured with the same size() that
            // textViewDidChange uses.
            m_wordNum->setText(QString::number(kSignatureUnits - int(myself.perSign.size())));
            m_wordNum->show();
        }
        break;
    default:
        break;
    }
}

void editNickNameController::viewWillAppear(bool animated)
{
    socketViewController::viewWillAppear(animated);
    goForeground();
}

// The delegate is set before setClient, so the replies to the connection it asks for reach this
// screen.
void editNickNameController::goForeground()
{
    if (AppDelegate *app = AppDelegate::shared()) {
        app->setSocketDelegate(this);
        app->setClient();
    }
}

void editNickNameController::viewWillDisappear(bool animated)
{
    socketViewController::viewWillDisappear(animated);
    AppDelegate *app = AppDelegate::shared();
    if (app && app->chatConnection() && app->chatConnection()->thesocketdelegate() == static_cast<socketDelegate *>(this))
        app->setSocketDelegate(nullptr);
}

void editNickNameController::leave()
{
    // Pops only when a screen lies below this one; as the stack's root it stays.
    if (NavigationController *nav = navigationController(); nav && nav->viewControllers().size() > 1)
        nav->popViewControllerAnimated(true);
}

bool editNickNameController::sendUpdate(const QList<UserField> &fields)
{
    AppDelegate *app = AppDelegate::shared();
    // With no connection nothing is written and the toast shows. A true result means the request
    // was written, not that the server accepted it.
    if (!app || !app->clientConnectFlag()) {
        CommonUtil::showToast(QStringLiteral("设置失败，稍后重试"));
        return false;
    }
    UserRecord record;
    record.fields = fields;
    app->writeData(BussinessUtil::getWriteSOcketData(int(SocketCommand::ProfileUpdate), QStringLiteral("server"), 0,
                                                     myself.fId, 1, 0, 0, BussinessUtil::userRecordData(record)));
    return true;
}

// ---- Nickname -------------------------------------------------------------------------------

bool editNickNameController::textFieldShouldReturn(TextField *textField)
{
    textField->resignFirstResponder();
    const QString text = textField->text();
    // An unchanged nickname leaves without a request. An empty one is ignored and the screen
    // stays, with the keyboard already dismissed.
    if (text == myself.nickName) {
        leave();
        return true;
    }
    if (text.isEmpty())
        return true;
    sendUpdate({UserField::text(UserField::NickName, text)});
    return true;
}

// ---- Sex ------------------------------------------------------------------------------------

void editNickNameController::sexBtnAction(int senderTag)
{
    // Shows the check image on the chosen button and clears it from the other.
    sex = senderTag != 0 ? QStringLiteral("M") : QStringLiteral("F");
    if (m_male)
        m_male->setImage(sex == QLatin1String("M") ? QStringLiteral("sexC") : QString());
    if (m_female)
        m_female->setImage(sex == QLatin1String("F") ? QStringLiteral("sexC") : QString());
}

void editNickNameController::saveSex()
{
    sendUpdate({UserField::text(UserField::Sex, sex)});
}

// ---- Signature ------------------------------------------------------------------------------

void editNickNameController::textViewDidChange()
{
    // setText during a cut fires textChanged again, and m_cutting stops that nested call from
    // cutting a second time.
    if (m_cutting || !m_signView)
        return;
    const QString text = m_signView->text();
    // A typed Return, which leaves the text ending in a newline, finishes editing instead of
    // adding a line.
    if (text.endsWith(QLatin1Char('\n'))) {
        dismissKeyBoard();
        return;
    }
    // For example, 25 units sets the counter to 5. At 31 units the counter shows 0 and the text is
    // cut back to 30 units on a code point boundary, so a surrogate pair is never split.
    if (text.size() <= kSignatureUnits) {
        if (m_wordNum)
            m_wordNum->setText(QString::number(kSignatureUnits - int(text.size())));
        return;
    }
    if (m_wordNum)
        m_wordNum->setText(QStringLiteral("0"));
    m_cutting = true;
    m_signView->setText(CommonUtil::cutAtCodePoint(text, kSignatureUnits));
    m_signView->moveCursor(QTextCursor::End);
    m_cutting = false;
}

void editNickNameController::dismissKeyBoard()
{
    if (!m_signView)
        return;
    m_signView->clearFocus();
    // The text is cleaned and cut again so the value sent is one line of at most 30 units. If it
    // matches the stored signature the screen leaves without sending; if it is empty the screen
    // stays. After a successful send it leaves at once, without waiting for the echo.
    const QString text = CommonUtil::cutAtCodePoint(withoutLineBreaks(m_signView->text()), kSignatureUnits);
    if (text == myself.perSign) {
        leave();
        return;
    }
    if (text.isEmpty())
        return;
    if (sendUpdate({UserField::text(UserField::PerSign, text)}))
        leave();
}

// ---- Region tree ----------------------------------------------------------------------------

void editNickNameController::fillNodesArray()
{
    level0Nodes.clear();
    // Level "0" rows are the provinces. Each province's aid is then used as the level to query its
    // cities, and every province starts collapsed.
    for (const areaRule &province : DBOperator::cityArrayBylevel(QStringLiteral("0"))) {
        TreeViewNode node;
        node.nodeLevel = 0;
        node.nodeObject = province.name;
        node.oid = province.aid;
        node.isExpanded = false;
        node.nodeChildren = fillChildrenForNode(province.aid, province.name);
        level0Nodes << node;
    }
}

QList<TreeViewNode> editNickNameController::fillChildrenForNode(const QString &provinceId, const QString &provinceName)
{
    QList<TreeViewNode> children;
    for (const areaRule &city : DBOperator::cityArrayBylevel(provinceId)) {
        TreeViewNode node;
        node.nodeLevel = 1;
        node.nodeObject = city.name;
        // A city's oid holds its province's name, so a selected city can send both province and
        // city.
        node.oid = provinceName;
        // Cities have no children, so marking them expanded adds no rows.
        node.isExpanded = true;
        children << node;
    }
    return children;
}

void editNickNameController::fillDisplayArray()
{
    // Flattens the tree depth-first: each node is followed by its children only while it is
    // expanded.
    displayArray.clear();
    for (const TreeViewNode &node : std::as_const(level0Nodes)) {
        displayArray << node;
        if (node.isExpanded)
            fillNodeWithChildrenArray(node.nodeChildren);
    }
}

void editNickNameController::fillNodeWithChildrenArray(const QList<TreeViewNode> &children)
{
    for (const TreeViewNode &child : children) {
        displayArray << child;
        if (child.isExpanded)
            fillNodeWithChildrenArray(child.nodeChildren);
    }
}

void editNickNameController::expandCollapseNode(int row)
{
    if (row < 0 || row >= displayArray.size())
        return;
    // displayArray holds copies, so the toggle must be applied to the matching node in
    // level0Nodes. The match uses level, oid and name, and only top-level nodes are searched.
    const TreeViewNode shown = displayArray.at(row);
    for (TreeViewNode &node : level0Nodes) {
        if (node.nodeLevel == shown.nodeLevel && node.oid == shown.oid && node.nodeObject == shown.nodeObject) {
            node.isExpanded = !node.isExpanded;
            break;
        }
    }
    fillDisplayArray();
    if (m_table)
        m_table->reloadData();
}

void editNickNameController::collapseAll()
{
    for (TreeViewNode &node : level0Nodes)
        node.isExpanded = false;
    fillDisplayArray();
    if (m_table)
        m_table->reloadData();
}

void editNickNameController::expandAll()
{
    fillNodesArray();
    fillDisplayArray();
    if (m_table)
        m_table->reloadData();
}

TableViewCell *editNickNameController::cellForRow(TableView *tableView, const IndexPath &p)
{
    // Cells are reused by identifier. Their label and expander are created once and found again by
    // object name.
    TableViewCell *cell = tableView->dequeueReusableCell(QStringLiteral("treeNodeCell"));
    if (!cell) {
        cell = new TableViewCell(TableViewCell::StyleDefault, QStringLiteral("treeNodeCell"));
        cell->resize(320, 40);
        auto *label = new Label(cell->contentView());
        label->setObjectName(QStringLiteral("treeNodeLabel"));
        label->setProperty("tag", 1);
        label->setWordWrap(true);
        label->setAttribute(Qt::WA_TranslucentBackground);
        auto *expander = new ImageView(cell->contentView());
        expander->setObjectName(QStringLiteral("treeNodeExpander"));
        expander->setTag(2);
    }
    const TreeViewNode &node = displayArray.at(p.row);
    auto *label = cell->contentView()->findChild<Label *>(QStringLiteral("treeNodeLabel"));
    auto *expander = cell->contentView()->findChild<ImageView *>(QStringLiteral("treeNodeExpander"));
    const bool province = node.nodeLevel == 0;
    // Provinces are indented to 20 and cities to 70. The expander shows Open or Close only for
    // nodes that have children.
    label->setGeometry(province ? 20 : 70, 0, province ? 298 : 248, 40);
    label->setText(node.nodeObject);
    expander->setGeometry(province ? 2 : 52, 10, 15, 15);
    if (node.nodeChildren.isEmpty())
        expander->setImage(QPixmap());
    else
        expander->setImageName(node.isExpanded ? QStringLiteral("Open") : QStringLiteral("Close"));
    return cell;
}

void editNickNameController::didSelectRow(TableView *tableView, const IndexPath &p)
{
    tableView->deselectRow(p, true);
    // The row is deselected before the bounds check, so an out-of-range tap still clears the
    // selection.
    if (p.row < 0 || p.row >= displayArray.size())
        return;
    const TreeViewNode node = displayArray.at(p.row);
    // A node with children only toggles. For a leaf, a province with no cities sends its own name
    // as both province and city, and a city sends its province name taken from oid.
    if (!node.nodeChildren.isEmpty()) {
        expandCollapseNode(p.row);
        return;
    }
    const QString province = node.nodeLevel == 0 ? node.nodeObject : node.oid;
    sendUpdate({UserField::text(UserField::Province, province), UserField::text(UserField::City, node.nodeObject)});
}

// ---- Socket messages ------------------------------------------------------------------------

void editNickNameController::socketReadSuccess(int command, const QVariantMap &message)
{
    const QVariant content = message.value(QStringLiteral("content"));
    if (command == int(SocketCommand::ProfileUpdate)) {
        // Leaves only when the echo names this user. The non-empty check keeps an empty id from
        // matching empty content.
        if (content.toString() == myself.fId && !myself.fId.isEmpty())
            leave();
        return;
    }
    if (command != int(SocketCommand::SocketLogin))
        return;
    // A login reply of 1 is followed by a PostLogin carrying the stored login uid; any other reply
    // shows the not-connected title.
    if (content.toInt() == 1) {
        if (AppDelegate *app = AppDelegate::shared())
            app->writeData(BussinessUtil::getWriteSOcketData(
                int(SocketCommand::PostLogin), QStringLiteral("server"), 0,
                UserDefaults::standard().stringValue(QStringLiteral("friend_login_uid")), 1, 0, 0));
    } else {
        setTitle(QStringLiteral("未连接..."));
    }
}

void editNickNameController::socketDisConnect()
{
    setTitle(QStringLiteral("未连接..."));
}
