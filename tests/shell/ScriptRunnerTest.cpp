/*
 * Tests ScriptRunner, which parses a line-based script of commands such as wait, tap, type, swipe,
 * present and shot. It then runs them in order against a window's widgets, calling its Hooks for
 * the top screen, the window and app-level actions, and reports (ok, message) through its finished
 * signal. runScript wraps parsing, hook setup and the wait for that signal. The tests cover parse
 * errors, running in order and stopping at the first failure, swipes, and taps blocked by an alert
 * or action sheet. They also check that every control in the bundled layouts has its own name, and
 * that app table rows can be tapped by cell name.
 */
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <memory>
#include <QFileInfo>
#include <QRegularExpression>

#include "ActionSheet.h"
#include "AlertView.h"
#include "Button.h"
#include "ContentScreens.h"
#include "Environment.h"
#include "FourthViewController.h"
#include "HttpRequest.h"
#include "InAppBrowserController.h"
#include "Label.h"
#include "Layout.h"
#include "NavigationController.h"
#include "ScreenRegistry.h"
#include "ScriptRunner.h"
#include "StandinFixture.h"
#include "SwipeGestureRecognizer.h"
#include "TableView.h"
#include "TableViewCell.h"
#include "Window.h"
#include "aboutViewController.h"
#include "generalCell.h"
#include "newsViewController.h"

namespace {

// Runs one script against a window and gives back (ok, message). The top screen is the
// window itself unless topScreen says otherwise.
std::pair<bool, QString> runScript(const QString &text, QWidget *window, std::function<QWidget *()> topScreen = {})
{
    QList<ScriptRunner::Command> commands;
    QString error;
    // A script that fails to parse never runs; parse's own message is returned.
    if (!ScriptRunner::parse(text, &commands, &error))
        return {false, error};
    ScriptRunner::Hooks hooks;
    // Without a topScreen, the window itself is where object names are looked up.
    hooks.topScreen = topScreen ? topScreen : [window] { return window; };
    hooks.window = [window] { return window; };
    ScriptRunner runner(hooks);
    runner.setCommands(commands);
    QSignalSpy done(&runner, &ScriptRunner::finished);
    runner.start();
    // finished may already have been emitted during start(), so the count is checked before
    // waiting up to 5 s.
    if (done.count() == 0 && !done.wait(5000))
        return {false, QStringLiteral("timed out")};
    // The first emission carries the result: the success flag, then the message.
    return {done.first().at(0).toBool(), done.first().at(1).toString()};
}

} // namespace

namespace {

// One parse case. For bad scripts, errorPart need only appear somewhere in the message.
struct ParseCase
{
    const char *script;
    bool ok;
    const char *errorPart; // for failures: a piece of the message
};

} // namespace

TEST(ScriptRunner, ParsesEveryCommandAndRejectsBadLines)
{
    QList<ScriptRunner::Command> commands;
    QString error;
    const QString good = QStringLiteral("# a comment\n\nwait 250\ntap loginButton\n"
                                        "type nameField 张 三 abc\nbackground\nforeground\n"
                                        "shot out/first.png\nquit\npresent friendsViewController\n");
    ASSERT_TRUE(ScriptRunner::parse(good, &commands, &error)) << error.toStdString();
    // Ten lines give eight commands, since the comment and the blank line produce none.
    ASSERT_EQ(commands.size(), 8);
    using C = ScriptRunner::Command;
    EXPECT_EQ(commands[0].kind, C::Wait);
    EXPECT_EQ(commands[0].milliseconds, 250);
    EXPECT_EQ(commands[1].kind, C::Tap);
    EXPECT_EQ(commands[1].objectName, QStringLiteral("loginButton"));
    EXPECT_EQ(commands[2].kind, C::Type);
    EXPECT_EQ(commands[2].objectName, QStringLiteral("nameField"));
    // Type keeps the rest of the line after the object name, inner spaces included.
    EXPECT_EQ(commands[2].argument, QStringLiteral("张 三 abc"));
    EXPECT_EQ(commands[3].kind, C::Background);
    EXPECT_EQ(commands[4].kind, C::Foreground);
    EXPECT_EQ(commands[5].kind, C::Shot);
    EXPECT_EQ(commands[5].argument, QStringLiteral("out/first.png"));
    EXPECT_EQ(commands[6].kind, C::Quit);
    EXPECT_EQ(commands[6].line, 9);
    EXPECT_EQ(commands[7].kind, C::Present);
    EXPECT_EQ(commands[7].objectName, QStringLiteral("friendsViewController"));

    const ParseCase bad[] = {
        {"wait\n", false, "line 1"},
        {"wait soon\n", false, "milliseconds"},
        {"wait -5\n", false, "milliseconds"},
        {"tap\n", false, "object name"},
        {"tap a b\n", false, "object name"},
        {"type field\n", false, "text"},
        {"shot picture.jpg\n", false, ".png"},
        {"wait 1\njump x\n", false, "line 2"},
        {"quit now\n", false, "unknown"},
        {"swipe\n", false, "left, right, up or down"},
        {"swipe sideways\n", false, "left, right, up or down"},
        {"swipe left a b\n", false, "at most one object name"},
        {"present\n", false, "one screen name"},
        {"present a b\n", false, "one screen name"},
        {"return\n", false, "one object name"},
    };
    for (const ParseCase &c : bad) {
        // Cleared so a message left over from the previous case cannot satisfy the check.
        error.clear();
        EXPECT_FALSE(ScriptRunner::parse(QString::fromUtf8(c.script), &commands, &error)) << c.script;
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.errorPart))) << c.script << " -> " << error.toStdString();
    }
}

