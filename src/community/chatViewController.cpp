#include "chatViewController.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QTextDocument>

#include <cmath>

#include "ActivityIndicator.h"
#include "AppDelegate.h"
#include "BussinessUtil.h"
#include "Button.h"
#include "ChatConnection.h"
#include "Clock.h"
#include "CommonUtil.h"
#include "DBOperator.h"
#include "EmoteTextLabel.h"
#include "EquipmentButton.h"
#include "Environment.h"
#include "Image.h"
#include "ImageView.h"
#include "KeyboardNotifier.h"
#include "Label.h"
#include "MarkupParser.h"
#include "NavigationItem.h"
#include "NotificationCenter.h"
#include "PageControl.h"
#include "PatternBackground.h"
#include "TapGestureRecognizer.h"
#include "TextMeasure.h"
#include "TextView.h"
#include "Timer.h"
#include "UserDefaults.h"
#include "ViewBorder.h"
#include "ViewCorners.h"
#include "bubble.h"

namespace {

const QString kTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
// A picture file in the chat folder is read only up to these bounds (a bubble shows 75 x 75).
constexpr qint64 kMaxPictureFileBytes = 4 * 1024 * 1024;
constexpr qint64 kMaxPicturePixels = 16'000'000;
constexpr int kPanelHeight = 216;

chatViewController::WidthMeasure &widthMeasure()
{
    static chatViewController::WidthMeasure measure;
    return measure;
}

QFont arial15()
{
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(15);
    return f;
}

QFont systemFont(int size)
{
    QFont f = QApplication::font();
    f.setPixelSize(size);
    return f;
}

bool isPlainFileName(const QString &name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'))
           && name != QLatin1String(".") && name != QLatin1String("..");
}

} // namespace

chatViewController::chatViewController(QObject *parent)
    : socketViewController(QStringLiteral("chatViewController"), parent)
{
    NotificationCenter::defaultCenter().addObserver(this, QStringLiteral("GO_FORGROUND"),
                                                    [this](const Notification &) { goForeground(); });
}

chatViewController::~chatViewController()
{
    NotificationCenter::defaultCenter().removeObserver(this);
}

void chatViewController::setOneLineWidthMeasure(WidthMeasure measure)
{
    widthMeasure() = std::move(measure);
}

QString chatViewController::ownId() const
{
    return UserDefaults::standard().stringValue(QStringLiteral("friend_login_uid"));
}

void chatViewController::goForeground()
{
    if (AppDelegate *app = AppDelegate::shared()) {
        app->setSocketDelegate(this);
        app->setClient();
    }
}

Timer *chatViewController::loadMoreTimer() const
{
    return (m_loadMoreTimer && m_loadMoreTimer->isValid()) ? m_loadMoreTimer.data() : nullptr;
}

// ---- Loading -------------------------------------------------------------------------------

