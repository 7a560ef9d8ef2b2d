#include "chatViewController.h"

#include <QApplication>
#include <QBuffer>
#include <QCache>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QImageReader>
#include <QTextDocument>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

#include "ActivityIndicator.h"
#include "AppDelegate.h"
#include "BussinessUtil.h"
#include "Button.h"
#include "ChatConnection.h"
#include "Clock.h"
#include "CommonUtil.h"
#include "DBChatBatch.h"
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
#include "SerialPool.h"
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
// A picture file in the chat folder is read only up to these bounds (a bubble shows 75 x 75):
// every picture the connection stores fits them. It stores a received picture of at most
// kMaxChatPicturePixels again as PNG, which takes at most 8 bytes a pixel (16-bit RGBA) and a
// filter byte a row, deflated with a few bytes of framing per block.
constexpr qint64 kMaxPicturePixels = BussinessUtil::kMaxChatPicturePixels;
constexpr qint64 kMaxPictureFileBytes = kMaxPicturePixels * 9 + 16 * 1024 * 1024;
constexpr int kPictureSide = 75;
constexpr int kPanelHeight = 216;
// Pictures as shown, for every chat screen: 150 x 150 pixels take 90 KB.
constexpr qsizetype kPictureCacheBytes = 24 * 1024 * 1024;
const char *const kReuseProperty = "reuseIdentifier";
const char *const kPictureProperty = "pictureFile";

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

// What a message's row shows, and so which rows can show it again.
enum class RowStyle { Text, Expression, Picture, Voice };

RowStyle rowStyle(const chatRecordRule &record)
{
    switch (record.contentType) {
    case 1: return RowStyle::Picture;
    case 2: return RowStyle::Voice;
    default: break;
    }
    const bool coded = record.content.contains(QLatin1Char('[')) && record.content.contains(QLatin1Char(']'));
    return coded ? RowStyle::Expression : RowStyle::Text;
}

const char *styleName(RowStyle style)
{
    switch (style) {
    case RowStyle::Text: return "text";
    case RowStyle::Expression: return "expression";
    case RowStyle::Picture: return "picture";
    case RowStyle::Voice: return "voice";
    }
    return "text";
}

QString rowIdentifier(const chatRecordRule &record, bool own)
{
    return QStringLiteral("%1/%2").arg(own ? QLatin1String("own") : QLatin1String("friend"),
                                       QLatin1String(styleName(rowStyle(record))));
}

RowStyle styleOf(const QString &identifier)
{
    const QString name = identifier.section(QLatin1Char('/'), 1);
    for (RowStyle style : {RowStyle::Expression, RowStyle::Picture, RowStyle::Voice}) {
        if (name == QLatin1String(styleName(style)))
            return style;
    }
    return RowStyle::Text;
}

// A plain text's bubble and the text box in it. A text wider than 200 points on one line,
// or of several lines, is wrapped at 195, so that every character shows; the box shows the
// lines as they were measured. The bubble is no taller than a row may be: a text taller than
// that shows the lines that fit.
ChatTextBubble textBubble(const QString &text)
{
    const QFont font = arial15();
    TextMeasure::PlainTextPtr lines = TextMeasure::layOutPlainText(text, font, 195);
    bool wrapped = std::any_of(text.cbegin(), text.cend(), TextMeasure::endsLine);
    int w = 0;
    if (!wrapped) {
        // A text that takes more than three lines at 195 is wider than 200 on one; a
        // shorter one is measured whole, as its characters join when laid out together.
        w = lines->lines.size() > 3 ? INT_MAX : QFontMetrics(font).horizontalAdvance(text);
        wrapped = w >= 200;
    }
    if (wrapped) {
        const int h = qMin(lines->height, chatViewController::kMaxRowHeight - 15 - 20);
        return {QSize(220, h + 20), QSize(215, h + 14), std::move(lines), nullptr};
    }
    // One line, in the box less its margins.
    return {QSize(w + 26, 40), QSize(w + 24, 35), TextMeasure::layOutPlainText(text, font, w + 10), nullptr};
}

// The bubble of a text whose lines are still coming: as high as one line's.
ChatTextBubble placeholderBubble()
{
    return {QSize(220, 40), QSize(215, 34), nullptr, nullptr};
}

