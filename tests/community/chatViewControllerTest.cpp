// The one-to-one chat on the in-process stand-in: paging and time labels, sending and
// receiving text, emoticons and pictures, the panels, and what leaving the screen does.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPointer>

#include <gtest/gtest.h>

#include "AccountService.h"
#include "ActivityIndicator.h"
#include "AppDelegate.h"
#include "Application.h"
#include "BussinessUtil.h"
#include "Button.h"
#include "ChatConnection.h"
#include "ChatServerService.h"
#include "Clock.h"
#include "CommonUtil.h"
#include "CommunityScreens.h"
#include "DBOperator.h"
#include "EmoteTextLabel.h"
#include "Environment.h"
#include "ImagePickerController.h"
#include "KeyboardNotifier.h"
#include "Label.h"
#include "MarkupParser.h"
#include "NavigationController.h"
#include "NavigationItem.h"
#include "NotificationCenter.h"
#include "PageControl.h"
#include "ScreenGallery.h"
#include "ScreenRegistry.h"
#include "StandinFixture.h"
#include "TextField.h"
#include "TextMeasure.h"
#include "TextView.h"
#include "Timer.h"
#include "Toast.h"
#include "UserDefaults.h"
#include "Window.h"
#include "chatViewController.h"

namespace {

void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

const QString kMe = QStringLiteral("10001");
const QString kFriend = QStringLiteral("10002");
const QString kOther = QStringLiteral("10003");

chatRecordRule message(const QString &from, const QString &to, const QString &text, const QString &time, int type = 0)
{
    chatRecordRule r;
    r.fromUserId = from;
    r.toUserId = to;
    r.contentType = type;
    r.content = text;
    r.time = time;
    return r;
}

QString at(int secondsAfter)
{
    return QDateTime(QDate(2026, 12, 1), QTime(9, 0)).addSecs(secondsAfter).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// The frame without its time text, for comparing what was sent with what is expected.
QByteArray timeless(const QByteArray &frame) { return ChatServerService::withTime(frame, QByteArray()); }

class ChatScreenTest : public StandinFixture
{
protected:
    void SetUp() override
    {
        StandinFixture::SetUp();
        Environment::instance().setAnimationsEnabled(false);
        setHeight(480);
        registerCommunityScreens();
        BussinessUtil::setTheSocket({});
        UserDefaults &d = UserDefaults::standard();
        const QString chat = standin().baseUrl(StandinServer::Chat);
        d.setString(QStringLiteral("host_ip"), chat.section(QLatin1Char(':'), 0, 0));
        d.setString(QStringLiteral("host_port"), chat.section(QLatin1Char(':'), 1));
        d.setString(QStringLiteral("friend_login_uid"), kMe);
        d.setString(QStringLiteral("friend_login_username"), QStringLiteral("赵子龙"));
        d.setString(QStringLiteral("friend_login_token"), standin().part<AccountService>()->issueChatToken(kMe));
        BussinessUtil::setInternetReachable(true);
        app = std::make_unique<AppDelegate>();
        Application::instance().setDelegate(app.get());
        context = app->managedObjectContext();
        ASSERT_NE(context, nullptr);
        friendRule me;
        me.fId = kMe;
        me.fName = me.nickName = QStringLiteral("常山赵子龙");
        me.avatar = QStringLiteral("H011");
        theFriend.fId = kFriend;
        theFriend.fName = theFriend.nickName = QStringLiteral("卧龙先生");
        theFriend.avatar = QStringLiteral("H021");
        friendRule other;
        other.fId = kOther;
        other.fName = other.nickName = QStringLiteral("弓腰姬");
        DBOperator::insertAddress({me, theFriend, other}, 18);
        // Every test starts from empty conversations.
        DBOperator::coreDatadeleteChatRecord(kFriend, context);
        DBOperator::coreDatadeleteChatRecord(kOther, context);
        DBOperator::updateChatMessageFlag(kFriend);
        window = std::make_unique<Window>();
        home = new ViewController;
        window->setRootViewController(home);
        window->makeKeyAndVisible();
    }
    void TearDown() override
    {
        if (home && home->presentedViewController())
            home->dismissViewControllerAnimated(false);
        window.reset();
        flushDeletes();
        chatViewController::setOneLineWidthMeasure({});
        TextMeasure::setOverride({});
        Application::instance().setDelegate(nullptr);
        app.reset();
        BussinessUtil::setTheSocket({});
        ScreenRegistry::restoreAppScreens();
        Clock::reset();
        setHeight(480);
        StandinFixture::TearDown();
    }
    static void setHeight(int h)
    {
        Environment::instance().setScreenHeight(h);
        CommonUtil::setScreensize(h);
    }
    ChatServerService *server() { return standin().part<ChatServerService>(); }

    void store(const chatRecordRule &r) { ASSERT_TRUE(DBOperator::coreDataInsertChatRecord(r, context)); }

    // Opens the chat as the friends hub does and waits until it is the connected receiver.
    chatViewController *open()
    {
        ViewController *made = ScreenRegistry::create(QStringLiteral("chatViewController"));
        auto *chat = qobject_cast<chatViewController *>(made);
        EXPECT_TRUE(chat);
        if (!chat)
            return nullptr;
        // As the friends hub hands it over.
        EXPECT_TRUE(QMetaObject::invokeMethod(chat, "setTheFriend", Q_ARG(friendRule, theFriend)));
        chat->setManagedObjectContext(context);
        home->presentViewController(new NavigationController(chat), false);
        EXPECT_TRUE(waitFor([&] { return server()->isOnline(kMe); })) << "logged in and past its 29";
        return chat;
    }
    // Pulls at the top and lets the delayed load run.
    static void pull(chatViewController *chat)
    {
        chat->theScrollView()->setContentOffset(QPoint(0, 0));
        chat->scrollViewDidEndDecelerating(chat->theScrollView());
        ASSERT_NE(chat->loadMoreTimer(), nullptr);
        chat->loadMoreTimer()->fire();
    }
    static QStringList contents(const QList<chatRecordRule> &list)
    {
        QStringList out;
        for (const chatRecordRule &r : list)
            out << r.content;
        return out;
    }
    static int count(chatViewController *chat, const QString &objectName)
    {
        return int(chat->theScrollView()->contentView()->findChildren<QWidget *>(objectName).size());
    }
    unReadRule conversation(const QString &id)
    {
        for (const unReadRule &u : DBOperator::queryUnReadMessage(kMe)) {
            if (u.friendID == id)
                return u;
        }
        return {};
    }

    std::unique_ptr<AppDelegate> app;
    ManagedObjectContext *context = nullptr;
    friendRule theFriend;
    std::unique_ptr<Window> window;
    QPointer<ViewController> home;
};

TEST_F(ChatScreenTest, PagesOfTenNewestFirstWithTimeLabels)
{
    // Empty: the first page is the 30-point strip; a pull offers a further empty page.
    chatViewController *chat = open();
    ASSERT_TRUE(chat);
    EXPECT_EQ(chat->navigationItem()->title(), QStringLiteral("卧龙先生"));
    EXPECT_EQ(chat->pageIndex(), 1);
    EXPECT_EQ(chat->theScrollViewHeight(), 30);
    EXPECT_FALSE(chat->progressOverlay());
    pull(chat);
    EXPECT_EQ(chat->pageIndex(), 2);
    EXPECT_TRUE(chat->chatRecordArray().isEmpty());
    home->dismissViewControllerAnimated(false);
    flushDeletes();

    // Eleven: the newest ten, then the eleventh with a label of its own. Messages 300 s
    // apart share a label, 301 s apart do not; an unreadable time gets none.
    store(message(kFriend, kMe, "m0", at(0)));
    for (int i = 1; i <= 10; ++i)
        store(message(i % 2 ? kMe : kFriend, i % 2 ? kFriend : kMe, QStringLiteral("m%1").arg(i),
                      i == 7 ? QStringLiteral("昨天") : at(i <= 5 ? 1000 + 300 * i : 5000 + 301 * i)));
    chat = open();
    ASSERT_TRUE(chat);
    EXPECT_EQ(contents(chat->chatRecordArray()), QString("m7 m10 m9 m8 m6 m5 m4 m3 m2 m1").split(' '))
        << "an unreadable time sorts as text, after every date";
    QWidget *first = chat->theScrollView()->contentView()->findChild<QWidget *>(QStringLiteral("chatPage0"));
    ASSERT_TRUE(first);
    QStringList labels;
    for (Label *l : first->findChildren<Label *>(QStringLiteral("timeLabel")))
        labels << l->text();
    // m1 (first of the page), m6 (after 1000 + 1500), m8 and m9, m10 (301 s steps); m2..m5
    // are 300 s apart, m7 unreadable.
    EXPECT_EQ(labels.size(), 5) << labels.join(" | ").toStdString();
    EXPECT_TRUE(labels.contains(at(1300).left(16)));
    EXPECT_EQ(chat->theScrollView()->contentOffset().y(), chat->theScrollView()->maximumContentOffset().y())
        << "the first page shows the end of the conversation";
    pull(chat);
    EXPECT_EQ(chat->chatRecordArray().size(), 11);
    EXPECT_EQ(chat->chatRecordArray().last().content, QStringLiteral("m0"));
    QWidget *second = chat->theScrollView()->contentView()->findChild<QWidget *>(QStringLiteral("chatPage1"));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->findChildren<Label *>(QStringLiteral("timeLabel")).size(), 1);
    EXPECT_GE(first->y(), second->y() + second->height()) << "older pages go on top";
    // 11 is no multiple of 10: no further pull.
    chat->theScrollView()->setContentOffset(QPoint(0, 0));
    chat->scrollViewDidEndDecelerating(chat->theScrollView());
    EXPECT_EQ(chat->loadMoreTimer(), nullptr);
}

TEST_F(ChatScreenTest, LiveTrafficNeitherRepeatsNorSkipsOlderPages)
{
    for (int i = 0; i < 20; ++i)
        store(message(kFriend, kMe, QStringLiteral("m%1").arg(i), at(60 * i)));
    chatViewController *chat = open();
    ASSERT_TRUE(chat);
    // Three arrive and one goes out while the screen is open.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(server()->injectFrame(kMe, 3, 0, QStringLiteral("live%1").arg(i).toUtf8(), kFriend));
    ASSERT_TRUE(waitFor([&] { return count(chat, "friendRow") == 13; }));
    chat->inputTextField()->setText(QStringLiteral("我也来"));
    chat->sendBtnAction();
    pull(chat);
    QStringList seen = contents(chat->chatRecordArray());
    EXPECT_EQ(seen.size(), 20);
    seen.removeDuplicates();
    EXPECT_EQ(seen.size(), 20);
    EXPECT_EQ(chat->chatRecordArray().last().content, QStringLiteral("m0"));
    // The delayed load belongs to the screen.
    chat->theScrollView()->setContentOffset(QPoint(0, 0));
    chat->scrollViewDidEndDecelerating(chat->theScrollView());
    QPointer<Timer> pending = chat->loadMoreTimer();
    ASSERT_TRUE(pending);
    home->dismissViewControllerAnimated(false);
    flushDeletes();
    EXPECT_FALSE(pending) << "gone with the screen";
}

TEST_F(ChatScreenTest, TextGoesOutStoredAndShownOnlyWhenConnected)
{
    chatViewController *chat = open();
    ASSERT_TRUE(chat);
    const QString text = QStringLiteral("明日辰时 <b>攻城</b> [微笑]");
    chat->inputTextField()->setText(text);
    const int before = chat->theScrollViewHeight();
    EXPECT_TRUE(chat->textFieldShouldReturn(chat->inputTextField()));
    EXPECT_TRUE(chat->inputTextField()->text().isEmpty());
    ASSERT_TRUE(waitFor([&] { return server()->queuedFor(kFriend) == 1; })) << "the friend is offline: queued";
    EXPECT_EQ(timeless(server()->queued(kFriend).first()),
              timeless(BussinessUtil::getWriteSOcketData(3, kFriend, 1, kMe, 1, 0, 0, text.toUtf8())));
    EXPECT_GT(chat->theScrollViewHeight(), before);
    EXPECT_EQ(count(chat, "ownRow"), 1);
    const QList<chatRecordRule> stored = DBOperator::coreDataqueryChatRecordBefore(kFriend, kMe, {}, context);
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].content, text);
    EXPECT_EQ(stored[0].fromUserId, kMe);
    EXPECT_EQ(stored[0].contentType, 0);
    EXPECT_EQ(conversation(kFriend).content, text);
    EXPECT_EQ(conversation(kFriend).unReadNum, 0);
    // The typed markup shows as text; the code as a picture.
    auto *label = chat->theScrollView()->contentView()->findChild<EmoteTextLabel *>(QStringLiteral("emoteLabel"));
    ASSERT_TRUE(label);
    EXPECT_TRUE(label->attributedText().string().startsWith(QStringLiteral("明日辰时 <b>攻城</b> ")));
    EXPECT_EQ(label->images().size(), 1);

    // Offline: "发送失败", the text stays, nothing is stored.
    server()->dropConnection(kMe);
    ASSERT_TRUE(waitFor([&] { return chat->navigationItem()->title() == QStringLiteral("未连接..."); }));
    BussinessUtil::setInternetReachable(false);
    chat->inputTextField()->setText(QStringLiteral("还在吗"));
    chat->sendBtnAction();
    EXPECT_EQ(Toast::lastText(), QStringLiteral("发送失败"));
    EXPECT_EQ(chat->inputTextField()->text(), QStringLiteral("还在吗"));
    EXPECT_EQ(DBOperator::coreDataqueryChatRecordBefore(kFriend, kMe, {}, context).size(), 1);
}