void chatViewController::viewDidLoad()
{
    socketViewController::viewDidLoad();
    navigationItem()->setTitle(m_theFriend.fName);
    m_lastDate = Clock::now();
    m_myself = DBOperator::queryFriend(ownId());
    m_expressionArray = MarkupParser::expressionCodes();

    m_theScrollView = outlet<ScrollView>(QStringLiteral("theScrollView"));
    m_bottomView = outlet<QWidget>(QStringLiteral("bottomView"));
    m_inputTextField = outlet<TextField>(QStringLiteral("inputTextField"));
    m_expressionView = outlet<QWidget>(QStringLiteral("expressionView"));
    m_expressionScrollView = outlet<ScrollView>(QStringLiteral("expressionScrollView"));
    m_pageControl = outlet<PageControl>(QStringLiteral("pageControl"));
    m_fileView = outlet<QWidget>(QStringLiteral("fileView"));
    m_voiceChatView = outlet<QWidget>(QStringLiteral("voiceChatView"));
    m_promptLabel = outlet<Label>(QStringLiteral("promptLabel"));
    m_voiceBtn = outlet<Button>(QStringLiteral("voiceBtn"));

    ViewCorners::apply(m_voiceChatView, 5);
    ViewBorder::apply(m_voiceChatView, 1, QColor(117, 117, 119));
    PatternBackground::apply(m_bottomView, QStringLiteral("friendbottom"));

    m_indicator = new ActivityIndicator(ActivityIndicator::Gray, m_theScrollView->contentView());
    m_indicator->setObjectName(QStringLiteral("loadMoreIndicator"));
    m_indicator->setGeometry(150, 5, 20, 20);
    m_indicator->setHidesWhenStopped(true);
    m_indicator->stopAnimating();
    auto *tap = new TapGestureRecognizer(m_theScrollView);
    connect(tap, &TapGestureRecognizer::recognized, this, [this] { tapTheScrollView(); });

    // The screen itself holds the focus until the player taps the field, so the keyboard
    // does not come up by itself.
    view()->setFocusPolicy(Qt::StrongFocus);
    m_theScrollView->setDelegate(this);
    m_expressionScrollView->setDelegate(this);
    m_inputTextField->setDelegate(this);

    for (const char *name : {"voiceBtn", "expressionBtn", "fileBtn"}) {
        auto *b = outlet<Button>(QString::fromLatin1(name));
        connect(b, &Button::touchUpInside, this, [this](Button *sender) { inputTypeBtnAction(sender->tag()); });
    }
    for (const char *name : {"photoBtn", "cameraBtn", "videoBtn"}) {
        auto *b = outlet<Button>(QString::fromLatin1(name));
        connect(b, &Button::touchUpInside, this, [this](Button *sender) { fileBtnAction(sender->tag()); });
    }
    connect(outlet<Button>(QStringLiteral("sendBtn")), &Button::touchUpInside, this, [this] { sendBtnAction(); });

    m_chatRecordArray.clear();
    m_pageIndex = 0;
    m_originFrame = m_bottomView->geometry();
    m_scrollFrame = m_theScrollView->geometry();
    if (CommonUtil::screensize() != 568) {
        m_originFrame.translate(0, -88);
        m_scrollFrame.setHeight(m_scrollFrame.height() - 88);
    }
    m_bottomView->setGeometry(m_originFrame);
    m_theScrollView->setGeometry(m_scrollFrame);
    // The panels sit along the bottom of the screen, under the raised input bar.
    const int bottom = m_originFrame.y() + m_originFrame.height();
    m_expressionView->setGeometry(0, bottom - kPanelHeight, 320, kPanelHeight);
    m_fileView->setGeometry(0, bottom - kPanelHeight, 320, kPanelHeight);
    m_voiceChatView->move(m_voiceChatView->x(), qMax(0, (m_scrollFrame.height() - m_voiceChatView->height()) / 2));

    NotificationCenter::defaultCenter().addObserver(this, KeyboardNotifier::kWillShow,
                                                    [this](const Notification &n) { keyboardWillShow(n); });
    KeyboardNotifier::shared();
    drawExpressionView();
}

void chatViewController::viewWillAppear(bool animated)
{
    socketViewController::viewWillAppear(animated);
    if (m_pageIndex == 0)
        showProgress();
}

void chatViewController::viewDidAppear(bool animated)
{
    socketViewController::viewDidAppear(animated);
    goForeground();
    if (m_pageIndex == 0) {
        const QList<chatRecordRule> page = DBOperator::coreDataqueryChatRecordBefore(
            m_theFriend.fId, ownId(), chatRecordRule(), managedObjectContext());
        m_chatRecordArray.append(page);
        drawChatScrollView(page);
    }
    tapTheScrollView();
}

void chatViewController::viewWillDisappear(bool animated)
{
    DBOperator::updateChatMessageFlag(m_theFriend.fId);
    if (AppDelegate *app = AppDelegate::shared())
        app->setSocketDelegate(nullptr);
    socketViewController::viewWillDisappear(animated);
}

void chatViewController::loadMore()
{
    chatRecordRule oldest;
    if (!m_chatRecordArray.isEmpty())
        oldest = m_chatRecordArray.constLast();
    const QList<chatRecordRule> page =
        DBOperator::coreDataqueryChatRecordBefore(m_theFriend.fId, ownId(), oldest, managedObjectContext());
    m_chatRecordArray.append(page);
    drawChatScrollView(page);
    m_indicator->stopAnimating();
    m_indicator->hide();
    m_loadingMore = false;
}

