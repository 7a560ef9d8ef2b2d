/*
 * Keeps a shared look, a background image name and a title colour, that reaches every live bar
 * through a set each bar joins on construction and leaves on destruction. A bar's own pixmap or
 * colour wins over the shared one. setItem() binds the bar to a navigation item and refreshes on
 * each of its changed signals. refresh() adopts the item's left, right and title widgets as
 * children and takes replaced ones off without deleting them. It also decides whether the back
 * button shows. place() then lays the row out within the fixed Height.
 */
#include "NavigationBar.h"

#include <QLinearGradient>
#include <QPainter>
#include <QSet>

#include "BarButtonItem.h"
#include "Button.h"
#include "Image.h"
#include "Label.h"
#include "NavigationItem.h"

namespace {
// The shared look; bars lists the live bars, so a change to the look can reach each one.
struct Appearance
{
    QString backgroundImage;
    QColor titleColor;
    QSet<NavigationBar *> bars;
};
Appearance &appearance()
{
    static Appearance a;
    return a;
}

// Takes an item's widget off the bar without deleting it (the item owns it).
void detach(QWidget *w, QWidget *bar)
{
    // Only a widget still parented to this bar is taken off, so one already moved onto another bar
    // is left alone.
    if (w && w->parentWidget() == bar) {
        w->hide();
        w->setParent(nullptr);
    }
}
} // namespace

NavigationBar::NavigationBar(QWidget *parent) : QWidget(parent)
{
    // Registered so the shared setters can repaint it or recolour it.
    appearance().bars.insert(this);
    resize(320, Height);
    m_title = new Label(this);
    m_title->setAlignment(Qt::AlignCenter);
    QFont f = m_title->font();
    f.setPixelSize(18);
    f.setBold(true);
    m_title->setFont(f);
    m_back = new Button(this);
    m_back->setTitle(QStringLiteral("‹ 返回"));
    QFont bf = m_back->font();
    bf.setPixelSize(15);
    m_back->setFont(bf);
    m_back->hide();
    // The back button only re-emits backRequested; acting on it is the listener's job.
    connect(m_back, &QAbstractButton::clicked, this, &NavigationBar::backRequested);
    applyTitleColor();
}

NavigationBar::~NavigationBar()
{
    appearance().bars.remove(this);
    // Item widgets belong to their items, not to the bar.
    detach(m_left, this);
    detach(m_right, this);
    detach(m_titleView, this);
}

void NavigationBar::setAppearanceBackgroundImage(const QString &imageName)
{
    appearance().backgroundImage = imageName;
    // The background is read at paint time, so a repaint is enough.
    for (NavigationBar *bar : std::as_const(appearance().bars))
        bar->update();
}

QString NavigationBar::appearanceBackgroundImage() { return appearance().backgroundImage; }

void NavigationBar::setAppearanceTitleColor(const QColor &color)
{
    appearance().titleColor = color;
    for (NavigationBar *bar : std::as_const(appearance().bars))
        bar->applyTitleColor();
}

QColor NavigationBar::appearanceTitleColor() { return appearance().titleColor; }

void NavigationBar::resetAppearance()
{
    // An invalid colour makes titleColor() fall back to black, unless a bar has a colour of its
    // own.
    setAppearanceBackgroundImage({});
    setAppearanceTitleColor({});
}

void NavigationBar::setBackgroundImage(const QPixmap &pixmap)
{
    m_ownBackground = pixmap;
    update();
}

QPixmap NavigationBar::backgroundImage() const
{
    if (!m_ownBackground.isNull())
        return m_ownBackground;
    return Image::named(appearance().backgroundImage);
}

void NavigationBar::setTitleColor(const QColor &color)
{
    m_ownTitleColor = color;
    applyTitleColor();
}

QColor NavigationBar::titleColor() const
{
    if (m_ownTitleColor.isValid())
        return m_ownTitleColor;
    if (appearance().titleColor.isValid())
        return appearance().titleColor;
    return Qt::black;
}

void NavigationBar::applyTitleColor()
{
    QPalette pal = m_title->palette();
    pal.setColor(QPalette::WindowText, titleColor());
    m_title->setPalette(pal);
    m_back->setTitleColor(titleColor(), Button::Normal);
}

