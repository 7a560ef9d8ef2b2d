/*
 * A single watcher of application focus changes. It posts keyboard will-show and will-hide
 * notifications, each carrying a frame along the bottom of the screen. The height comes from an
 * environment setting. A show is posted each time an editable line or text edit gains focus. A
 * hide is posted only once, after a show.
 */
#include "KeyboardNotifier.h"

#include <QApplication>
#include <QLineEdit>
#include <QTextEdit>

#include "Environment.h"
#include "NotificationCenter.h"

KeyboardNotifier &KeyboardNotifier::shared()
{
    // The first call creates the notifier and connects it. Later calls return the same object.
    static KeyboardNotifier *notifier = new KeyboardNotifier;
    return *notifier;
}

KeyboardNotifier::KeyboardNotifier()
{
    connect(qApp, &QApplication::focusChanged, this, &KeyboardNotifier::focusChanged);
}

int KeyboardNotifier::height() const
{
    bool ok = false;
    const int h = Environment::instance().setting(QStringLiteral("keyboard_height"), QStringLiteral("216")).toInt(&ok);
    // A setting that does not parse, such as "abc", or one that is not positive, such as "0",
    // falls back to 216.
    return ok && h > 0 ? h : 216;
}

QRect KeyboardNotifier::endFrame() const
{
    const int screen = Environment::instance().screenHeight();
    // For example, an 800-pixel screen with a 216-pixel keyboard gives a frame at y = 584.
    return QRect(0, screen - height(), Environment::instance().screenWidth(), height());
}

bool KeyboardNotifier::takesText(const QWidget *widget)
{
    if (auto *line = qobject_cast<const QLineEdit *>(widget))
        return !line->isReadOnly();
    if (auto *text = qobject_cast<const QTextEdit *>(widget))
        return !text->isReadOnly();
    return false;
}

void KeyboardNotifier::focusChanged(QWidget *, QWidget *now)
{
    const bool show = takesText(now);
    if (show) {
        // Posted on every field that takes the focus, as the phone does when the field changes.
        m_shown = true;
        NotificationCenter::defaultCenter().post(kWillShow, nullptr, {{QStringLiteral("endFrame"), endFrame()}});
    } else if (m_shown) {
        m_shown = false;
        NotificationCenter::defaultCenter().post(kWillHide, nullptr, {{QStringLiteral("endFrame"), endFrame()}});
    }
}