void chatViewController::scrollViewDidEndDecelerating(ScrollView *scrollView)
{
    if (scrollView->tag() == 0) {
        if (scrollView->contentOffset().y() == 0 && m_chatRecordArray.size() % 10 == 0 && !m_loadingMore) {
            m_loadingMore = true;
            m_indicator->show();
            m_indicator->raise();
            m_indicator->startAnimating();
            // Belongs to the screen: it never fires once the screen is gone.
            m_loadMoreTimer = Timer::scheduled(1000, false, this, [this] { loadMore(); });
        }
    } else if (scrollView->tag() == 1) {
        const double width = scrollView->width();
        const int page = int(std::floor((scrollView->contentOffset().x() - width / 2) / width)) + 1;
        m_pageControl->setCurrentPage(page);
    }
}

// ---- Laying out ----------------------------------------------------------------------------

void chatViewController::drawChatScrollView(const QList<chatRecordRule> &page)
{
    QWidget *content = m_theScrollView->contentView();
    auto *container = new QWidget(content);
    container->setObjectName(QStringLiteral("chatPage%1").arg(m_pageIndex));
    if (m_pageIndex == 0)
        m_theScrollViewHeight += 30;
    int y = 0;
    for (qsizetype i = page.size() - 1; i >= 0; --i) {
        const chatRecordRule &record = page[i];
        const QDateTime time = QDateTime::fromString(record.time, kTimeFormat);
        // An unreadable time gets no label and leaves lastDate as it was.
        if (time.isValid()) {
            const bool first = i == page.size() - 1;
            if ((first || m_lastDate.secsTo(time) > 300) && record.time.size() >= 16) {
                auto *label = new Label(CommonUtil::cutAtCodePoint(record.time, 16), container);
                label->setObjectName(QStringLiteral("timeLabel"));
                label->setGeometry(100, y, 120, 21);
                label->setFont(systemFont(13));
                label->setAlignment(Qt::AlignCenter);
                label->setStyleSheet(QStringLiteral("color: white; background-color: rgb(200, 200, 200); border-radius: 5px;"));
                y += 25;
            }
            m_lastDate = time;
        }
        const QString kind = record.fromUserId == ownId() ? kOwn : kFriend;
        int height = 0;
        QWidget *row = messageRow(record, kind, container, &height);
        row->move(0, y);
        y += height;
    }
    container->resize(320, y);
    for (QObject *child : content->children()) {
        auto *w = qobject_cast<QWidget *>(child);
        if (!w || w == m_indicator || w == container)
            continue;
        w->move(w->x(), w->y() + y);
    }
    container->move(0, 30);
    container->show();
    m_theScrollViewHeight += y;
    m_theScrollView->setContentSize(QSize(320, m_theScrollViewHeight));
    m_indicator->raise();
    hideProgress();
    if (m_pageIndex == 0)
        scrollRectToVisible(QRect(0, 0, 320, m_theScrollViewHeight));
    else
        scrollRectToVisible(QRect(0, y, 320, 480));
    ++m_pageIndex;
}

void chatViewController::appendRow(const chatRecordRule &record, const QString &kind, const QImage &picture)
{
    int height = 0;
    QWidget *row = messageRow(record, kind, m_theScrollView->contentView(), &height, picture);
    row->move(0, m_theScrollViewHeight);
    row->show();
    m_theScrollViewHeight += height;
    m_theScrollView->setContentSize(QSize(320, m_theScrollViewHeight));
    scrollToEnd();
}