TEST_F(ChatScreenTest, OnlyThisFriendsKnownMessagesAreAppended)
{
    chatViewController *chat = open();
    ASSERT_TRUE(chat);
    const struct
    {
        QString from;
        int type;
        QByteArray content;
        int rows;           // friend rows after it
        QString conversation;
    } cases[] = {
        {kFriend, 0, QByteArrayLiteral("<img src=\"/etc/passwd\"> a<3"), 1, QStringLiteral("<img src=\"/etc/passwd\"> a<3")},
        {kOther, 0, QByteArrayLiteral("我是别人"), 1, QStringLiteral("<img src=\"/etc/passwd\"> a<3")},
        {kFriend, 2, QByteArrayLiteral("voice-bytes"), 2, QStringLiteral("语音消息")},
        {kFriend, 14, QByteArrayLiteral("x"), 2, QStringLiteral("语音消息")},
        {kFriend, 0, QByteArray("\xff\xfe\xfd", 3), 3, QString()},
        {kFriend, 0, QString(10000, QChar(u'长')).toUtf8(), 4, QString(10000, QChar(u'长'))},
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(server()->injectFrame(kMe, 3, c.type, c.content, c.from));
        ASSERT_TRUE(waitFor([&] { return count(chat, "friendRow") == c.rows; })) << c.type;
        QCoreApplication::processEvents();
        EXPECT_EQ(count(chat, "friendRow"), c.rows);
        if (!c.conversation.isNull())
            EXPECT_EQ(conversation(kFriend).content, c.conversation);
    }
    EXPECT_EQ(count(chat, "ReceiverVoiceNode"), 1);
    auto *text = chat->theScrollView()->contentView()->findChild<TextView *>(QStringLiteral("messageText"));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text(), QStringLiteral("<img src=\"/etc/passwd\"> a<3"));
}

