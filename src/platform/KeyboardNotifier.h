#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>

class QWidget;

// The on-screen keyboard as the app sees it: when a text field or editable text view takes
// the keyboard focus, "keyboardWillShow" is posted on the default notification centre with
// the keyboard's end frame in the window ("endFrame", a QRect along the bottom of the
// screen); when the focus leaves every text input, "keyboardWillHide". The keyboard's height
// is the setting "keyboard_height" (216 by default). Nothing is drawn for it on the desktop.
class KeyboardNotifier : public QObject
{
    Q_OBJECT
public:
    static inline const QString kWillShow = QStringLiteral("keyboardWillShow");
    static inline const QString kWillHide = QStringLiteral("keyboardWillHide");

    // Starts watching the focus (idempotent; main() and tests call it).
    static KeyboardNotifier &shared();

    int height() const;
    bool isShown() const { return m_shown; }
    QRect endFrame() const;

    // What a focus change does (the application's focus signal calls it; tests too).
    void focusChanged(QWidget *old, QWidget *now);

private:
    KeyboardNotifier();
    static bool takesText(const QWidget *widget);

    bool m_shown = false;
};