QWidget *chatViewController::messageRow(const chatRecordRule &record, const QString &kind, QWidget *parent, int *height,
                                        const QImage &picture)
{
    const bool own = kind == kOwn;
    auto *row = new QWidget(parent);
    row->setObjectName(own ? QStringLiteral("ownRow") : QStringLiteral("friendRow"));
    auto *frame = new ImageView(Image::named(QStringLiteral("头像底框")), row);
    frame->setGeometry(own ? QRect(273, 3, 45, 45) : QRect(3, 3, 45, 45));
    auto *avatar = new Button(row);
    avatar->setObjectName(QStringLiteral("avatarBtn"));
    avatar->setGeometry(own ? QRect(275, 5, 41, 41) : QRect(5, 5, 41, 41));
    // Avatars are hero ids; anything else names no picture.
    const QString avatarName = own ? m_myself.avatar : m_theFriend.avatar;
    const QString avatarPath = CommonUtil::isPlainPictureId(avatarName) ? BussinessUtil::imagePathByName(avatarName) : QString();
    if (!avatarPath.isEmpty())
        avatar->setImage(Image::fromFile(avatarPath));

    QWidget *bubbleView = nullptr;
    int h = 0;
    switch (record.contentType) {
    case 1:
        bubbleView = showImageMessage(picture.isNull() ? chatPicture(record.content) : picture, kind, row);
        bubbleView->move(own ? 182 : 50, 5);
        h = 97;
        break;
    case 2:
        bubbleView = showVoiceMessage(record.content, kind, row);
        bubbleView->move(own ? 220 : 50, 5);
        h = 55;
        break;
    default: {
        const bool coded = record.content.contains(QLatin1Char('[')) && record.content.contains(QLatin1Char(']'));
        bubbleView = coded ? showExpressionMessage(record.content, kind, row) : showMessage(record.content, kind, row);
        bubbleView->move(own ? 270 - bubbleView->width() : 50, 5);
        h = bubbleView->height() + 15;
        break;
    }
    }
    row->resize(320, h);
    if (height)
        *height = h;
    return row;
}

QWidget *chatViewController::showMessage(const QString &text, const QString &kind, QWidget *parent)
{
    const bool own = kind == kOwn;
    const QFont font = arial15();
    const int w = widthMeasure() ? widthMeasure()(text, font) : QFontMetrics(font).horizontalAdvance(text);
    auto *b = new bubble(parent);
    b->setObjectName(QStringLiteral("textBubble"));
    b->leftORright = kind;
    auto *box = new TextView(b);
    box->setObjectName(QStringLiteral("messageText"));
    box->setEditable(false);
    box->setScrollEnabled(false);
    box->setFont(font);
    box->document()->setDocumentMargin(7);
    box->setStyleSheet(QStringLiteral("background: transparent;"));
    box->viewport()->setAutoFillBackground(false);
    box->setText(text);
    const int x0 = own ? 0 : 10;
    if (w >= 200) {
        const int h = TextMeasure::height(text, font, 195);
        box->setGeometry(x0, 0, 215, h + 14);
        b->resize(220, h + 20);
    } else {
        box->setGeometry(x0, 0, w + 24, 35);
        b->resize(w + 26, 40);
    }
    return b;
}

QWidget *chatViewController::showExpressionMessage(const QString &text, const QString &kind, QWidget *parent)
{
    const bool own = kind == kOwn;
    // Only the emoticon codes become pictures: whatever else was typed ("<" and tags too)
    // stays text. Nothing goes to the pasteboard until the user copies.
    MarkupParser parser;
    AttributedString attributed = parser.attrStringFromCodedText(text, m_expressionArray);
    TextAttributes a;
    a.font = systemFont(15);
    a.paragraph = TextParagraphStyle{Qt::AlignLeft, 4, LineBreakMode::WordWrap};
    attributed.addAttributes(a, 0, attributed.length());

    auto *b = new bubble(parent);
    b->setObjectName(QStringLiteral("emoteBubble"));
    b->leftORright = kind;
    auto *label = new EmoteTextLabel(b);
    label->setObjectName(QStringLiteral("emoteLabel"));
    label->setAttribute(Qt::WA_TranslucentBackground);
    label->setFont(systemFont(15));
    label->setAttString(attributed, parser.images);
    label->setMessageText(text);
    const QSize size = label->sizeThatFits(QSize(200, 0));
    label->setGeometry(own ? 4 : 13, 8, size.width(), size.height());
    if (size.height() > 21)
        b->resize(size.width() + 20, size.height() + 20);
    else
        b->resize(size.width() + 20, 40);
    return b;
}