TEST_F(ChatScreenTest, EmoticonPanelAppendsCodes)
{
    chatViewController *chat = open();
    ASSERT_TRUE(chat);
    const QStringList codes = MarkupParser::expressionCodes();
    EXPECT_EQ(chat->expressionArray(), codes);
    EXPECT_EQ(chat->expressionScrollView()->contentSize(), QSize(1600, 160));
    EXPECT_EQ(chat->pageControl()->numberOfPages(), 5);
    auto *last = chat->expressionScrollView()->contentView()->findChild<QWidget *>(QStringLiteral("expressionPage4"));
    ASSERT_TRUE(last);
    EXPECT_EQ(last->findChildren<Button *>().size(), 16) << "codes 84 to 99";
    auto *b5 = chat->expressionScrollView()->contentView()->findChild<Button *>(QStringLiteral("expression5"));
    ASSERT_TRUE(b5);
    EXPECT_EQ(b5->geometry(), QRect(15 + 44 * 5, 20, 24, 24));
    b5->click();
    chat->expressionScrollView()->contentView()->findChild<Button *>(QStringLiteral("expression99"))->click();
    EXPECT_EQ(chat->inputTextField()->text(), codes[5] + codes[99]);
    chat->expressionScrollView()->setContentOffset(QPoint(640, 0));
    chat->scrollViewDidEndDecelerating(chat->expressionScrollView());
    EXPECT_EQ(chat->pageControl()->currentPage(), 2);
}