// The text with its emoticon codes as pictures, in the system font 15 with a line spacing
// of 4.
AttributedString codedText(const QString &text, const QStringList &codes, QList<QVariantMap> *images)
{
    MarkupParser parser;
    AttributedString attributed = parser.attrStringFromCodedText(text, codes);
    TextAttributes a;
    a.font = systemFont(15);
    a.paragraph = TextParagraphStyle{Qt::AlignLeft, 4, LineBreakMode::WordWrap};
    attributed.addAttributes(a, 0, attributed.length());
    *images = parser.images;
    return attributed;
}

// What laying out a text with emoticon codes takes from the main thread.
struct Coding
{
    QStringList codes;
    LinkDetector::Types links;
};

// The bubble of a text with emoticon codes and the label in it, as high as the label's text
// (no higher than a row may be: the label's text is measured within a bounded height), and
// at least one line high.
ChatTextBubble expressionBubble(const QString &text, const Coding &coding)
{
    QList<QVariantMap> images;
    const AttributedString coded = codedText(text, coding.codes, &images);
    EmoteTextLayoutPtr laid = EmoteTextLabel::layOut(coded, images, 200, systemFont(15), coding.links);
    const QSize label = laid->size;
    const QSize bubble(label.width() + 20, label.height() > 21 ? label.height() + 20 : 40);
    return {bubble, label, nullptr, std::move(laid)};
}

QString lastMessageText(const chatRecordRule &record)
{
    switch (record.contentType) {
    case 1: return QStringLiteral("图片");
    case 2: return QStringLiteral("语音消息");
    default: return record.content;
    }
}

struct PictureCache
{
    QCache<QString, QImage> images{kPictureCacheBytes};
    // Files being read, and the screens that show them.
    QHash<QString, QList<QPointer<chatViewController>>> waiting;
    int reads = 0;
    chatViewController::PictureSource source;
};

PictureCache &pictureCache()
{
    static PictureCache cache;
    return cache;
}

// One picture at a time: a received picture may take its full size in memory while it is
// read, and the pool of the painter is left alone.
QThreadPool &pictureReaders()
{
    static QThreadPool *pool = newSerialPool();
    return *pool;
}

// One text at a time: the chat's long texts are laid out here, off the main thread and off the
// pool of the painter.
QThreadPool &textLayouts()
{
    static QThreadPool *pool = newSerialPool();
    return *pool;
}

// A picture of the chat folder at the size given, or a null picture for a file that is
// missing, too large, of too many pixels or unreadable. Runs on a worker.
QImage readChatPicture(const QString &path, const QSize &size)
{
    if (path.isEmpty())
        return {};
    const QFileInfo info(path);
    if (!info.isFile() || info.size() <= 0 || info.size() > kMaxPictureFileBytes)
        return {};
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    const QSize full = reader.size();
    if (!full.isValid() || qint64(full.width()) * full.height() > kMaxPicturePixels)
        return {};
    reader.setScaledSize(size);
    QImage picture = reader.read();
    if (!picture.isNull() && picture.size() != size)
        picture = picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return picture;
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
    m_alive->store(false);
    NotificationCenter::defaultCenter().removeObserver(this);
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
    // A pull at the top asks for older messages, however short the conversation.
    m_theScrollView->setBouncesAtTop(true);
    connect(m_theScrollView, &ScrollView::contentOffsetChanged, this, [this] { layoutVisibleRows(); });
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
    flushReceived();
    DBOperator::updateChatMessageFlag(m_theFriend.fId);
    if (AppDelegate *app = AppDelegate::shared())
        app->setSocketDelegate(nullptr);
    socketViewController::viewWillDisappear(animated);
}

void chatViewController::storeOwn(chatRecordRule *record)
{
    // Stored with its store id, so that a pull knows where it stands.
    QStringList cids;
    if (DBChatBatch::insertChatRecords({*record}, managedObjectContext(), QString(), &cids))
        record->cid = cids.value(0);
}