TEST(ScriptRunner, RunsAScriptAgainstTheScreenInOrder)
{
    QTemporaryDir tmp;
    QWidget window;
    window.resize(320, 480);
    auto *layout = new QVBoxLayout(&window);
    auto *field = new QLineEdit;
    field->setObjectName(QStringLiteral("nameField"));
    auto *button = new QPushButton(QStringLiteral("ok"));
    button->setObjectName(QStringLiteral("okButton"));
    auto *hidden = new QPushButton(QStringLiteral("hidden"));
    hidden->setObjectName(QStringLiteral("hiddenButton"));
    layout->addWidget(field);
    layout->addWidget(button);
    layout->addWidget(hidden);
    // Hidden after being added to the layout, so it exists by name but must not be tappable.
    hidden->hide();
    window.show();

    QStringList events;
    // Each event records the field's text at that moment, which shows that typing happened before
    // the tap.
    QObject::connect(button, &QPushButton::clicked, [&] { events << QStringLiteral("tap:") + field->text(); });
    QObject::connect(field, &QLineEdit::returnPressed, [&] { events << QStringLiteral("return:") + field->text(); });
    ScriptRunner::Hooks hooks;
    hooks.topScreen = [&] { return &window; };
    hooks.window = [&] { return &window; };
    hooks.background = [&] { events << QStringLiteral("background"); };
    hooks.foreground = [&] { events << QStringLiteral("foreground"); };
    hooks.quit = [&] { events << QStringLiteral("quit"); };
    // The present hook refuses one name and writes its reason to why; every other name is logged
    // and accepted.
    hooks.present = [&](const QString &name, QString *why) {
        if (name == QLatin1String("missingScreen")) {
            *why = QStringLiteral("no screen is registered as \"missingScreen\"");
            return false;
        }
        events << QStringLiteral("present:") + name;
        return true;
    };

    // The shot goes into a shots folder that does not exist yet in the fresh temporary directory.
    const QString shot = tmp.path() + QStringLiteral("/shots/one.png");
    QList<ScriptRunner::Command> commands;
    QString error;
    ASSERT_TRUE(ScriptRunner::parse(QStringLiteral("type nameField 霜岚 1\nwait 1\ntap okButton\nreturn nameField\npresent giftScreen\n"
                                                   "background\nforeground\nshot %1\nquit\nbackground\n")
                                        .arg(shot),
                                    &commands, &error));
    ScriptRunner runner(hooks);
    runner.setCommands(commands);
    QSignalSpy done(&runner, &ScriptRunner::finished);
    runner.start();
    ASSERT_TRUE(done.count() > 0 || done.wait(5000));
    // On success the message is printed only to explain a failure.
    EXPECT_TRUE(done.first().at(0).toBool()) << done.first().at(1).toString().toStdString();
    // Nothing after quit runs.
    EXPECT_EQ(events, QStringList({QStringLiteral("tap:霜岚 1"), QStringLiteral("return:霜岚 1"), QStringLiteral("present:giftScreen"),
                                   QStringLiteral("background"), QStringLiteral("foreground"), QStringLiteral("quit")}));
    QImage image(shot);
    ASSERT_FALSE(image.isNull());
    // The saved picture has the width of the window's own grab.
    EXPECT_EQ(image.width(), window.grab().width());

    // A hidden or missing widget, or a screen nobody registered, stops the script with the
    // line and the name.
    for (const QString &name : {QStringLiteral("hiddenButton"), QStringLiteral("nowhere"), QStringLiteral("missingScreen")}) {
        events.clear();
        // The missing screen is reached through present, the widget names through tap.
        const QString verb = name == QLatin1String("missingScreen") ? QStringLiteral("present") : QStringLiteral("tap");
        ASSERT_TRUE(ScriptRunner::parse(QStringLiteral("background\n%1 %2\nforeground\n").arg(verb, name), &commands, &error));
        ScriptRunner failing(hooks);
        failing.setCommands(commands);
        QSignalSpy failed(&failing, &ScriptRunner::finished);
        failing.start();
        ASSERT_TRUE(failed.count() > 0 || failed.wait(5000));
        EXPECT_FALSE(failed.first().at(0).toBool());
        const QString message = failed.first().at(1).toString();
        EXPECT_TRUE(message.contains(QStringLiteral("line 2")) && message.contains(name)) << message.toStdString();
        EXPECT_EQ(events, QStringList({QStringLiteral("background")}));
    }
}