TEST_F(ChatScreenTest, BubblesTakeTheirSizeFromTheText)
{
    chatViewController *chat = open();
    ASSERT_TRUE(chat);
    // A fixed measure: 10 points a character, 17 a line of 19 characters.
    chatViewController::setOneLineWidthMeasure([](const QString &text, const QFont &) { return int(text.size()) * 10; });
    TextMeasure::setOverride([](const QString &text, const QFont &, int width) {
        const int perLine = qMax(1, width / 10);
        return 17 * int((text.size() + perLine - 1) / perLine);
    });
    const struct
    {
        QString text;
        QSize bubble;
        QRect box;
    } cases[] = {
        {QString(19, QChar(u'a')), QSize(190 + 26, 40), QRect(10, 0, 190 + 24, 35)},
        {QString(20, QChar(u'a')), QSize(220, 34 + 20), QRect(10, 0, 215, 34 + 14)}, // exactly 200: wrapped at 195
        {QString(45, QChar(u'a')), QSize(220, 51 + 20), QRect(10, 0, 215, 51 + 14)},
    };
    for (const auto &c : cases) {
        int h = 0;
        QWidget *row = chat->messageRow(message(kFriend, kMe, c.text, at(0)), chatViewController::kFriend, nullptr, &h);
        auto *b = row->findChild<QWidget *>(QStringLiteral("textBubble"));
        ASSERT_TRUE(b);
        EXPECT_EQ(b->size(), c.bubble) << c.text.size();
        EXPECT_EQ(b->pos(), QPoint(50, 5));
        EXPECT_EQ(b->findChild<TextView *>()->geometry(), c.box) << c.text.size();
        EXPECT_EQ(h, c.bubble.height() + 15);
        delete row;
    }
    // Own rows stand at the right edge; emoticon bubbles follow the label's fitting size.
    const QStringList codes = MarkupParser::expressionCodes();
    int h = 0;
    QWidget *one = chat->messageRow(message(kMe, kFriend, codes[0], at(0)), chatViewController::kOwn, nullptr, &h);
    auto *b = one->findChild<QWidget *>(QStringLiteral("emoteBubble"));
    ASSERT_TRUE(b);
    auto *small = b->findChild<EmoteTextLabel *>();
    ASSERT_LE(small->height(), 21) << "one emoticon fits a line";
    EXPECT_EQ(b->size(), QSize(small->width() + 20, 40));
    EXPECT_EQ(b->pos(), QPoint(270 - b->width(), 5));
    EXPECT_EQ(small->pos(), QPoint(4, 8));
    delete one;
    QWidget *many = chat->messageRow(message(kFriend, kMe, codes.mid(0, 12).join(QString()), at(0)),
                                     chatViewController::kFriend, nullptr, &h);
    b = many->findChild<QWidget *>(QStringLiteral("emoteBubble"));
    auto *label = b->findChild<EmoteTextLabel *>();
    EXPECT_GT(label->height(), 21);
    EXPECT_EQ(b->size(), QSize(label->width() + 20, label->height() + 20));
    EXPECT_EQ(label->pos(), QPoint(13, 8));
    delete many;
}