chatRecordRule chatViewController::oldestShown() const
{
    // The store's order: by time (none before any), then by store id; a message that was not
    // stored (no id) counts by its time alone.
    const auto before = [](const chatRecordRule &a, const chatRecordRule &b) {
        if (a.time.isNull() != b.time.isNull())
            return a.time.isNull();
        if (a.time != b.time)
            return a.time < b.time;
        bool aStored = false, bStored = false;
        const qint64 aId = a.cid.toLongLong(&aStored), bId = b.cid.toLongLong(&bStored);
        if (aStored != bStored)
            return aStored;
        return aStored && aId < bId;
    };
    const chatRecordRule *oldest = nullptr;
    for (const ChatLine &line : m_lines) {
        if (line.kind == ChatLine::Message && (!oldest || before(line.record, *oldest)))
            oldest = &line.record;
    }
    return oldest ? *oldest : chatRecordRule();
}

void chatViewController::loadMore()
{
    // The page before the oldest message on screen, whether it came with a page or was sent
    // or received here.
    const QList<chatRecordRule> page =
        DBOperator::coreDataqueryChatRecordBefore(m_theFriend.fId, ownId(), oldestShown(), managedObjectContext());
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
    if (m_pageIndex == 0)
        m_theScrollViewHeight += 30;
    // The page goes under the 30-point strip, above everything laid out so far.
    QList<ChatLine> added;
    QList<TextToLayOut> away;
    qsizetype atOnce = kLayOutAtOnce;
    int y = 30;
    for (qsizetype i = page.size() - 1; i >= 0; --i) {
        const chatRecordRule &record = page[i];
        const QDateTime time = QDateTime::fromString(record.time, kTimeFormat);
        // An unreadable time gets no label and leaves lastDate as it was.
        if (time.isValid()) {
            const bool first = i == page.size() - 1;
            if ((first || m_lastDate.secsTo(time) > 300) && record.time.size() >= 16) {
                ChatLine label;
                label.kind = ChatLine::Time;
                label.y = y;
                label.height = 25;
                label.page = m_pageIndex;
                label.time = CommonUtil::cutAtCodePoint(record.time, 16);
                added.append(label);
                y += 25;
            }
            m_lastDate = time;
        }
        ChatLine row;
        row.y = y;
        row.page = m_pageIndex;
        row.record = record;
        row.bubbleKind = record.fromUserId == ownId() ? kOwn : kFriend;
        measureLine(row, &atOnce, &away);
        added.append(row);
        y += row.height;
    }
    const int pageHeight = y - 30;
    recycleAll();
    for (ChatLine &line : m_lines)
        line.y += pageHeight;
    m_lines = added + m_lines;
    m_theScrollViewHeight += pageHeight;
    m_theScrollView->setContentSize(QSize(320, m_theScrollViewHeight));
    hideProgress();
    if (m_pageIndex == 0) {
        scrollToEnd();
    } else {
        // What was at the top stays where it was on screen, under the page that came.
        m_theScrollView->setContentOffset(QPoint(0, qBound(0, pageHeight, m_theScrollView->maximumContentOffset().y())));
    }
    layoutVisibleRows();
    ++m_pageIndex;
    layOutAway(away);
}

void chatViewController::appendRow(const chatRecordRule &record, const QString &kind)
{
    // Whatever arrived before goes first.
    flushReceived();
    appendLines({record}, kind);
}

void chatViewController::appendLines(const QList<chatRecordRule> &records, const QString &kind)
{
    QList<TextToLayOut> away;
    qsizetype atOnce = kLayOutAtOnce;
    for (const chatRecordRule &record : records) {
        ChatLine row;
        row.y = m_theScrollViewHeight;
        row.record = record;
        row.bubbleKind = kind;
        measureLine(row, &atOnce, &away);
        m_lines.append(row);
        m_theScrollViewHeight += row.height;
    }
    m_theScrollView->setContentSize(QSize(320, m_theScrollViewHeight));
    scrollToEnd();
    layoutVisibleRows();
    layOutAway(away);
}

void chatViewController::measureLine(ChatLine &line, qsizetype *atOnce, QList<TextToLayOut> *away)
{
    const RowStyle style = rowStyle(line.record);
    const bool text = style == RowStyle::Text || style == RowStyle::Expression;
    const qsizetype length = line.record.content.size();
    if (!text || (length < kLayOutAwayFrom && length <= *atOnce)) {
        if (text)
            *atOnce -= length;
        line.height = rowHeight(line.record, &line.text);
        return;
    }
    line.layout = ++m_lastLayout;
    line.text = placeholderBubble();
    line.height = line.text.bubble.height() + 15;
    away->append({line.layout, line.record.content, style == RowStyle::Expression});
}