TEST(ScriptRunner, SwipesAFingerAcrossTheScreenOrAWidget)
{
    QList<ScriptRunner::Command> commands;
    QString error;
    ASSERT_TRUE(ScriptRunner::parse(QStringLiteral("swipe left\nswipe down pages\n"), &commands, &error));
    EXPECT_EQ(commands[0].kind, ScriptRunner::Command::Swipe);
    EXPECT_EQ(commands[0].direction, ScriptRunner::Command::Left);
    EXPECT_TRUE(commands[0].objectName.isEmpty());
    EXPECT_EQ(commands[1].direction, ScriptRunner::Command::Down);
    EXPECT_EQ(commands[1].objectName, QStringLiteral("pages"));

    QWidget window;
    window.resize(320, 480);
    auto *pages = new QWidget(&window);
    pages->setObjectName(QStringLiteral("pages"));
    pages->setGeometry(0, 100, 320, 200);
    // The label covers all of pages, so the swipe starts on a child, not on pages itself.
    auto *picture = new QLabel(pages); // the finger lands on a child, as on a guide page
    picture->setGeometry(pages->rect());
    window.show();
    QStringList seen;
    // Only left and right recognizers exist on pages; nothing listens for up.
    QObject::connect(new SwipeGestureRecognizer(pages, SwipeGestureRecognizer::Left), &SwipeGestureRecognizer::recognized,
                     [&] { seen << QStringLiteral("left"); });
    QObject::connect(new SwipeGestureRecognizer(pages, SwipeGestureRecognizer::Right), &SwipeGestureRecognizer::recognized,
                     [&] { seen << QStringLiteral("right"); });

    // The screen-wide swipe left also crosses pages and is recognized. The up swipe succeeds
    // although no recognizer answers it, so seen has three entries.
    const auto [ok, message] = runScript(QStringLiteral("swipe left pages\nswipe right pages\nswipe left\nswipe up pages\n"), &window);
    EXPECT_TRUE(ok) << message.toStdString();
    EXPECT_EQ(seen, QStringList({QStringLiteral("left"), QStringLiteral("right"), QStringLiteral("left")}));

    // The window is 480 high, so at y 600 pages is entirely off screen and a swipe on it must
    // fail.
    pages->move(0, 600); // below the screen
    const auto [offOk, offMessage] = runScript(QStringLiteral("swipe left pages\n"), &window);
    EXPECT_FALSE(offOk);
    EXPECT_TRUE(offMessage.contains(QStringLiteral("not on the screen"))) << offMessage.toStdString();
}