TEST_F(ChatScreenTest, PanelsAndKeyboardMoveTheInputBar)
{
    chatViewController *chat = open();
    ASSERT_TRUE(chat);
    EXPECT_EQ(chat->originFrame(), QRect(0, 372, 320, 44)) << "the 568 layout less 88";
    EXPECT_EQ(chat->scrollFrame(), QRect(0, 0, 320, 372));
    const Notification keyboard{KeyboardNotifier::kWillShow, nullptr, {{"endFrame", QRect(0, 264, 320, 216)}}};
    const struct
    {
        const char *step;
        std::function<void()> act;
        int barY;
        int areaHeight;
        bool expression;
        bool file;
    } steps[] = {
        {"emoticons", [&] { chat->inputTypeBtnAction(1); }, 156, 156, true, false},
        {"pictures while raised", [&] { chat->inputTypeBtnAction(2); }, 156, 156, false, true},
        {"pictures again", [&] { chat->inputTypeBtnAction(2); }, 372, 372, false, false},
        {"pictures", [&] { chat->inputTypeBtnAction(2); }, 156, 156, false, true},
        {"tap", [&] { chat->tapTheScrollView(); }, 372, 372, false, false},
        {"keyboard", [&] { chat->keyboardWillShow(keyboard); }, 156, 156, false, false},
        {"keyboard closes", [&] { chat->textFieldDidEndEditing(chat->inputTextField()); }, 372, 372, false, false},
        {"unknown tag", [&] { chat->inputTypeBtnAction(7); }, 372, 372, false, false},
    };
    for (const auto &s : steps) {
        s.act();
        EXPECT_EQ(chat->bottomView()->y(), s.barY) << s.step;
        EXPECT_EQ(chat->theScrollView()->height(), s.areaHeight) << s.step;
        EXPECT_EQ(chat->expressionView()->isVisible(), s.expression) << s.step;
        EXPECT_EQ(chat->fileView()->isVisible(), s.file) << s.step;
    }
    chat->inputTypeBtnAction(0);
    EXPECT_TRUE(chat->voiceChatView()->isVisible());
    EXPECT_EQ(chat->voiceBtn()->imageName(), QStringLiteral("keyboardBtn"));
    chat->inputTypeBtnAction(0);
    EXPECT_FALSE(chat->voiceChatView()->isVisible());
    EXPECT_EQ(chat->voiceBtn()->imageName(), QStringLiteral("voiceBtn"));
}