QWidget *chatViewController::showImageMessage(const QImage &image, const QString &kind, QWidget *parent)
{
    const bool own = kind == kOwn;
    auto *b = new bubble(parent);
    b->setObjectName(QStringLiteral("pictureBubble"));
    b->leftORright = kind;
    b->resize(88, 82);
    auto *view = new ImageView(QPixmap::fromImage(image), b);
    view->setObjectName(QStringLiteral("messagePicture"));
    view->setContentMode(ImageView::ScaleToFill);
    view->setGeometry(own ? 2 : 11, 2, 75, 75);
    ViewCorners::apply(view, 5);
    return b;
}

QWidget *chatViewController::showVoiceMessage(const QString &path, const QString &kind, QWidget *parent)
{
    const bool own = kind == kOwn;
    auto *b = new bubble(parent);
    b->setObjectName(QStringLiteral("voiceBubble"));
    b->leftORright = kind;
    b->resize(50, 40);
    auto *node = new EquipmentButton(b);
    node->setObjectName(own ? QStringLiteral("SenderVoiceNode") : QStringLiteral("ReceiverVoiceNode"));
    node->setImage(own ? QStringLiteral("SenderVoiceNode") : QStringLiteral("ReceiverVoiceNode"));
    node->info = path;
    node->setGeometry(own ? 15 : 11, 10, 20, 20);
    return b;
}

QImage chatViewController::chatPicture(const QString &fileName) const
{
    if (!isPlainFileName(fileName))
        return {};
    const QString path = QStringLiteral("%1/%2").arg(CommonUtil::getChatDirectory(QStringLiteral("chatImage")), fileName);
    const QFileInfo info(path);
    if (!info.isFile() || info.size() <= 0 || info.size() > kMaxPictureFileBytes)
        return {};
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    const QSize size = reader.size();
    if (!size.isValid() || qint64(size.width()) * size.height() > kMaxPicturePixels)
        return {};
    return reader.read();
}

void chatViewController::scrollRectToVisible(const QRect &rect)
{
    // The smallest move that shows the rectangle's bottom, else its top.
    const int viewHeight = m_theScrollView->height();
    int y = m_theScrollView->contentOffset().y();
    if (rect.y() + rect.height() > y + viewHeight)
        y = rect.y() + rect.height() - viewHeight;
    else if (rect.y() < y)
        y = rect.y();
    y = qBound(0, y, m_theScrollView->maximumContentOffset().y());
    m_theScrollView->setContentOffset(QPoint(0, y), false);
}

void chatViewController::scrollToEnd()
{
    scrollRectToVisible(QRect(0, 0, 320, m_theScrollViewHeight));
}

// ---- Sending -------------------------------------------------------------------------------

bool chatViewController::textFieldShouldReturn(TextField *)
{
    sendText();
    return true;
}

void chatViewController::sendBtnAction()
{
    sendText();
    tapTheScrollView();
}

void chatViewController::sendText()
{
    m_expressionView->hide();
    m_inputTextField->resignFirstResponder();
    const QString text = m_inputTextField->text();
    if (text.isEmpty())
        return;
    AppDelegate *app = AppDelegate::shared();
    if (!app || !app->clientConnectFlag()) {
        if (BussinessUtil::internetReachable())
            goForeground();
        CommonUtil::showToast(QStringLiteral("发送失败"));
        return;
    }
    app->writeData(BussinessUtil::getWriteSOcketData(3, m_theFriend.fId, 1, ownId(), 1, 0, 0, text.toUtf8()));
    m_inputTextField->clear();
    chatRecordRule record;
    record.fromUserId = ownId();
    record.toUserId = m_theFriend.fId;
    record.contentType = 0;
    record.content = text;
    record.time = BussinessUtil::currentTime();
    appendRow(record, kOwn);
    DBOperator::coreDataInsertChatRecord(record, managedObjectContext());
    DBOperator::updateUnReadNum(1, m_theFriend.fId, text, record.time);
}