void chatViewController::layOutAway(const QList<TextToLayOut> &texts)
{
    if (texts.isEmpty())
        return;
    QPointer<chatViewController> self(this);
    QCoreApplication *app = QCoreApplication::instance();
    const Coding coding{m_expressionArray, EmoteTextLabel::defaultLinkTypes()};
    textLayouts().start([self, app, alive = m_alive, texts, coding] {
        // Back on the main thread through the event loop, a few at a time; the screen may be
        // gone by then.
        QList<LaidOutText> done;
        QElapsedTimer sinceSent;
        sinceSent.start();
        const auto send = [&] {
            if (done.isEmpty())
                return;
            QMetaObject::invokeMethod(
                app,
                [self, done = std::exchange(done, {})] {
                    if (self)
                        self->textsLaidOut(done);
                },
                Qt::QueuedConnection);
            sinceSent.restart();
        };
        for (const TextToLayOut &text : texts) {
            if (!alive->load())
                return;
            done.append({text.layout, text.coded ? expressionBubble(text.text, coding) : textBubble(text.text)});
            if (sinceSent.elapsed() >= 20)
                send();
        }
        send();
    });
}

void chatViewController::textsLaidOut(const QList<LaidOutText> &texts)
{
    if (!m_theScrollView)
        return;
    QHash<quint64, ChatTextBubble> bubbles;
    for (const LaidOutText &text : texts)
        bubbles.insert(text.layout, text.bubble);
    ScrollView *area = m_theScrollView;
    const int offset = area->contentOffset().y();
    const bool atEnd = offset >= area->maximumContentOffset().y();
    // Every line after a text that came moves by what it grew; the view moves by what the
    // lines that start above it grew, so that the first line that starts in view stays where
    // it was on screen (a line cut by the top edge grows below that edge).
    int grown = 0;
    int grownAbove = 0;
    bool found = false;
    for (ChatLine &line : m_lines) {
        const int oldY = line.y;
        line.y += grown;
        if (!line.layout)
            continue;
        const auto it = bubbles.constFind(line.layout);
        if (it == bubbles.cend())
            continue;
        found = true;
        const int oldHeight = line.height;
        line.layout = 0;
        line.text = *it;
        line.height = line.text.bubble.height() + 15;
        if (oldY < offset)
            grownAbove += line.height - oldHeight;
        grown += line.height - oldHeight;
    }
    if (!found)
        return;
    recycleAll();
    m_theScrollViewHeight += grown;
    area->setContentSize(QSize(320, m_theScrollViewHeight));
    if (atEnd)
        scrollToEnd();
    else if (grownAbove != 0)
        area->setContentOffset(QPoint(0, offset + grownAbove));
    layoutVisibleRows();
}

void chatViewController::finishTextLayouts()
{
    textLayouts().waitForDone();
}

void chatViewController::appendReceived()
{
    if (m_appendQueued)
        return;
    m_appendQueued = true;
    QMetaObject::invokeMethod(this, [this] { flushReceived(); }, Qt::QueuedConnection);
}

void chatViewController::flushReceived()
{
    m_appendQueued = false;
    if (m_received.isEmpty() || !isViewLoaded())
        return;
    const QList<chatRecordRule> batch = std::exchange(m_received, {});
    appendLines(batch, kFriend);
    // The conversation row takes the newest text; earlier ones of the batch would only be
    // written over.
    const chatRecordRule &last = batch.constLast();
    DBOperator::updateUnReadNum(1, last.fromUserId, lastMessageText(last), last.time);
}

