#pragma once

#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QStringList>

#include <atomic>
#include <memory>

#include "ActivityIndicator.h"
#include "Button.h"
#include "ImagePickerController.h"
#include "Label.h"
#include "PageControl.h"
#include "Timer.h"
#include "Models.h"
#include "ScrollView.h"
#include "TextField.h"
#include "TextMeasure.h"
#include "socketDelegate.h"
#include "socketViewController.h"

struct Notification;
struct EmoteTextLayout;

// A text's bubble, laid out once: the bubble's size, the text box's (or the emoticon label's)
// and what the box shows: the lines of a plain text, or the laid-out text of one with emoticon
// codes. While a long text is laid out on a worker, its bubble has a placeholder size and
// neither.
struct ChatTextBubble
{
    QSize bubble;
    QSize box;
    TextMeasure::PlainTextPtr lines;
    std::shared_ptr<const EmoteTextLayout> emote;
};

// One line of a conversation as laid out in the message area: a time label or a message's
// row. Only the lines in view have widgets.
struct ChatLine
{
    enum Kind { Time, Message };
    Kind kind = Message;
    int y = 0;      // in the message area's content
    int height = 0;
    int page = -1;  // the stored page it came with; -1 for a row sent or received while open
    QString time;   // Time: the label's text
    chatRecordRule record;
    QString bubbleKind; // Message: chatViewController::kOwn or kFriend
    ChatTextBubble text; // Message of text: measured with the line, shown as measured
    quint64 layout = 0;  // Message of text being laid out on a worker: its number
};