TEST_F(ChatScreenTest, PicturesGoOutScaledAndThePickerHandsTheReceiverBack)
{
    QTemporaryDir files;
    const QString png = files.filePath(QStringLiteral("camp.png"));
    ASSERT_TRUE(QImage(QStringLiteral(":/images/map01.png")).scaled(480, 320).save(png));
    const QString text = files.filePath(QStringLiteral("note.png"));
    QFile t(text);
    ASSERT_TRUE(t.open(QIODevice::WriteOnly));
    t.write("not a picture");
    t.close();
    const QString movie = files.filePath(QStringLiteral("clip.mp4"));
    QFile m(movie);
    ASSERT_TRUE(m.open(QIODevice::WriteOnly));
    m.write("....");
    m.close();

    chatViewController *chat = open();
    ASSERT_TRUE(chat);
    ASSERT_TRUE(server()->injectFrame(kMe, 3, 0, QByteArrayLiteral("在吗"), kFriend));
    ASSERT_TRUE(waitFor([&] { return count(chat, "friendRow") == 1; }));
    EXPECT_EQ(conversation(kFriend).unReadNum, 1);
    auto pick = [&](const QString &path) {
        chat->fileBtnAction(0);
        ImagePickerController *picker = chat->picker();
        EXPECT_TRUE(picker);
        if (!picker)
            return;
        EXPECT_EQ(app->chatConnection()->thesocketdelegate(), nullptr) << "the covered chat let go of the receiver";
        EXPECT_EQ(conversation(kFriend).unReadNum, 0) << "and reset the unread count";
        QSignalSpy done(picker, &ImagePickerController::finishedPicking);
        picker->pick(path);
        EXPECT_TRUE(done.wait(10000));
        flushDeletes();
        EXPECT_EQ(home->presentedViewController()->presentedViewController(), nullptr) << "the picker closed";
        EXPECT_EQ(app->chatConnection()->thesocketdelegate(), chat) << "and the chat took the receiver back";
    };

    pick(text);
    pick(movie);
    EXPECT_EQ(Toast::lastText(), QStringLiteral("暂不支持视频"));
    EXPECT_EQ(server()->queuedFor(kFriend), 0);

    pick(png);
    ASSERT_TRUE(waitFor([&] { return server()->queuedFor(kFriend) == 1; }));
    const QVariantMap frame = BussinessUtil::receiveDataParse(server()->queued(kFriend).first());
    EXPECT_EQ(frame.value("messageType").toInt(), 1);
    const QList<chatRecordRule> stored = DBOperator::coreDataqueryChatRecordBefore(kFriend, kMe, {}, context);
    ASSERT_FALSE(stored.isEmpty());
    EXPECT_EQ(stored[0].contentType, 1);
    const QString file = CommonUtil::getChatDirectory(QStringLiteral("chatImage")) + QLatin1Char('/') + stored[0].content;
    const QImage sent(file);
    EXPECT_EQ(sent.width(), 120);
    EXPECT_EQ(sent.height(), 80);
    EXPECT_EQ(QFile::permissions(file) & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther), 0);
    EXPECT_EQ(conversation(kFriend).content, QStringLiteral("图片"));
    EXPECT_EQ(count(chat, "pictureBubble"), 1);

    // The picture cannot be written: nothing goes out or is stored.
    const QString folder = CommonUtil::getChatDirectory(QStringLiteral("chatImage"));
    ASSERT_TRUE(QDir(folder).removeRecursively());
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    pick(png);
    EXPECT_EQ(server()->queuedFor(kFriend), 1);
    EXPECT_EQ(DBOperator::coreDataqueryChatRecordBefore(kFriend, kMe, {}, context).size(), stored.size());
    QFile::remove(folder);
}