void chatViewController::layoutVisibleRows()
{
    if (!m_theScrollView)
        return;
    const int margin = m_theScrollView->height() / 2;
    // Widgets stand in the content view, which shows the content from its origin.
    const int origin = m_theScrollView->contentOrigin().y();
    const int top = m_theScrollView->contentOffset().y() - margin;
    const int bottom = m_theScrollView->contentOffset().y() + m_theScrollView->height() + margin;
    const auto begin = m_lines.cbegin();
    const int first = int(std::partition_point(begin, m_lines.cend(), [top](const ChatLine &l) { return l.y + l.height <= top; }) - begin);
    const int last = int(std::partition_point(begin, m_lines.cend(), [bottom](const ChatLine &l) { return l.y < bottom; }) - begin);
    for (const int index : m_shown.keys()) {
        if (index < first || index >= last)
            recycle(index);
    }
    QWidget *content = m_theScrollView->contentView();
    for (int i = first; i < last; ++i) {
        if (m_shown.contains(i))
            continue;
        const ChatLine &line = m_lines.at(i);
        QWidget *w = nullptr;
        if (line.kind == ChatLine::Time) {
            QList<QWidget *> &spare = m_reusable[QStringLiteral("time")];
            if (!spare.isEmpty()) {
                w = spare.takeLast();
            } else {
                auto *label = new Label(content);
                label->setObjectName(QStringLiteral("timeLabel"));
                label->setProperty(kReuseProperty, QStringLiteral("time"));
                label->setFont(systemFont(13));
                label->setAlignment(Qt::AlignCenter);
                label->setStyleSheet(QStringLiteral("color: white; background-color: rgb(200, 200, 200); border-radius: 5px;"));
                w = label;
            }
            static_cast<Label *>(w)->setText(line.time);
            w->setGeometry(100, line.y - origin, 120, 21);
        } else {
            const bool own = line.bubbleKind == kOwn;
            const QString identifier = rowIdentifier(line.record, own);
            QList<QWidget *> &spare = m_reusable[identifier];
            w = spare.isEmpty() ? newRow(identifier, own, content) : spare.takeLast();
            fillRow(w, line.record, &line.text);
            w->move(0, line.y - origin);
        }
        w->show();
        m_shown.insert(i, w);
    }
    m_indicator->raise();
}

void chatViewController::recycle(int index)
{
    QWidget *w = m_shown.take(index);
    if (!w)
        return;
    w->hide();
    m_reusable[w->property(kReuseProperty).toString()].append(w);
}

void chatViewController::recycleAll()
{
    for (const int index : m_shown.keys())
        recycle(index);
}

int chatViewController::rowHeight(const chatRecordRule &record, ChatTextBubble *text)
{
    switch (rowStyle(record)) {
    case RowStyle::Picture: return 97;
    case RowStyle::Voice: return 55;
    case RowStyle::Expression:
    case RowStyle::Text: break;
    }
    ChatTextBubble bubble = textBubbleOf(record);
    const int height = bubble.bubble.height() + 15;
    if (text)
        *text = std::move(bubble);
    return height;
}

ChatTextBubble chatViewController::textBubbleOf(const chatRecordRule &record) const
{
    if (rowStyle(record) == RowStyle::Expression)
        return expressionBubble(record.content, {m_expressionArray, EmoteTextLabel::defaultLinkTypes()});
    return textBubble(record.content);
}

QWidget *chatViewController::messageRow(const chatRecordRule &record, const QString &kind, QWidget *parent, int *height)
{
    const bool own = kind == kOwn;
    QWidget *row = newRow(rowIdentifier(record, own), own, parent);
    fillRow(row, record);
    if (height)
        *height = row->height();
    return row;
}