TEST(ScriptRunner, TapUnderAnAlertOrActionSheetFailsAsAFingerWould)
{
    Window window;
    window.makeKeyAndVisible();
    auto *button = new Button(window.contentView());
    button->setObjectName(QStringLiteral("startBtn"));
    button->setGeometry(80, 300, 160, 40);
    button->show();
    int taps = 0;
    QObject::connect(button, &QAbstractButton::clicked, [&] { ++taps; });

    // Round 0 shows an alert, round 1 an action sheet; each must block taps on the button under
    // it.
    for (int kind = 0; kind < 2; ++kind) {
        ModalOverlay *overlay = nullptr;
        if (kind == 0)
            overlay = new AlertView(QStringLiteral("提示"), QStringLiteral("有新的数据更新"), nullptr, QStringLiteral("取消"),
                                    {QStringLiteral("开始下载")});
        else
        {
            auto *sheet = new ActionSheet(QStringLiteral("打开方式"));
            sheet->addButtonWithTitle(QStringLiteral("邮件"));
            // Cancel is given the index that addButtonWithTitle returns, so it is the second
            // button.
            sheet->setCancelButtonIndex(sheet->addButtonWithTitle(QStringLiteral("取消")));
            overlay = sheet;
        }
        overlay->show();
        const auto [ok, message] = runScript(QStringLiteral("tap startBtn\n"), &window);
        EXPECT_FALSE(ok);
        EXPECT_TRUE(message.contains(kind == 0 ? QStringLiteral("an alert covers it") : QStringLiteral("an action sheet covers it")))
            << message.toStdString();
        EXPECT_EQ(taps, 0);
        // The overlay's own buttons take the finger.
        int answered = -1;
        QObject::connect(overlay, &ModalOverlay::clicked, [&](int i) { answered = i; });
        // The overlay's first button carries an object name of its own, which is how a script
        // reaches it.
        const QString name = overlay->buttonAt(0)->objectName();
        ASSERT_FALSE(name.isEmpty());
        const auto [tapOk, tapMessage] = runScript(QStringLiteral("tap %1\n").arg(name), &window);
        EXPECT_TRUE(tapOk) << tapMessage.toStdString();
        EXPECT_EQ(answered, 0);
        // Deferred deletions are delivered here, so an answered overlay no longer covers the
        // button in the next round or in the final tap.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // With both overlays answered, the tap reaches the button exactly once.
    const auto [ok, message] = runScript(QStringLiteral("tap startBtn\n"), &window);
    EXPECT_TRUE(ok) << message.toStdString();
    EXPECT_EQ(taps, 1);
}

TEST(ScriptRunner, EveryControlOfEveryLayoutHasAName)
{
    // Matches an empty name or a default such as "pushButton" or "label_2"; the optional group
    // allows an underscore and digits.
    static const QRegularExpression designerDefault(
        QStringLiteral("^(|widget|pushButton|toolButton|label|button|lineEdit|textEdit|scrollArea|frame)(_[0-9]+)?$"));
    int controls = 0;
    QDirIterator it(QStringLiteral(":/layouts"), {QStringLiteral("*.ui")});
    while (it.hasNext()) {
        const QString file = QFileInfo(it.next()).completeBaseName();
        // Layouts whose names begin with test_ are left out of the scan.
        if (file.startsWith(QLatin1String("test_")))
            continue;
        QObject owner;
        Layout *layout = Layout::load(file, &owner);
        ASSERT_TRUE(layout && layout->root()) << file.toStdString();
        for (QWidget *w : layout->root()->findChildren<QWidget *>()) {
            const bool control = w->inherits("QAbstractButton") || w->inherits("QLineEdit") || w->inherits("QTextEdit")
                                 || w->inherits("ScrollView") || w->inherits("PageControl") || w->inherits("ImageView");
            // Names starting with qt_ belong to Qt's own inner children, not to the layout's
            // controls.
            if (!control || w->objectName().startsWith(QLatin1String("qt_")))
                continue;
            ++controls;
            EXPECT_FALSE(designerDefault.match(w->objectName()).hasMatch())
                << file.toStdString() << ": a " << w->metaObject()->className() << " without a name of its own";
        }
        delete layout->root();
    }
    // More than 50 controls shows that the scan really found and read the layouts.
    EXPECT_GT(controls, 50);
}

namespace {

// Scripts reach the rows of the app's tables by their row names, with the app's screens on
// top of a window.
class ScriptTableRowsTest : public StandinFixture
{
protected:
    void SetUp() override
    {
        StandinFixture::SetUp();
        Environment::instance().setAnimationsEnabled(false);
        // Registers the app's content screens so that ScreenRegistry::create can build them by
        // name.
        registerContentScreens();
        window = std::make_unique<Window>();
        home = new ViewController;
        window->setRootViewController(home);
        window->makeKeyAndVisible();
    }
    void TearDown() override
    {
        // home is a QPointer so this check is skipped if the controller was already deleted.
        if (home && home->presentedViewController())
            home->dismissViewControllerAnimated(false);
        // The window is destroyed first and deferred deletions flushed before the registry is
        // restored and the base teardown runs.
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ScreenRegistry::restoreAppScreens();
        StandinFixture::TearDown();
    }
    NavigationController *present(ViewController *screen)
    {
        auto *nav = new NavigationController(screen);
        home->presentViewController(nav, false);
        // Processing events lets the presented screen build and lay out its rows before any
        // lookup.
        QCoreApplication::processEvents();
        return nav;
    }
    std::pair<bool, QString> run(const QString &text)
    {
        Window *w = window.get();
        // Names are looked up in the view of the window's current top controller, or nowhere when
        // there is none.
        return runScript(text, w, [w]() -> QWidget * {
            ViewController *top = w->topViewController();
            return top ? top->view() : nullptr;
        });
    }

    std::unique_ptr<Window> window;
    QPointer<ViewController> home;
};

TEST_F(ScriptTableRowsTest, ASettingsRowIsTappedByName)
{
    NavigationController *nav = present(new FourthViewController);
    // The rows of the three sections count on from one section to the next.
    const struct
    {
        const char *name;
        const char *text;
    } rows[] = {{"cell0", "检测更新"},     {"cell1", "消息推送"},       {"cell2", "清除图片缓存"},
                {"cell3", "给我们评分"},   {"cell4", "关于口袋霜岚传"}, {"cell5", "欢迎页"}};
    for (const auto &row : rows) {
        auto *cell = nav->topViewController()->view()->findChild<generalCell *>(QString::fromLatin1(row.name));
        ASSERT_NE(cell, nullptr) << row.name;
        EXPECT_EQ(cell->textLabel()->text(), QString::fromUtf8(row.text)) << row.name;
    }
    // The cache row asks first; the about row opens its screen.
    const auto [ok, message] = run(QStringLiteral("tap cell2\ntap alertButton0\ntap cell4\n"));
    EXPECT_TRUE(ok) << message.toStdString();
    EXPECT_NE(qobject_cast<aboutViewController *>(nav->topViewController()), nullptr);
}

TEST_F(ScriptTableRowsTest, ANewsRowIsTappedByNameWhileItIsInView)
{
    auto *news = qobject_cast<newsViewController *>(ScreenRegistry::create(QStringLiteral("newsViewController")));
    ASSERT_NE(news, nullptr);
    NavigationController *nav = present(news);
    // The rows exist only after the request finishes and its progress overlay is gone.
    ASSERT_TRUE(waitFor([news] { return news->httpRequest() && news->httpRequest()->isFinished() && !news->progressOverlay(); }));
    // At least four news items are needed, so cell3, the fourth row, exists.
    ASSERT_GE(news->newsArray().size(), 4);

    const auto [ok, message] = run(QStringLiteral("tap cell3\n"));
    EXPECT_TRUE(ok) << message.toStdString();
    auto *browser = qobject_cast<InAppBrowserController *>(nav->topViewController());
    ASSERT_NE(browser, nullptr);
    // Tapping a row opens the browser on that item's link.
    EXPECT_EQ(browser->url(), QUrl(news->newsArray().at(3).link));
    // Popping the browser puts the news table back on top for the scroll checks.
    nav->popViewControllerAnimated(false);
    QCoreApplication::processEvents();

    // A row half scrolled out of the table is not under the finger; a row scrolled away has no
    // cell, so nothing carries its name.
    TableView *table = news->tableView();
    const QRect first = table->rectForRow(IndexPath::forRow(0, 0));
    // Scrolls so that more than half of row 0 is above the view: for a row at 0 that is 44 high,
    // the offset is 0 + 22 + 1 = 23.
    table->setContentOffset(QPoint(0, first.top() + first.height() / 2 + 1), false);
    const auto [halfOk, halfMessage] = run(QStringLiteral("tap cell0\n"));
    EXPECT_FALSE(halfOk);
    EXPECT_TRUE(halfMessage.contains(QStringLiteral("scrolled out of view"))) << halfMessage.toStdString();
    // QRect::bottom() is top + height - 1, so the offset equals top + height and row 0 is entirely
    // out of view.
    table->setContentOffset(QPoint(0, first.bottom() + 1), false);
    const auto [goneOk, goneMessage] = run(QStringLiteral("tap cell0\n"));
    EXPECT_FALSE(goneOk);
    EXPECT_TRUE(goneMessage.contains(QStringLiteral("no visible widget named \"cell0\""))) << goneMessage.toStdString();
    // Neither failed tap changed the screen; the news list is still on top.
    EXPECT_EQ(nav->topViewController(), news);
}

} // namespace
