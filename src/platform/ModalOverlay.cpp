/*
 * Each overlay on screen is kept, oldest first, in one list shared by every kind of overlay;
 * show() joins it and close() or destruction leaves it, which is what isShowing() and
 * shownOfType() read. show() moves the overlay onto the key window, sizes it to that window (or to
 * the screen when there is none), lets the subclass build its content, then raises it. close()
 * runs at most once: it hides the overlay, schedules its deletion and, for a tap, answers the
 * delegate and emits clicked.
 */
#include "ModalOverlay.h"

#include <QPainter>

#include "Button.h"
#include "Environment.h"
#include "Window.h"

ModalOverlay::ModalOverlay(QWidget *parent) : QWidget(parent)
{
    // Starts hidden, so nothing appears until show() has sized and built it.
    hide();
}

ModalOverlay::~ModalOverlay()
{
    // Also covers an overlay deleted without close(), so the shared list never keeps a dangling
    // pointer.
    shown().removeAll(this);
}

QList<ModalOverlay *> &ModalOverlay::shown()
{
    static QList<ModalOverlay *> list;
    return list;
}

void ModalOverlay::trackDelegate(QObject *delegateObject)
{
    m_delegateObject = delegateObject;
    m_delegateIsObject = delegateObject != nullptr;
}

int ModalOverlay::addButtonWithTitle(const QString &title)
{
    m_buttonTitles.append(title);
    return m_buttonTitles.size() - 1;
}

Button *ModalOverlay::buttonAt(int index) const
{
    return (index >= 0 && index < m_buttons.size()) ? m_buttons.at(index) : nullptr;
}

bool ModalOverlay::isShowing() const
{
    return shown().contains(const_cast<ModalOverlay *>(this));
}

void ModalOverlay::show()
{
    // m_closed stops a closed overlay, whose deletion is already scheduled, from being shown
    // again.
    if (m_closed || isShowing())
        return;
    Window *win = Window::keyWindow();
    if (win && parentWidget() != win)
        setParent(win);
    if (win) {
        setGeometry(win->rect());
    } else {
        const auto &env = Environment::instance();
        resize(env.screenWidth(), env.screenHeight());
    }
    build();
    QWidget::show();
    raise();
    shown().append(this);
}

Button *ModalOverlay::makeButton(int index, QWidget *parent, int pixelSize)
{
    auto *b = new Button(parent);
    b->setTitle(m_buttonTitles.at(index));
    b->setTitleColor(QColor(0, 122, 255), Button::Normal);
    QFont bf = font();
    bf.setPixelSize(pixelSize);
    bf.setBold(index == m_cancelIndex);
    b->setFont(bf);
    b->setTag(index);
    // A tap closes with answer set, so the delegate and clicked are told.
    connect(b, &QAbstractButton::clicked, this, [this, index] { close(index, true); });
    m_buttons.append(b);
    return b;
}

void ModalOverlay::tapButton(int index)
{
    if (Button *b = buttonAt(index))
        b->click();
}

void ModalOverlay::dismissWithClickedButtonIndex(int index, bool)
{
    close(index, false);
}

void ModalOverlay::close(int index, bool answer)
{
    // A second close, such as a tap after dismissWithClickedButtonIndex, does nothing.
    if (m_closed)
        return;
    m_closed = true;
    shown().removeAll(this);
    QWidget::hide();
    // Deleted later, because close() can run inside the clicked handler of one of its own buttons.
    deleteLater();
    if (!answer)
        return;
    // The delegate may delete the overlay; the guard keeps clicked from being emitted by a deleted
    // object.
    QPointer<ModalOverlay> self(this);
    answerDelegate(index);
    if (self)
        Q_EMIT clicked(index);
}

void ModalOverlay::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, 100));
}