QWidget *chatViewController::newRow(const QString &identifier, bool own, QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(own ? QStringLiteral("ownRow") : QStringLiteral("friendRow"));
    row->setProperty(kReuseProperty, identifier);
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

    auto *b = new bubble(row);
    b->setObjectName(QStringLiteral("bubbleView"));
    b->leftORright = own ? kOwn : kFriend;
    switch (styleOf(identifier)) {
    case RowStyle::Text: {
        b->setObjectName(QStringLiteral("textBubble"));
        auto *box = new TextView(b);
        box->setObjectName(QStringLiteral("messageText"));
        box->setEditable(false);
        box->setScrollEnabled(false);
        box->setFont(arial15());
        box->document()->setDocumentMargin(7);
        box->setStyleSheet(QStringLiteral("background: transparent;"));
        box->viewport()->setAutoFillBackground(false);
        break;
    }
    case RowStyle::Expression: {
        b->setObjectName(QStringLiteral("emoteBubble"));
        auto *label = new EmoteTextLabel(b);
        label->setObjectName(QStringLiteral("emoteLabel"));
        label->setAttribute(Qt::WA_TranslucentBackground);
        label->setFont(systemFont(15));
        break;
    }
    case RowStyle::Picture: {
        b->setObjectName(QStringLiteral("pictureBubble"));
        b->setGeometry(own ? 182 : 50, 5, 88, 82);
        auto *view = new ImageView(b);
        view->setObjectName(QStringLiteral("messagePicture"));
        view->setContentMode(ImageView::ScaleToFill);
        view->setGeometry(own ? 2 : 11, 2, kPictureSide, kPictureSide);
        ViewCorners::apply(view, 5);
        row->resize(320, 97);
        break;
    }
    case RowStyle::Voice: {
        b->setObjectName(QStringLiteral("voiceBubble"));
        b->setGeometry(own ? 220 : 50, 5, 50, 40);
        auto *node = new EquipmentButton(b);
        node->setObjectName(own ? QStringLiteral("SenderVoiceNode") : QStringLiteral("ReceiverVoiceNode"));
        node->setImage(own ? QStringLiteral("SenderVoiceNode") : QStringLiteral("ReceiverVoiceNode"));
        node->setGeometry(own ? 15 : 11, 10, 20, 20);
        row->resize(320, 55);
        break;
    }
    }
    return row;
}

void chatViewController::fillRow(QWidget *row, const chatRecordRule &record, const ChatTextBubble *text)
{
    auto *b = row->findChild<bubble *>(QString(), Qt::FindDirectChildrenOnly);
    const bool own = b->leftORright == kOwn;
    switch (styleOf(row->property(kReuseProperty).toString())) {
    case RowStyle::Text:
        // Laid out when the line was measured (or still being laid out); a row made on its own
        // lays its text out here.
        fillTextBubble(b, text ? *text : textBubble(record.content), own);
        break;
    case RowStyle::Expression:
        fillExpressionBubble(b, text ? *text : textBubbleOf(record), record.content, own);
        break;
    case RowStyle::Picture:
        fillImageBubble(b, record.content);
        return;
    case RowStyle::Voice:
        b->findChild<EquipmentButton *>()->info = record.content;
        return;
    }
    b->move(own ? 270 - b->width() : 50, 5);
    row->resize(320, b->height() + 15);
}

void chatViewController::fillTextBubble(QWidget *b, const ChatTextBubble &text, bool own)
{
    auto *box = b->findChild<TextView *>();
    box->setLaidOutText(text.lines);
    box->setGeometry(QRect(QPoint(own ? 0 : 10, 0), text.box));
    b->resize(text.bubble);
}

void chatViewController::fillExpressionBubble(QWidget *b, const ChatTextBubble &text, const QString &message, bool own)
{
    // Only the emoticon codes become pictures: whatever else was typed ("<" and tags too)
    // stays text. Nothing goes to the pasteboard until the user copies. The label shows the
    // text as it was laid out with the line; while that is under way, nothing.
    auto *label = b->findChild<EmoteTextLabel *>();
    label->setLaidOutText(text.emote);
    label->setMessageText(message);
    label->setGeometry(QRect(QPoint(own ? 4 : 13, 8), text.box));
    b->resize(text.bubble);
}

