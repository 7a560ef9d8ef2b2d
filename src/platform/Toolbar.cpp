/*
 * Builds a bottom bar from a list of items, each a fixed space, a flexible space or a button item
 * whose view is a Button. setItems() hides views that leave the bar, then reparents and shows the
 * listed ones. layoutItems() then places everything: it sums the fixed widths, splits the spare
 * width among the flexible spaces, and centres each view vertically with its own offset.
 * pictureItem() stores the vertical offset on the view as a dynamic property, and systemItem()
 * stores the kind on the item; layoutItems() and systemKind() read these back.
 */
#include "Toolbar.h"

#include <QPainter>

#include "BarButtonItem.h"
#include "Button.h"
#include "Environment.h"
#include "Image.h"

namespace {
const char *const KindProperty = "toolbarSystemItem";
const char *const OffsetProperty = "toolbarOffsetY";

// Bundle pictures are drawn at the screen's scale; the bar lays out in points.
QPixmap inPoints(const QPixmap &picture)
{
    const double scale = Environment::instance().screenScale();
    // A null picture or a scale of 1 or less is kept as is; at scale 2, an 88 by 88 picture
    // becomes 44 by 44.
    if (picture.isNull() || scale <= 1.0)
        return picture;
    return picture.scaled((QSizeF(picture.size()) / scale).toSize(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

// The same picture, faded, for a disabled item.
QPixmap faded(const QPixmap &picture)
{
    QPixmap out(picture.size());
    out.fill(Qt::transparent);
    QPainter p(&out);
    // Drawn at 35% opacity on a transparent canvas.
    p.setOpacity(0.35);
    p.drawPixmap(0, 0, picture);
    return out;
}

BarButtonItem *pictureItem(const QPixmap &picture, int width, int offsetY, QObject *parent)
{
    auto *b = new Button;
    const QPixmap shown = inPoints(picture);
    b->setImage(shown);
    // The faded copy serves the disabled state; a null picture gets none.
    if (!shown.isNull())
        b->setImage(faded(shown), Button::Disabled);
    // Four points shorter than the bar, which centring turns into a 2-point gap above and below
    // when offsetY is 0.
    b->resize(width, Toolbar::Height - 4);
    b->setProperty(OffsetProperty, offsetY);
    auto *item = new BarButtonItem(b, parent);
    // A click on the button triggers the item.
    QObject::connect(b, &QAbstractButton::clicked, item, &BarButtonItem::trigger);
    return item;
}
} // namespace

Toolbar::Item Toolbar::fixedSpace(int width)
{
    Item i;
    i.kind = Item::FixedSpace;
    i.width = width;
    return i;
}

Toolbar::Item Toolbar::flexibleSpace()
{
    Item i;
    i.kind = Item::FlexibleSpace;
    return i;
}

Toolbar::Item Toolbar::button(BarButtonItem *item)
{
    Item i;
    i.kind = Item::Button;
    i.button = item;
    return i;
}

BarButtonItem *Toolbar::systemItem(SystemItem kind, QObject *parent)
{
    // Indexed by the SystemItem value, so this order must follow the enum: Refresh, Stop, Action.
    static const char *const names[] = {"toolbarRefresh", "toolbarStop", "toolbarAction"};
    BarButtonItem *item = pictureItem(Image::named(QLatin1String(names[kind])), 44, 0, parent);
    // Marks the item so systemKind() can tell standard items from plain picture items.
    item->setProperty(KindProperty, int(kind));
    return item;
}

BarButtonItem *Toolbar::imageItem(const QPixmap &picture, int width, int offsetY, QObject *parent)
{
    return pictureItem(picture, width, offsetY, parent);
}

int Toolbar::systemKind(const BarButtonItem *item)
{
    const QVariant v = item ? item->property(KindProperty) : QVariant();
    // A null item, or one without the mark, reads as -1.
    return v.isValid() ? v.toInt() : -1;
}

Toolbar::Toolbar(QWidget *parent) : QWidget(parent)
{
    // Without a parent, the bar starts 320 wide.
    resize(parent ? parent->width() : 320, Height);
}

void Toolbar::setItems(const QList<Item> &items)
{
    QList<QWidget *> keep;
    for (const Item &i : items)
        if (i.kind == Item::Button && i.button)
            keep.append(i.button->view());
    // Views of items that are no longer listed are hidden, not deleted; the item objects stay with
    // their owners.
    for (const Item &old : std::as_const(m_items)) {
        if (old.kind != Item::Button || !old.button)
            continue;
        QWidget *v = old.button->view();
        if (v && !keep.contains(v))
            v->hide();
    }
    m_items = items;
    // Every listed view is moved into this bar when needed and shown, including views kept from
    // before.
    for (QWidget *v : keep) {
        if (v->parentWidget() != this)
            v->setParent(this);
        v->show();
    }
    layoutItems();
    update();
}

QList<BarButtonItem *> Toolbar::buttonItems() const
{
    QList<BarButtonItem *> out;
    for (const Item &i : m_items)
        if (i.kind == Item::Button && i.button)
            out.append(i.button);
    return out;
}

void Toolbar::layoutItems()
{
    int fixed = 0;
    int flexible = 0;
    for (const Item &i : std::as_const(m_items)) {
        if (i.kind == Item::FixedSpace)
            fixed += i.width;
        else if (i.kind == Item::FlexibleSpace)
            ++flexible;
        else if (i.button && i.button->view())
            fixed += i.button->view()->width();
    }
    // If the fixed widths exceed the bar, spare is 0 and the flexible spaces take nothing.
    const int spare = qMax(0, width() - fixed);
    int x = 0;
    int flexibleSeen = 0;
    for (const Item &i : std::as_const(m_items)) {
        if (i.kind == Item::FixedSpace) {
            x += i.width;
        } else if (i.kind == Item::FlexibleSpace) {
            // Spread the remainder so the last item ends exactly at the right edge.
            const int before = spare * flexibleSeen / flexible;
            ++flexibleSeen;
            // Each flexible space gets the difference of two rounded-down shares, so the shares
            // add up to spare exactly: 188 spread over 3 spaces gives 62, 63 and 63. flexible is
            // at least 1 here, because this branch runs only for a flexible space.
            x += spare * flexibleSeen / flexible - before;
        } else if (i.button && i.button->view()) {
            QWidget *v = i.button->view();
            const int offset = v->property(OffsetProperty).toInt();
            // For a 40-high view in the 44-high bar, (44 - 40) / 2 + offset with offset 3 puts it
            // at y 5.
            v->move(x, (height() - v->height()) / 2 + offset);
            x += v->width();
        }
    }
}

void Toolbar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QPixmap bg = Image::named(QStringLiteral("toolbarBG"));
    // The bundle background is stretched over the whole bar; without it, a solid colour is filled.
    if (!bg.isNull())
        p.drawPixmap(rect(), bg);
    else
        p.fillRect(rect(), QColor(50, 32, 24));
}

void Toolbar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Positions depend on the width, so each resize lays the items out again.
    layoutItems();
}
