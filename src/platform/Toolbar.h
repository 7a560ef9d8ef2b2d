#pragma once

#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

class BarButtonItem;

// The bar of buttons at the bottom of a navigation stack. Items are laid out left to right:
// fixed spaces keep their width, flexible spaces share what is left, buttons keep the
// width of their view and are centred vertically.
class Toolbar : public QWidget
{
    Q_OBJECT
public:
    static constexpr int Height = 44;

    struct Item
    {
        enum Kind { FixedSpace, FlexibleSpace, Button };
        Kind kind = FixedSpace;
        int width = 0;
        QPointer<BarButtonItem> button;
    };
    static Item fixedSpace(int width);
    static Item flexibleSpace();
    static Item button(BarButtonItem *item);

    // The standard items, drawn by the platform.
    enum SystemItem { Refresh, Stop, Action };
    static BarButtonItem *systemItem(SystemItem kind, QObject *parent = nullptr);
    // A plain picture item of a given width; the picture is moved down by offsetY points.
    static BarButtonItem *imageItem(const QPixmap &picture, int width, int offsetY = 0, QObject *parent = nullptr);
    // Which standard item an item is, or -1.
    static int systemKind(const BarButtonItem *item);

    explicit Toolbar(QWidget *parent = nullptr);

    void setItems(const QList<Item> &items);
    QList<Item> items() const { return m_items; }
    // The button items in order (spaces left out).
    QList<BarButtonItem *> buttonItems() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutItems();

    QList<Item> m_items;
};
