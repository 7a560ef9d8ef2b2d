/*
 * Drives the UI from a small line-based script: parse turns text into Commands, and start then
 * runs them one per event-loop turn through runNext, so the app can redraw and react between
 * steps. Taps, swipes and key presses go as synthetic events to widgets found by object name among
 * the visible widgets of the top screen and then the window, and unreachable refuses targets that
 * are off screen, clipped or covered by an overlay. Presenting screens, backgrounding,
 * foregrounding and quitting go through the Hooks given to the constructor, and every run ends
 * with finished, carrying success or the first error with its script line.
 */
#include "ScriptRunner.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPixmap>
#include <QRegularExpression>
#include <QTimer>
#include <QWidget>

#include "AlertView.h"
#include "ModalOverlay.h"

ScriptRunner::ScriptRunner(Hooks hooks, QObject *parent) : QObject(parent), m_hooks(std::move(hooks)) {}

// Blank lines and lines starting with '#' are skipped; any other line must be one command, and the
// first bad one stops parsing with its 1-based line number in error. commands is written only when
// every line parses, so a failed parse leaves it as it was.
bool ScriptRunner::parse(const QString &text, QList<Command> *commands, QString *error)
{
    QList<Command> out;
    const QStringList lines = text.split(QLatin1Char('\n'));
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = lines.at(i).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const int lineNo = i + 1;
        auto fail = [&](const QString &why) {
            if (error)
                *error = QStringLiteral("script line %1: %2").arg(lineNo).arg(why);
            return false;
        };
        const QStringList words = line.split(blanks);
        const QString verb = words.first();
        Command c;
        c.line = lineNo;
        if (verb == QLatin1String("wait")) {
            bool ok = false;
            c.kind = Command::Wait;
            // ok stays false unless exactly one word follows and it is a number: "wait 500" waits
            // 500 ms, while "wait", "wait x", "wait 1 2" and "wait -1" are rejected.
            c.milliseconds = words.size() == 2 ? words.at(1).toInt(&ok) : 0;
            if (!ok || c.milliseconds < 0)
                return fail(QStringLiteral("wait needs a number of milliseconds"));
        } else if (verb == QLatin1String("tap")) {
            c.kind = Command::Tap;
            if (words.size() != 2)
                return fail(QStringLiteral("tap needs one object name"));
            c.objectName = words.at(1);
        } else if (verb == QLatin1String("swipe")) {
            c.kind = Command::Swipe;
            static const QStringList directions = {QStringLiteral("left"), QStringLiteral("right"), QStringLiteral("up"),
                                                   QStringLiteral("down")};
            // The index in this list becomes the Direction value, so the list's order must match
            // the enum: "swipe up list" gives index 2 on the widget named list.
            const int d = words.size() >= 2 ? int(directions.indexOf(words.at(1))) : -1;
            if (d < 0 || words.size() > 3)
                return fail(QStringLiteral("swipe needs left, right, up or down, and at most one object name"));
            c.direction = static_cast<Command::Direction>(d);
            if (words.size() == 3)
                c.objectName = words.at(2);
        } else if (verb == QLatin1String("type")) {
            c.kind = Command::Type;
            if (words.size() < 3)
                return fail(QStringLiteral("type needs an object name and a text"));
            c.objectName = words.at(1);
            // The text is the rest of the line after the object name, blanks included.
            const qsizetype at = line.indexOf(c.objectName, verb.size()) + c.objectName.size();
            c.argument = line.mid(at).trimmed();
        } else if (verb == QLatin1String("return")) {
            c.kind = Command::Return;
            if (words.size() != 2)
                return fail(QStringLiteral("return needs one object name"));
            c.objectName = words.at(1);
        } else if (verb == QLatin1String("present")) {
            c.kind = Command::Present;
            if (words.size() != 2)
                return fail(QStringLiteral("present needs one screen name"));
            c.objectName = words.at(1);
        } else if (verb == QLatin1String("background") && words.size() == 1) {
            c.kind = Command::Background;
        } else if (verb == QLatin1String("foreground") && words.size() == 1) {
            c.kind = Command::Foreground;
        } else if (verb == QLatin1String("shot")) {
            c.kind = Command::Shot;
            // The file name is the rest of the line, so it may hold blanks; the .png check ignores
            // case.
            c.argument = line.mid(verb.size()).trimmed();
            if (!c.argument.endsWith(QLatin1String(".png"), Qt::CaseInsensitive))
                return fail(QStringLiteral("shot needs a file name ending in .png"));
        } else if (verb == QLatin1String("quit") && words.size() == 1) {
            c.kind = Command::Quit;
        } else {
            return fail(QStringLiteral("unknown command \"%1\"").arg(line));
        }
        out.append(c);
    }
    *commands = out;
    return true;
}

bool ScriptRunner::parseFile(const QString &path, QList<Command> *commands, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        if (error)
            *error = QStringLiteral("cannot read script %1: %2").arg(path, file.errorString());
        return false;
    }
    return parse(QString::fromUtf8(file.readAll()), commands, error);
}