void NavigationBar::setItem(NavigationItem *item, const QString &backTitle)
{
    // The old item's changed signal must no longer refresh this bar.
    if (m_item)
        disconnect(m_item, nullptr, this, nullptr);
    m_item = item;
    m_backTitle = backTitle;
    if (item)
        connect(item, &NavigationItem::changed, this, &NavigationBar::refresh);
    refresh();
}

QString NavigationBar::title() const { return m_title->text(); }

void NavigationBar::refresh()
{
    QWidget *left = nullptr;
    QWidget *right = nullptr;
    QWidget *titleView = m_item ? m_item->titleView() : nullptr;
    if (m_item) {
        if (BarButtonItem *l = m_item->leftBarButtonItem())
            left = l->view();
        if (BarButtonItem *r = m_item->rightBarButtonItem())
            right = r->view();
    }
    // Only widgets that are being replaced are detached, so an unchanged one is not hidden and
    // shown again.
    if (m_left != left)
        detach(m_left, this);
    if (m_right != right)
        detach(m_right, this);
    if (m_titleView != titleView)
        detach(m_titleView, this);
    m_left = left;
    m_right = right;
    m_titleView = titleView;
    for (QWidget *w : {left, right, titleView}) {
        if (w && w->parentWidget() != this)
            w->setParent(this);
        if (w)
            w->show();
    }
    // The back button shows only with an item, no left item, the item not hiding it, and a
    // non-empty back title.
    const bool back = !left && m_item && !m_item->hidesBackButton() && !m_backTitle.isEmpty();
    m_back->setVisible(back);
    if (back)
        m_back->setTitle(m_backTitle);
    m_title->setText(m_item ? m_item->title() : QString());
    m_title->setVisible(!titleView);
    place();
}

void NavigationBar::place()
{
    // The left slot holds the item's left widget, or else the back button when it is visible.
    QWidget *left = m_left ? m_left.data() : (m_back->isVisible() ? m_back : nullptr);
    if (m_back->isVisible())
        m_back->resize(m_back->sizeHint().width(), 30);
    int leftEdge = 0, rightEdge = 0;
    if (left) {
        // A widget not sized yet (empty size) is laid out at its size hint.
        const QSize s = left->size().isEmpty() ? left->sizeHint() : left->size();
        left->setGeometry(5, (Height - s.height()) / 2, s.width(), s.height());
        leftEdge = 5 + s.width();
    }
    if (m_right) {
        const QSize s = m_right->size().isEmpty() ? m_right->sizeHint() : m_right->size();
        m_right->setGeometry(width() - 5 - s.width(), (Height - s.height()) / 2, s.width(), s.height());
        rightEdge = 5 + s.width();
    }
    // The title label is centred, so both sides take the larger edge; e.g. width 320, a 60-wide
    // left item and no right one give leftEdge 65, margin 69, label x 69 and width 182.
    const int margin = qMax(leftEdge, rightEdge) + 4;
    m_title->setGeometry(margin, 0, qMax(0, width() - 2 * margin), Height);
    if (m_titleView) {
        // Centred when it fits, else narrowed to the room between the items.
        const int from = leftEdge ? leftEdge + 4 : 0;
        const int to = rightEdge ? width() - rightEdge - 4 : width();
        const QSize s = m_titleView->size().isEmpty() ? m_titleView->sizeHint() : m_titleView->size();
        const int w = qMin(s.width(), qMax(0, to - from));
        // For example, width 320, leftEdge 65 and no right item give from 69 and to 320; a
        // 200-wide view keeps w 200, and its centred x of 60 is pushed to 69 to clear the left
        // item.
        const int x = qBound(from, (width() - w) / 2, qMax(from, to - w));
        const int h = qMin(s.height(), int(Height));
        m_titleView->setGeometry(x, (Height - h) / 2, w, h);
    }
}

void NavigationBar::resizeEvent(QResizeEvent *) { place(); }

void NavigationBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QPixmap bg = backgroundImage();
    if (!bg.isNull()) {
        p.drawPixmap(rect(), bg);
        return;
    }
    // With no background image, the bar draws a light vertical gradient with a grey hairline along
    // its bottom edge.
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, QColor(248, 248, 248));
    g.setColorAt(1, QColor(226, 226, 226));
    p.fillRect(rect(), g);
    p.setPen(QColor(178, 178, 178));
    p.drawLine(0, height() - 1, width(), height() - 1);
}