void chatViewController::sendExpression(int tag)
{
    if (tag < 0 || tag >= m_expressionArray.size())
        return;
    m_inputTextField->setText(QStringLiteral("%1%2").arg(m_inputTextField->text(), m_expressionArray[tag]));
}

// ---- Panels --------------------------------------------------------------------------------

void chatViewController::drawExpressionView()
{
    m_expressionScrollView->setContentSize(QSize(1600, 160));
    m_pageControl->setNumberOfPages(5);
    for (int p = 0; p < 5; ++p) {
        auto *page = new QWidget(m_expressionScrollView->contentView());
        page->setObjectName(QStringLiteral("expressionPage%1").arg(p));
        page->setGeometry(320 * p, 0, 320, 160);
        for (int j = 0; j < 3; ++j) {
            for (int k = 0; k < 7; ++k) {
                const int n = 21 * p + 7 * j + k;
                if (n > 99)
                    continue;
                auto *button = new Button(page);
                button->setObjectName(QStringLiteral("expression%1").arg(n));
                button->setGeometry(15 + 44 * k, 20 + 50 * j, 24, 24);
                button->setImage(MarkupParser::pictureName(n));
                button->setTag(n);
                connect(button, &Button::touchUpInside, this, [this](Button *sender) { sendExpression(sender->tag()); });
            }
        }
        m_expressionScrollView->addSubview(page);
    }
}

void chatViewController::setPanelsAtRest()
{
    m_bottomView->setGeometry(m_originFrame);
    m_theScrollView->setGeometry(m_scrollFrame);
}

void chatViewController::raiseBy(int height)
{
    m_bottomView->setGeometry(m_originFrame.translated(0, -height));
    QRect area = m_scrollFrame;
    area.setHeight(m_scrollFrame.height() - height);
    m_theScrollView->setGeometry(area);
}

void chatViewController::keyboardWillShow(const Notification &notification)
{
    // Only while this screen is the one on show.
    if (!isViewLoaded() || !isVisible())
        return;
    const QRect end = notification.userInfo.value(QStringLiteral("endFrame")).toRect();
    raiseBy(end.height());
    scrollToEnd();
}

void chatViewController::textFieldDidEndEditing(TextField *)
{
    setPanelsAtRest();
}

void chatViewController::inputTypeBtnAction(int tag)
{
    if (tag < 0 || tag > 2)
        return;
    m_inputTextField->resignFirstResponder();
    if (tag == 0) {
        m_voiceChatView->setVisible(!m_voiceChatView->isVisible());
        if (m_voiceChatView->isVisible())
            m_voiceChatView->raise();
        m_voiceBtn->setImage(m_voiceChatView->isVisible() ? QStringLiteral("keyboardBtn") : QStringLiteral("voiceBtn"));
        return;
    }
    QWidget *mine = tag == 1 ? m_expressionView.data() : m_fileView.data();
    QWidget *other = tag == 1 ? m_fileView.data() : m_expressionView.data();
    if (m_bottomView->y() == m_originFrame.y()) {
        mine->show();
        mine->raise();
        other->hide();
        raiseBy(kPanelHeight);
        scrollToEnd();
    } else if (mine->isHidden()) {
        other->hide();
        mine->show();
        mine->raise();
    } else {
        mine->hide();
        other->hide();
        setPanelsAtRest();
    }
}

void chatViewController::tapTheScrollView()
{
    if (!isViewLoaded())
        return;
    m_inputTextField->resignFirstResponder();
    if (view()->isVisible())
        view()->setFocus(Qt::OtherFocusReason);
    m_expressionView->hide();
    m_fileView->hide();
    setPanelsAtRest();
}

// ---- Pictures ------------------------------------------------------------------------------

void chatViewController::fileBtnAction(int tag)
{
    if (tag == 2)
        return;
    auto *picker = new ImagePickerController;
    picker->setObjectName(QStringLiteral("imagePicker"));
    if (tag == 0 || tag == 1) {
        const auto source = tag == 0 ? ImagePickerController::PhotoLibrary : ImagePickerController::Camera;
        if (ImagePickerController::isSourceTypeAvailable(source)) {
            picker->setSourceType(source);
            picker->setMediaTypes(ImagePickerController::availableMediaTypesForSourceType(source));
        }
    }
    picker->setAllowsEditing(true);
    picker->setModalTransitionStyle(ImagePickerController::CoverVertical);
    picker->setDelegate(this);
    m_picker = picker;
    presentViewController(picker, true);
}