// The conversation with one friend: the stored messages newest page first (older pages on
// a pull at the top), text with emoticon codes and pictures sent over the chat connection
// and stored, and the friend's messages appended as they arrive while this screen is the
// connection's receiver. Voice messages that arrive show as a node that does nothing.
//
// The message area is laid out as a list of lines, and only the lines in view (and half a
// view above and below) have widgets; a row that scrolls away waits to show another message
// of its kind. Messages that arrive are appended once per turn of the event loop, however
// many came. Pictures are read on a worker at the size they are shown and kept so.
//
// A text, plain or with emoticon codes, is laid out once, when its line joins the area: a
// short one at once, a long one (and any beyond what a turn of the event loop lays out) on a
// worker, its row showing an empty bubble of a placeholder height until its lines come; what
// was in view stays in view when they do. No row is taller than a widget may be: a text taller
// than that shows the lines that fit.
class chatViewController : public socketViewController,
                           public socketDelegate,
                           public TextFieldDelegate,
                           public ScrollViewDelegate,
                           public ImagePickerControllerDelegate
{
    Q_OBJECT
public:
    // Bubble kinds: own messages stand at the right edge, the friend's at the left.
    static inline const QString kOwn = QStringLiteral("left_bubble");
    static inline const QString kFriend = QStringLiteral("right_bubblle");

    explicit chatViewController(QObject *parent = nullptr);
    ~chatViewController() override;

    Q_INVOKABLE void setTheFriend(const friendRule &theFriend) { m_theFriend = theFriend; }
    friendRule theFriend() const { return m_theFriend; }

    // Layout actions.
    void inputTypeBtnAction(int tag);
    void fileBtnAction(int tag);
    void sendBtnAction();
    void sendExpression(int tag);
    void tapTheScrollView();
    void loadMore();
    // Becomes the connection's receiver, then asks for a connection.
    void goForeground();

    // TextFieldDelegate
    bool textFieldShouldReturn(TextField *textField) override;
    void textFieldDidEndEditing(TextField *textField) override;
    // ScrollViewDelegate
    void scrollViewDidEndDecelerating(ScrollView *scrollView) override;
    // socketDelegate
    void socketReadSuccess(int command, const QVariantMap &message) override;
    void socketDisConnect() override;
    // ImagePickerControllerDelegate
    void imagePickerController(ImagePickerController *picker, const QVariantMap &info) override;
    void imagePickerControllerDidCancel(ImagePickerController *picker) override;

    void keyboardWillShow(const Notification &notification);

    // What the screen holds (tests read it).
    QList<chatRecordRule> chatRecordArray() const { return m_chatRecordArray; }
    const QList<ChatLine> &lines() const { return m_lines; }
    // The widget showing line `index`, or null when it is out of view.
    QWidget *widgetForLine(int index) const { return m_shown.value(index); }
    int pageIndex() const { return m_pageIndex; }
    int theScrollViewHeight() const { return m_theScrollViewHeight; }
    QDateTime lastDate() const { return m_lastDate; }
    QStringList expressionArray() const { return m_expressionArray; }
    QRect originFrame() const { return m_originFrame; }
    QRect scrollFrame() const { return m_scrollFrame; }
    ScrollView *theScrollView() const { return m_theScrollView; }
    QWidget *bottomView() const { return m_bottomView; }
    TextField *inputTextField() const { return m_inputTextField; }
    QWidget *expressionView() const { return m_expressionView; }
    ScrollView *expressionScrollView() const { return m_expressionScrollView; }
    PageControl *pageControl() const { return m_pageControl; }
    QWidget *fileView() const { return m_fileView; }
    QWidget *voiceChatView() const { return m_voiceChatView; }
    Button *voiceBtn() const { return m_voiceBtn; }
    ActivityIndicator *activityIndicator() const { return m_indicator; }
    // The pending delayed loadMore, or null.
    Timer *loadMoreTimer() const;
    ImagePickerController *picker() const { return m_picker; }

    // A message's row (320 wide) and its height; the row is parented to `parent`.
    QWidget *messageRow(const chatRecordRule &record, const QString &kind, QWidget *parent, int *height);

    // How many pictures have been read for chat rows since the start (tests and benchmarks).
    static int pictureReads();
    // How a picture file of the chat folder is read for its rows: by default on a worker of
    // its own, at the size given. The future handed back may be finished already; the rows
    // are filled from the event loop either way. An empty source restores the default.
    using PictureSource = std::function<QFuture<QImage>(const QString &path, const QSize &size)>;
    static void setPictureSource(PictureSource source);
    // Texts this long or longer are laid out on a worker, and so are those beyond
    // kLayOutAtOnce characters laid out at once for one batch of lines.
    static constexpr qsizetype kLayOutAwayFrom = 4096;
    static constexpr qsizetype kLayOutAtOnce = 32 * 1024;
    // The highest row: what a widget may be.
    static constexpr int kMaxRowHeight = QWIDGETSIZE_MAX;
    // Waits for the texts being laid out on the worker, and lets its thread end (tests fork
    // after this).
    static void finishTextLayouts();

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

private:
    QString ownId() const;
    QWidget *newRow(const QString &identifier, bool own, QWidget *parent);
    struct TextToLayOut
    {
        quint64 layout;
        QString text;
        bool coded; // with emoticon codes
    };
    struct LaidOutText
    {
        quint64 layout;
        ChatTextBubble bubble;
    };
    // A message's line of a batch: its height, its text laid out here while it is short and
    // the batch's share of characters lasts, or else handed to the worker through `away`.
    void measureLine(ChatLine &line, qsizetype *atOnce, QList<TextToLayOut> *away);
    void layOutAway(const QList<TextToLayOut> &texts);
    void textsLaidOut(const QList<LaidOutText> &texts);
    void fillRow(QWidget *row, const chatRecordRule &record, const ChatTextBubble *text = nullptr);
    void fillTextBubble(QWidget *bubbleView, const ChatTextBubble &text, bool own);
    void fillExpressionBubble(QWidget *bubbleView, const ChatTextBubble &text, const QString &message, bool own);
    void fillImageBubble(QWidget *bubbleView, const QString &fileName);
    int rowHeight(const chatRecordRule &record, ChatTextBubble *text = nullptr);
    // A text's bubble, laid out here.
    ChatTextBubble textBubbleOf(const chatRecordRule &record) const;
    void drawChatScrollView(const QList<chatRecordRule> &page);
    // The message on screen that comes last in the stored conversation (newest first).
    chatRecordRule oldestShown() const;
    // Stores a message sent here (as coreDataInsertChatRecord) and gives it its store id.
    void storeOwn(chatRecordRule *record);
    void appendRow(const chatRecordRule &record, const QString &kind);
    void appendLines(const QList<chatRecordRule> &records, const QString &kind);
    void appendReceived();
    void flushReceived();
    void layoutVisibleRows();
    void recycle(int index);
    void recycleAll();
    void pictureReady(const QString &fileName);
    static void pictureRead(const QString &fileName, const QImage &picture);
    void scrollToEnd();
    void setAreaHeight(const QRect &area);
    void drawExpressionView();
    void setPanelsAtRest();
    void raiseBy(int height);
    void sendText();
    void closePicker();

    friendRule m_theFriend;
    friendRule m_myself;
    QStringList m_expressionArray;
    QList<chatRecordRule> m_chatRecordArray;
    int m_pageIndex = 0;
    int m_theScrollViewHeight = 0;
    QDateTime m_lastDate;
    QRect m_originFrame;
    QRect m_scrollFrame;
    bool m_loadingMore = false;

    QList<ChatLine> m_lines;
    QHash<int, QWidget *> m_shown;                 // line index -> its widget
    QHash<QString, QList<QWidget *>> m_reusable;   // rows and labels out of view, by kind
    QList<chatRecordRule> m_received;              // arrived, not yet appended
    bool m_appendQueued = false;
    quint64 m_lastLayout = 0;                      // numbers the texts handed to the worker
    // Cleared when the screen goes: texts of it not yet begun on the worker are skipped.
    std::shared_ptr<std::atomic_bool> m_alive = std::make_shared<std::atomic_bool>(true);

    QPointer<ScrollView> m_theScrollView;
    QPointer<QWidget> m_bottomView;
    QPointer<TextField> m_inputTextField;
    QPointer<QWidget> m_expressionView;
    QPointer<ScrollView> m_expressionScrollView;
    QPointer<PageControl> m_pageControl;
    QPointer<QWidget> m_fileView;
    QPointer<QWidget> m_voiceChatView;
    QPointer<Label> m_promptLabel;
    QPointer<Button> m_voiceBtn;
    QPointer<ActivityIndicator> m_indicator;
    QPointer<Timer> m_loadMoreTimer;
    QPointer<ImagePickerController> m_picker;
};
