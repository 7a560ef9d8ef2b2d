#pragma once

#include <QDateTime>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QStringList>

#include <functional>

#include "ActivityIndicator.h"
#include "Button.h"
#include "ImagePickerController.h"
#include "Label.h"
#include "PageControl.h"
#include "Timer.h"
#include "Models.h"
#include "ScrollView.h"
#include "TextField.h"
#include "socketDelegate.h"
#include "socketViewController.h"

struct Notification;

// The conversation with one friend: the stored messages newest page first (older pages on
// a pull at the top), text with emoticon codes and pictures sent over the chat connection
// and stored, and the friend's messages appended as they arrive while this screen is the
// connection's receiver. Voice messages that arrive show as a node that does nothing.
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
    // A sent picture is shown from the picture in hand rather than its file.
    QWidget *messageRow(const chatRecordRule &record, const QString &kind, QWidget *parent, int *height,
                        const QImage &picture = QImage());

    // The one-line width of a plain text in Arial 15 (tests put a fixed measure in place).
    using WidthMeasure = std::function<int(const QString &text, const QFont &font)>;
    static void setOneLineWidthMeasure(WidthMeasure measure);

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

private:
    QString ownId() const;
    QWidget *showMessage(const QString &text, const QString &kind, QWidget *parent);
    QWidget *showExpressionMessage(const QString &text, const QString &kind, QWidget *parent);
    QWidget *showImageMessage(const QImage &image, const QString &kind, QWidget *parent);
    QWidget *showVoiceMessage(const QString &path, const QString &kind, QWidget *parent);
    QImage chatPicture(const QString &fileName) const;
    void drawChatScrollView(const QList<chatRecordRule> &page);
    void appendRow(const chatRecordRule &record, const QString &kind, const QImage &picture = QImage());
    void scrollRectToVisible(const QRect &rect);
    void scrollToEnd();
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
