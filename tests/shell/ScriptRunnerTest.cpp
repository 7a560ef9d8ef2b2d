#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include "ScriptRunner.h"

namespace {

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
                                        "shot out/first.png\nquit\n");
    ASSERT_TRUE(ScriptRunner::parse(good, &commands, &error)) << error.toStdString();
    ASSERT_EQ(commands.size(), 7);
    using C = ScriptRunner::Command;
    EXPECT_EQ(commands[0].kind, C::Wait);
    EXPECT_EQ(commands[0].milliseconds, 250);
    EXPECT_EQ(commands[1].kind, C::Tap);
    EXPECT_EQ(commands[1].objectName, QStringLiteral("loginButton"));
    EXPECT_EQ(commands[2].kind, C::Type);
    EXPECT_EQ(commands[2].objectName, QStringLiteral("nameField"));
    EXPECT_EQ(commands[2].argument, QStringLiteral("张 三 abc"));
    EXPECT_EQ(commands[3].kind, C::Background);
    EXPECT_EQ(commands[4].kind, C::Foreground);
    EXPECT_EQ(commands[5].kind, C::Shot);
    EXPECT_EQ(commands[5].argument, QStringLiteral("out/first.png"));
    EXPECT_EQ(commands[6].kind, C::Quit);
    EXPECT_EQ(commands[6].line, 9);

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
    };
    for (const ParseCase &c : bad) {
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
    hidden->hide();
    window.show();

    QStringList events;
    QObject::connect(button, &QPushButton::clicked, [&] { events << QStringLiteral("tap:") + field->text(); });
    ScriptRunner::Hooks hooks;
    hooks.topScreen = [&] { return &window; };
    hooks.window = [&] { return &window; };
    hooks.background = [&] { events << QStringLiteral("background"); };
    hooks.foreground = [&] { events << QStringLiteral("foreground"); };
    hooks.quit = [&] { events << QStringLiteral("quit"); };

    const QString shot = tmp.path() + QStringLiteral("/shots/one.png");
    QList<ScriptRunner::Command> commands;
    QString error;
    ASSERT_TRUE(ScriptRunner::parse(QStringLiteral("type nameField 霜岚 1\nwait 1\ntap okButton\nbackground\n"
                                                   "foreground\nshot %1\nquit\nbackground\n")
                                        .arg(shot),
                                    &commands, &error));
    ScriptRunner runner(hooks);
    runner.setCommands(commands);
    QSignalSpy done(&runner, &ScriptRunner::finished);
    runner.start();
    ASSERT_TRUE(done.count() > 0 || done.wait(5000));
    EXPECT_TRUE(done.first().at(0).toBool()) << done.first().at(1).toString().toStdString();
    // Nothing after quit runs.
    EXPECT_EQ(events, QStringList({QStringLiteral("tap:霜岚 1"), QStringLiteral("background"),
                                   QStringLiteral("foreground"), QStringLiteral("quit")}));
    QImage image(shot);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.width(), window.grab().width());

    // A hidden or missing widget stops the script with the line and the name.
    for (const QString &name : {QStringLiteral("hiddenButton"), QStringLiteral("nowhere")}) {
        events.clear();
        ASSERT_TRUE(ScriptRunner::parse(QStringLiteral("background\ntap %1\nforeground\n").arg(name), &commands, &error));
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