TEST_F(ChatScreenTest, LeavingResetsTheUnreadCountAndTheReceiver)
{
    chatViewController *chat = open();
    ASSERT_TRUE(chat);
    ASSERT_TRUE(server()->injectFrame(kMe, 3, 0, QByteArrayLiteral("一"), kFriend));
    ASSERT_TRUE(server()->injectFrame(kMe, 3, 0, QByteArrayLiteral("二"), kFriend));
    ASSERT_TRUE(waitFor([&] { return conversation(kFriend).unReadNum == 2; }));
    // A refused login shows in the title.
    chat->socketReadSuccess(8, {{"content", 0}});
    EXPECT_EQ(chat->navigationItem()->title(), QStringLiteral("未连接..."));
    home->dismissViewControllerAnimated(false);
    EXPECT_EQ(conversation(kFriend).unReadNum, 0);
    EXPECT_EQ(app->chatConnection()->thesocketdelegate(), nullptr);
}

TEST_F(ChatScreenTest, GalleryShowsEveryRowKindAtBothHeights)
{
    const QStringList codes = MarkupParser::expressionCodes();
    QTemporaryDir files;
    const QString picture = QStringLiteral("chat_gallery.png");
    QImage(QStringLiteral(":/images/map03.png")).scaled(120, 80).save(CommonUtil::getChatDirectory(QStringLiteral("chatImage")) + "/" + picture);
    for (int height : {480, 568}) {
        setHeight(height);
        window = std::make_unique<Window>();
        home = new ViewController;
        window->setRootViewController(home);
        window->makeKeyAndVisible();
        DBOperator::coreDatadeleteChatRecord(kFriend, context);
        store(message(kFriend, kMe, QStringLiteral("子龙，明日辰时长坂坡集合，带上青釭剑。"), at(0)));
        store(message(kMe, kFriend, QStringLiteral("得令") + codes[20] + codes[18] + QStringLiteral(" 攻略见 http://www.shuanglan.cn/guide"), at(30)));
        store(message(kFriend, kMe, picture, at(400), 1));
        store(message(kMe, kFriend, QStringLiteral("好"), at(420)));
        store(message(kFriend, kMe, QStringLiteral("/tmp/voice.caf"), at(900), 2));
        store(message(kMe, kFriend, QStringLiteral("/tmp/voice2.caf"), at(960), 2));
        chatViewController *chat = open();
        ASSERT_TRUE(chat);
        EXPECT_EQ(count(chat, "pictureBubble"), 1);
        EXPECT_EQ(count(chat, "ReceiverVoiceNode"), 1);
        EXPECT_EQ(count(chat, "SenderVoiceNode"), 1);
        EXPECT_EQ(count(chat, "emoteBubble"), 1);
        EXPECT_FALSE(ScreenGallery::save(window.get(), QStringLiteral("chat_%1").arg(height)).isEmpty());
        chat->inputTypeBtnAction(1);
        EXPECT_FALSE(ScreenGallery::save(window.get(), QStringLiteral("chat_%1_emoticons").arg(height)).isEmpty());
        home->dismissViewControllerAnimated(false);
        flushDeletes();
    }
}

