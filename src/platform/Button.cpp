/*
 * Paints a QAbstractButton from per-state pixmaps, titles and title colours, kept in hashes keyed
 * by State. currentState() picks the state from the enabled, down and selected flags.
 * pictureFor(), title() and titleColor() resolve each part with fallbacks, and paintEvent() draws
 * the background, then a centred row of picture and title. The string setters also remember
 * picture names, so the layout properties can read them back.
 */
#include "Button.h"

#include <QPainter>
#include <QStyleOption>

#include "Image.h"

Button::Button(QWidget *parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    // The normal title colour starts white, and titleColor() falls back to it for states without
    // their own colour.
    m_titleColors.insert(Normal, Qt::white);
    // touchUpInside carries the sender so that one slot can read each button's tag.
    connect(this, &QAbstractButton::clicked, this, [this] { Q_EMIT touchUpInside(this); });
}

void Button::setBackgroundImage(const QString &name, State state)
{
    // The name is kept for the property getter even when no picture loads under it.
    m_backgroundNames.insert(state, name);
    setBackgroundImage(Image::named(name), state);
}

void Button::setBackgroundImage(const QPixmap &pixmap, State state)
{
    // A null pixmap removes the state's entry, so that state falls back to the normal picture
    // again.
    if (pixmap.isNull())
        m_backgrounds.remove(state);
    else
        m_backgrounds.insert(state, pixmap);
    update();
}

QPixmap Button::backgroundImage(State state) const { return m_backgrounds.value(state); }

void Button::setImage(const QString &name, State state)
{
    m_imageNames.insert(state, name);
    setImage(Image::named(name), state);
}

void Button::setImage(const QPixmap &pixmap, State state)
{
    if (pixmap.isNull())
        m_images.remove(state);
    else
        m_images.insert(state, pixmap);
    // sizeHint() uses the normal picture, so the layout is told to ask for it again.
    updateGeometry();
    update();
}

QPixmap Button::image(State state) const { return m_images.value(state); }

void Button::setTitle(const QString &title, State state)
{
    // The normal title lives in QAbstractButton's text, which both sizeHint() and title() read.
    if (state == Normal)
        setText(title);
    else
        m_titles.insert(state, title);
    updateGeometry();
    update();
}

QString Button::title(State state) const
{
    if (state != Normal && m_titles.contains(state))
        return m_titles.value(state);
    return text();
}

void Button::setTitleColor(const QColor &color, State state)
{
    m_titleColors.insert(state, color);
    update();
}

QColor Button::titleColor(State state) const
{
    // Order of lookup: the state's own colour, then translucent white for Disabled, then the
    // normal colour.
    if (m_titleColors.contains(state))
        return m_titleColors.value(state);
    if (state == Disabled)
        return QColor(255, 255, 255, 120);
    return m_titleColors.value(Normal, Qt::white);
}

Button::State Button::currentState() const
{
    if (!isEnabled())
        return Disabled;
    if (isDown())
        return Highlighted;
    if (m_selected)
        return Selected;
    return Normal;
}

void Button::setSelected(bool on)
{
    if (m_selected == on)
        return;
    m_selected = on;
    update();
}

QPixmap Button::pictureFor(const QHash<int, QPixmap> &pictures, State state) const
{
    auto it = pictures.constFind(state);
    if (it != pictures.constEnd())
        return *it;
    // Highlighted-and-selected looks selected when there is no highlighted picture.
    if (state == Highlighted && m_selected && pictures.contains(Selected))
        return pictures.value(Selected);
    return pictures.value(Normal);
}

QSize Button::sizeHint() const
{
    QSize s(0, 0);
    const QPixmap bg = m_backgrounds.value(Normal);
    if (!bg.isNull())
        s = s.expandedTo(bg.size());
    const QPixmap img = m_images.value(Normal);
    const QSize textSize = fontMetrics().size(Qt::TextSingleLine, text());
    // Example: a 20x20 picture with a 50x16 title gives 86x28, where 16 and 8 are the horizontal
    // and vertical padding; a larger normal background wins.
    s = s.expandedTo(QSize(img.width() + textSize.width() + 16, qMax(img.height(), textSize.height()) + 8));
    return s;
}

void Button::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QStyleOption opt;
    opt.initFrom(this);
    style()->drawPrimitive(QStyle::PE_Widget, &opt, &p, this);

    const State state = currentState();
    const QPixmap bg = pictureFor(m_backgrounds, state);
    if (!bg.isNull())
        p.drawPixmap(rect(), bg);
    else if (state == Highlighted && m_images.isEmpty())
        p.fillRect(rect(), QColor(0, 0, 0, 40));

    const QPixmap img = pictureFor(m_images, state);
    const QString t = title(state);
    const QSize textSize = t.isEmpty() ? QSize() : fontMetrics().size(Qt::TextSingleLine, t);
    // A picture larger than the button is scaled down into it before anything is centred.
    QSize sz = img.isNull() ? QSize(0, 0) : img.size();
    if (sz.width() > width() || sz.height() > height())
        sz.scale(size(), Qt::KeepAspectRatio);
    const int contentWidth = sz.width() + textSize.width();
    // Example: in a 100-wide button, a 20-wide picture and a 50-wide title give x = 15. The
    // picture fills 15 to 35, and the title starts at 35, left-aligned.
    int x = (width() - contentWidth) / 2;
    if (!img.isNull()) {
        p.drawPixmap(QRect(QPoint(x, (height() - sz.height()) / 2), sz), img);
        x += sz.width();
    }
    if (!t.isEmpty()) {
        p.setPen(titleColor(state));
        p.setFont(font());
        const QRect textRect(x, 0, width() - x, height());
        // Without a picture, the title is centred over the whole button instead.
        p.drawText(img.isNull() ? rect() : textRect,
                   (img.isNull() ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter | Qt::TextSingleLine, t);
    }
}
