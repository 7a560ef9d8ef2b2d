#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QWidget;

// Drives the running app from a small text script (the --script option), one command per
// line:
//   wait MS               pause for MS milliseconds
//   tap OBJECTNAME        click a visible widget of the top screen, found by object name;
//                         fails, as a finger would, when an alert or an action sheet
//                         covers it or it is not on the screen; a table row is named by
//                         TableView::rowName() and found only while it is in view
//   swipe left|right|up|down [OBJECTNAME]
//                         drag a finger across that widget (default: the top screen)
//   type OBJECTNAME TEXT  focus that widget and type TEXT (the rest of the line)
//   present NAME          make the screen registered as NAME and present it modally, as
//                         the root of a navigation stack of its own, over the top screen
//   background            the app moves to the background
//   foreground            the app returns to the foreground
//   shot FILE.png         save the window as the user sees it
//   quit                  end the app
// Empty lines and lines starting with "#" are skipped. Commands run one after another on
// the event loop; the first one that fails stops the script with a message.
class ScriptRunner : public QObject
{
    Q_OBJECT
public:
    struct Command
    {
        enum Kind { Wait, Tap, Swipe, Type, Present, Background, Foreground, Shot, Quit, Return };
        enum Direction { Left, Right, Up, Down };
        Kind kind = Wait;
        int milliseconds = 0;
        Direction direction = Left;
        QString objectName;
        QString argument; // text to type, or the file of a shot
        int line = 0;
    };

    // What the script acts on; set by main() from the platform, by tests from their widgets.
    struct Hooks
    {
        std::function<QWidget *()> topScreen; // the view of the screen on top
        std::function<QWidget *()> window;    // the whole window, for shots and alerts
        std::function<void()> background;
        std::function<void()> foreground;
        std::function<void()> quit;
        // Presents the screen of that name; false with a reason when it cannot.
        std::function<bool(const QString &name, QString *error)> present;
    };

    explicit ScriptRunner(Hooks hooks, QObject *parent = nullptr);

    // Parses a script; false with a message naming the line on the first bad line.
    static bool parse(const QString &text, QList<Command> *commands, QString *error);
    static bool parseFile(const QString &path, QList<Command> *commands, QString *error);
    void setCommands(const QList<Command> &commands) { m_commands = commands; }

    // Runs the commands from the event loop; finished() tells the outcome.
    void start();

Q_SIGNALS:
    // ok is false when a command failed; error says which and why.
    void finished(bool ok, const QString &error);

private:
    void runNext();
    bool execute(const Command &command, QString *error);
    QWidget *findVisible(const QString &objectName) const;
    // Why a finger cannot reach w's centre (covered by an alert, off the screen), or empty.
    static QString unreachable(QWidget *w);
    bool swipe(const Command &command, QString *error);

    Hooks m_hooks;
    QList<Command> m_commands;
    int m_next = 0;
};