void chatViewController::closePicker()
{
    if (m_picker)
        m_picker->dismissViewControllerAnimated(true);
    m_picker = nullptr;
}

void chatViewController::imagePickerControllerDidCancel(ImagePickerController *)
{
    closePicker();
}

void chatViewController::imagePickerController(ImagePickerController *, const QVariantMap &info)
{
    if (info.value(QStringLiteral("mediaType")).toString() != ImagePickerController::kImageType) {
        CommonUtil::showToast(QStringLiteral("暂不支持视频"));
        closePicker();
        return;
    }
    AppDelegate *app = AppDelegate::shared();
    if (!app || !app->clientConnectFlag()) {
        closePicker();
        tapTheScrollView();
        CommonUtil::showToast(QStringLiteral("未连接，发送失败"));
        if (app && BussinessUtil::internetReachable() && app->clientConnectFlag())
            goForeground();
        return;
    }
    // The picture as taken, not an edited copy. An unreadable one sends nothing.
    const QImage original = info.value(QStringLiteral("originalImage")).value<QImage>();
    if (original.isNull() || original.width() <= 0) {
        closePicker();
        return;
    }
    const int height = qMax(1, int(120.0 * original.height() / original.width()));
    const QImage scaled = CommonUtil::imageWithImage(original, QSize(120, height));
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        scaled.save(&buffer, "PNG");
    }
    const QString name = BussinessUtil::chatImageName();
    const QString path = CommonUtil::getChatDirectory(QStringLiteral("chatImage")) + QStringLiteral("/%1").arg(name);
    // Created here and only here, readable by its owner only.
    QFile file(path);
    bool written = !png.isEmpty() && file.open(QIODevice::WriteOnly | QIODevice::NewOnly);
    if (written) {
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        written = file.write(png) == png.size() && file.flush();
        file.close();
        if (!written)
            QFile::remove(path);
    }
    if (!written) {
        closePicker();
        return;
    }
    app->writeData(BussinessUtil::getWriteSOcketData(3, m_theFriend.fId, 1, ownId(), 1, 1, 0, png));
    chatRecordRule record;
    record.fromUserId = ownId();
    record.toUserId = m_theFriend.fId;
    record.contentType = 1;
    record.content = name;
    record.time = BussinessUtil::currentTime();
    DBOperator::coreDataInsertChatRecord(record, managedObjectContext());
    DBOperator::updateUnReadNum(1, m_theFriend.fId, QStringLiteral("图片"), record.time);
    appendRow(record, kOwn, scaled);
    closePicker();
}

// ---- Socket --------------------------------------------------------------------------------

void chatViewController::socketReadSuccess(int command, const QVariantMap &message)
{
    if (command == 3) {
        const chatRecordRule record = message.value(QStringLiteral("content")).value<chatRecordRule>();
        if (record.fromUserId != m_theFriend.fId || record.fromUserId.isEmpty())
            return;
        QString last;
        switch (record.contentType) {
        case 0: last = record.content; break;
        case 1: last = QStringLiteral("图片"); break;
        case 2: last = QStringLiteral("语音消息"); break;
        default: return;
        }
        if (isViewLoaded())
            appendRow(record, kFriend);
        DBOperator::updateUnReadNum(1, record.fromUserId, last, record.time);
    } else if (command == 8) {
        if (message.value(QStringLiteral("content")).toInt() == 1) {
            if (AppDelegate *app = AppDelegate::shared())
                app->writeData(BussinessUtil::getWriteSOcketData(29, QStringLiteral("server"), 0, ownId(), 1, 0, 0));
        } else {
            navigationItem()->setTitle(QStringLiteral("未连接..."));
        }
    }
}

void chatViewController::socketDisConnect()
{
    navigationItem()->setTitle(QStringLiteral("未连接..."));
}