// The first command runs on a later event-loop turn, so finished is never emitted before start
// returns; calling start again begins from the first command.
void ScriptRunner::start()
{
    m_next = 0;
    QTimer::singleShot(0, this, &ScriptRunner::runNext);
}

// The index is advanced before executing, so a failure reports the line of the command that
// failed. A wait delays the next step by its milliseconds and every other command is followed on
// the next turn; quit emits finished(true) before calling the quit hook.
void ScriptRunner::runNext()
{
    if (m_next >= m_commands.size()) {
        Q_EMIT finished(true, {});
        return;
    }
    const Command command = m_commands.at(m_next++);
    QString error;
    if (!execute(command, &error)) {
        Q_EMIT finished(false, QStringLiteral("script line %1: %2").arg(command.line).arg(error));
        return;
    }
    if (command.kind == Command::Quit) {
        Q_EMIT finished(true, {});
        if (m_hooks.quit)
            m_hooks.quit();
        return;
    }
    QTimer::singleShot(command.kind == Command::Wait ? command.milliseconds : 0, this, &ScriptRunner::runNext);
}

// Returns the first visible match in findChildren order, passing over hidden widgets of the same
// name, so a visible match on the top screen wins over one elsewhere in the window.
QWidget *ScriptRunner::findVisible(const QString &objectName) const
{
    // The top screen first; then the rest of the window, where alerts and sheets sit.
    for (const auto &root : {m_hooks.topScreen, m_hooks.window}) {
        QWidget *top = root ? root() : nullptr;
        if (!top)
            continue;
        if (top->objectName() == objectName && top->isVisible())
            return top;
        const QList<QWidget *> found = top->findChildren<QWidget *>(objectName);
        for (QWidget *w : found) {
            if (w->isVisible())
                return w;
        }
    }
    return nullptr;
}

// Empty when a finger at the widget's centre would reach it, otherwise the reason. The centre is
// checked against the window, then against every ancestor's rect, then against the widget childAt
// finds there; a hit on the widget or one of its children passes, and so does any covering widget
// that is not inside a ModalOverlay.
QString ScriptRunner::unreachable(QWidget *w)
{
    QWidget *top = w->window();
    const QPoint at = w->mapTo(top, w->rect().center());
    if (!top->rect().contains(at))
        return QStringLiteral("it is not on the screen");
    // A widget is drawn only inside its parents: a row scrolled half out of its table is not
    // under the finger at its middle.
    for (QWidget *p = w->parentWidget(); p && p != top; p = p->parentWidget()) {
        if (!p->rect().contains(p->mapFrom(top, at)))
            return QStringLiteral("it is scrolled out of view");
    }
    QWidget *hit = top->childAt(at);
    if (!hit || hit == w || w->isAncestorOf(hit))
        return {};
    // What lies over it: an alert or an action sheet takes the finger, unless the widget is
    // part of it.
    for (QWidget *p = hit; p; p = p->parentWidget()) {
        if (auto *overlay = qobject_cast<ModalOverlay *>(p)) {
            if (overlay->isAncestorOf(w))
                return {};
            // Every overlay that is not an AlertView is reported as an action sheet.
            return qobject_cast<AlertView *>(overlay) ? QStringLiteral("an alert covers it")
                                                      : QStringLiteral("an action sheet covers it");
        }
    }
    return {};
}