void chatViewController::fillImageBubble(QWidget *b, const QString &fileName)
{
    auto *view = b->findChild<ImageView *>(QStringLiteral("messagePicture"));
    view->setProperty(kPictureProperty, fileName);
    if (const QImage *cached = pictureCache().images.object(fileName)) {
        view->setImage(QPixmap::fromImage(*cached));
        return;
    }
    view->setImage(QPixmap());
    const bool reading = pictureCache().waiting.contains(fileName);
    QList<QPointer<chatViewController>> &waiting = pictureCache().waiting[fileName];
    if (!waiting.contains(this))
        waiting.append(this);
    if (reading)
        return;
    // Read on a worker of its own at the size it is shown; the result is kept for every
    // screen that shows the file, this one or one opened later.
    const QString path = isPlainFileName(fileName)
        ? QStringLiteral("%1/%2").arg(CommonUtil::getChatDirectory(QStringLiteral("chatImage")), fileName)
        : QString();
    const QSize shown = QSize(kPictureSide, kPictureSide) * Environment::instance().screenScale();
    ++pictureCache().reads;
    const PictureSource &source = pictureCache().source;
    QFuture<QImage> read = source ? source(path, shown)
                                  : QtConcurrent::run(&pictureReaders(), [path, shown] { return readChatPicture(path, shown); });
    // The continuation runs inside then() when the read is done already, before the row that
    // asked is registered as shown: the rows are filled from a queued call.
    read.then(qApp, [fileName](const QImage &picture) {
        QMetaObject::invokeMethod(qApp, [fileName, picture] { pictureRead(fileName, picture); }, Qt::QueuedConnection);
    });
}

void chatViewController::pictureRead(const QString &fileName, const QImage &picture)
{
    PictureCache &cache = pictureCache();
    // A picture that cannot be read is remembered too, as nothing to show.
    cache.images.insert(fileName, new QImage(picture), qMax<qsizetype>(1, picture.sizeInBytes()));
    for (const QPointer<chatViewController> &screen : cache.waiting.take(fileName)) {
        if (screen)
            screen->pictureReady(fileName);
    }
}

void chatViewController::setPictureSource(PictureSource source)
{
    pictureCache().source = std::move(source);
}

void chatViewController::pictureReady(const QString &fileName)
{
    const QImage *picture = pictureCache().images.object(fileName);
    for (QWidget *w : std::as_const(m_shown)) {
        auto *view = w->findChild<ImageView *>(QStringLiteral("messagePicture"));
        if (view && view->property(kPictureProperty).toString() == fileName)
            view->setImage(picture ? QPixmap::fromImage(*picture) : QPixmap());
    }
}

int chatViewController::pictureReads()
{
    return pictureCache().reads;
}

void chatViewController::scrollToEnd()
{
    m_theScrollView->setContentOffset(QPoint(0, m_theScrollView->maximumContentOffset().y()), false);
}

void chatViewController::setAreaHeight(const QRect &area)
{
    // The message that was at the bottom of the area stays there, just above the input bar:
    // a taller area shows more of the older messages, never a blank band under the last.
    const int oldBottom = m_theScrollView->contentOffset().y() + m_theScrollView->height();
    m_theScrollView->setGeometry(area);
    const int y = qBound(0, oldBottom - area.height(), m_theScrollView->maximumContentOffset().y());
    m_theScrollView->setContentOffset(QPoint(0, y), false);
    layoutVisibleRows();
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
    storeOwn(&record);
    appendRow(record, kOwn);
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
    setAreaHeight(m_scrollFrame);
}

void chatViewController::raiseBy(int height)
{
    m_bottomView->setGeometry(m_originFrame.translated(0, -height));
    QRect area = m_scrollFrame;
    area.setHeight(m_scrollFrame.height() - height);
    setAreaHeight(area);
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
    storeOwn(&record);
    DBOperator::updateUnReadNum(1, m_theFriend.fId, QStringLiteral("图片"), record.time);
    // Shown from the picture in hand: the file is not read again.
    const QSize shown = QSize(kPictureSide, kPictureSide) * Environment::instance().screenScale();
    const QImage thumbnail = scaled.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    pictureCache().images.insert(name, new QImage(thumbnail), qMax<qsizetype>(1, thumbnail.sizeInBytes()));
    appendRow(record, kOwn);
    closePicker();
}

// ---- Socket --------------------------------------------------------------------------------

void chatViewController::socketReadSuccess(int command, const QVariantMap &message)
{
    if (command == 3) {
        const chatRecordRule record = message.value(QStringLiteral("content")).value<chatRecordRule>();
        if (record.fromUserId != m_theFriend.fId || record.fromUserId.isEmpty())
            return;
        if (record.contentType < 0 || record.contentType > 2)
            return;
        if (!isViewLoaded()) {
            DBOperator::updateUnReadNum(1, record.fromUserId, lastMessageText(record), record.time);
            return;
        }
        // Appended with whatever else arrives before the event loop turns.
        m_received.append(record);
        appendReceived();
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