TEST_F(ChatScreenTest, TheFixtureFriendAnswersWithEmoticonsAndAPicture)
{
    theFriend.fId = QStringLiteral("10020");
    theFriend.fName = QStringLiteral("赵云");
    theFriend.avatar = QStringLiteral("H011");
    DBOperator::insertAddress({theFriend}, 18);
    DBOperator::coreDatadeleteChatRecord(theFriend.fId, context);
    server()->setTimeInMilliseconds(true);
    chatViewController *chat = open();
    ASSERT_TRUE(chat);
    chat->inputTextField()->setText(QStringLiteral("子龙，今晚攻城"));
    chat->sendBtnAction();
    ASSERT_TRUE(waitFor([&] { return count(chat, "friendRow") == 1; }));
    EXPECT_EQ(count(chat, "emoteBubble"), 1) << "the reply carries emoticon codes";
    chat->inputTextField()->setText(QStringLiteral("发张图片看看"));
    chat->sendBtnAction();
    ASSERT_TRUE(waitFor([&] { return count(chat, "pictureBubble") == 1; }));
    const QList<chatRecordRule> stored = DBOperator::coreDataqueryChatRecordBefore(theFriend.fId, kMe, {}, context);
    ASSERT_EQ(stored.size(), 4);
    EXPECT_EQ(stored[0].contentType, 1);
    // The server's time in milliseconds is stored as a date of today.
    EXPECT_EQ(stored[0].time.left(10), QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    const QImage picture(CommonUtil::getChatDirectory(QStringLiteral("chatImage")) + QLatin1Char('/') + stored[0].content);
    EXPECT_FALSE(picture.isNull());
    server()->setTimeInMilliseconds(false);
}

TEST_F(ChatScreenTest, WithoutAStoreTheConversationIsEmptyAndNothingIsStored)
{
    ViewController *made = ScreenRegistry::create(QStringLiteral("chatViewController"));
    auto *chat = qobject_cast<chatViewController *>(made);
    ASSERT_TRUE(chat);
    store(message(kFriend, kMe, QStringLiteral("旧消息"), at(0)));
    chat->setTheFriend(theFriend);
    chat->setManagedObjectContext(nullptr);
    home->presentViewController(new NavigationController(chat), false);
    ASSERT_TRUE(waitFor([&] { return server()->isOnline(kMe); }));
    EXPECT_TRUE(chat->chatRecordArray().isEmpty());
    EXPECT_EQ(chat->theScrollViewHeight(), 30);
    chat->inputTextField()->setText(QStringLiteral("在吗"));
    chat->sendBtnAction();
    EXPECT_EQ(count(chat, "ownRow"), 1) << "sent and shown";
    EXPECT_EQ(DBOperator::coreDataqueryChatRecordBefore(kFriend, kMe, {}, context).size(), 1) << "but not stored";
}

} // namespace