// Without an object name the swipe runs over the top screen, or the window when there is none, and
// skips the reachability check; with a name the target must be visible and, if another widget is
// under the start point, reachable.
bool ScriptRunner::swipe(const Command &command, QString *error)
{
    QWidget *target = nullptr;
    if (command.objectName.isEmpty()) {
        target = m_hooks.topScreen ? m_hooks.topScreen() : nullptr;
        if (!target && m_hooks.window)
            target = m_hooks.window();
    } else {
        target = findVisible(command.objectName);
    }
    if (!target) {
        *error = command.objectName.isEmpty() ? QStringLiteral("no screen to swipe on")
                                              : QStringLiteral("no visible widget named \"%1\"").arg(command.objectName);
        return false;
    }
    // The finger runs through the middle of the part of the target that is on the screen.
    QWidget *top = target->window();
    // Clipped to the window, so a target partly off screen is swiped over its visible part only.
    const QRect onScreen = QRect(target->mapTo(top, QPoint(0, 0)), target->size()) & top->rect();
    if (onScreen.isEmpty()) {
        *error = QStringLiteral("\"%1\" is not on the screen").arg(command.objectName);
        return false;
    }
    // Each stroke covers two thirds of the visible rect through its centre: on a 300x600 rect
    // centred at (150,300), left runs from (250,300) to (50,300).
    const QPoint centre = onScreen.center();
    const int dx = onScreen.width() / 3;
    const int dy = onScreen.height() / 3;
    QPoint from = centre;
    QPoint to = centre;
    switch (command.direction) {
    case Command::Left:
        from.rx() += dx;
        to.rx() -= dx;
        break;
    case Command::Right:
        from.rx() -= dx;
        to.rx() += dx;
        break;
    case Command::Up:
        from.ry() += dy;
        to.ry() -= dy;
        break;
    case Command::Down:
        from.ry() -= dy;
        to.ry() += dy;
        break;
    }
    // The widget under the start point gets every event, or the window itself when childAt finds
    // nothing; the QPointer notices if an event deletes it, after which the rest are dropped.
    QPointer<QWidget> touched = top->childAt(from);
    if (!touched)
        touched = top;
    if (!command.objectName.isEmpty() && touched != target && !target->isAncestorOf(touched)) {
        const QString why = unreachable(target);
        if (!why.isEmpty()) {
            *error = QStringLiteral("cannot swipe on \"%1\": %2").arg(command.objectName, why);
            return false;
        }
    }
    // Press, a few moves, release: all to the widget first touched, as the mouse grab does.
    auto send = [&](QEvent::Type type, const QPoint &windowPos, Qt::MouseButton button, Qt::MouseButtons buttons) {
        if (!touched)
            return;
        const QPointF local = touched->mapFrom(top, windowPos);
        const QPointF global = top->mapToGlobal(windowPos);
        QMouseEvent event(type, local, local, global, button, buttons, Qt::NoModifier);
        QApplication::sendEvent(touched, &event);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    constexpr int steps = 8;
    for (int i = 1; i <= steps; ++i)
        send(QEvent::MouseMove, from + (to - from) * i / steps, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    return true;
}

// Returns false with error set when a command cannot be carried out. Wait does nothing here
// because runNext schedules its delay.
bool ScriptRunner::execute(const Command &command, QString *error)
{
    switch (command.kind) {
    case Command::Wait:
        return true;
    case Command::Tap: {
        QPointer<QWidget> w = findVisible(command.objectName);
        if (!w) {
            *error = QStringLiteral("no visible widget named \"%1\"").arg(command.objectName);
            return false;
        }
        const QString why = unreachable(w);
        if (!why.isEmpty()) {
            *error = QStringLiteral("cannot tap \"%1\": %2").arg(command.objectName, why);
            return false;
        }
        // Buttons are clicked directly, emitting their click without mouse events; any other
        // widget gets a press and a release at its centre.
        if (auto *button = qobject_cast<QAbstractButton *>(w.data())) {
            button->click();
            return true;
        }
        const QPointF local(w->width() / 2.0, w->height() / 2.0);
        const QPointF global = w->mapToGlobal(local);
        QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &press);
        // The press may have deleted the widget; the tap then still counts as done and no release
        // is sent.
        if (!w)
            return true;
        QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(w, &release);
        return true;
    }
    case Command::Swipe:
        return swipe(command, error);
    case Command::Type: {
        QPointer<QWidget> w = findVisible(command.objectName);
        if (!w) {
            *error = QStringLiteral("no visible widget named \"%1\"").arg(command.objectName);
            return false;
        }
        w->setFocus(Qt::OtherFocusReason);
        // toUcs4 joins surrogate pairs, so each character goes as one press and release with key
        // code 0 and that text; typing stops early if the widget is deleted.
        for (const char32_t code : command.argument.toUcs4()) {
            if (!w)
                break;
            const QString ch = QString::fromUcs4(&code, 1);
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, ch);
            QApplication::sendEvent(w, &press);
            QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, ch);
            if (w)
                QApplication::sendEvent(w, &release);
        }
        return true;
    }
    case Command::Return: {
        // The return key in a text field.
        QPointer<QWidget> w = findVisible(command.objectName);
        if (!w) {
            *error = QStringLiteral("no visible widget named \"%1\"").arg(command.objectName);
            return false;
        }
        w->setFocus(Qt::OtherFocusReason);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QApplication::sendEvent(w, &press);
        // The release is sent only if the press left the widget alive.
        if (w) {
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
            QApplication::sendEvent(w, &release);
        }
        return true;
    }
    // Without a present hook the script fails here; otherwise the hook's result and error are
    // passed on as they are.
    case Command::Present:
        if (!m_hooks.present) {
            *error = QStringLiteral("this app cannot present screens by name");
            return false;
        }
        return m_hooks.present(command.objectName, error);
    // A missing background or foreground hook makes these commands succeed without effect.
    case Command::Background:
        if (m_hooks.background)
            m_hooks.background();
        return true;
    case Command::Foreground:
        if (m_hooks.foreground)
            m_hooks.foreground();
        return true;
    case Command::Shot: {
        QWidget *window = m_hooks.window ? m_hooks.window() : nullptr;
        if (!window) {
            *error = QStringLiteral("no window to take a shot of");
            return false;
        }
        // A relative name resolves against the current directory, and missing folders are made
        // before the window is grabbed and saved.
        const QString path = QFileInfo(command.argument).absoluteFilePath();
        QDir().mkpath(QFileInfo(path).absolutePath());
        if (!window->grab().save(path, "PNG")) {
            *error = QStringLiteral("cannot write %1").arg(path);
            return false;
        }
        return true;
    }
    case Command::Quit:
        return true;
    }
    return true;
}
