#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>

class QFrame;
class QWidget;

// A view that takes edit actions from the menu while it is the first responder.
class EditActionTarget
{
public:
    virtual ~EditActionTarget() = default;
    virtual bool canPerformAction(const QString &action) const = 0;
    virtual void performAction(const QString &action) = 0;
};

// The edit menu: a row of titled entries shown over a point of a view, for the first
// responder (FirstResponder). Only entries whose action the first responder can perform are
// shown; without a first responder nothing is shown. Choosing an entry closes the menu, then
// hands the action to the first responder. Each entry is a button named after its action.
class EditMenu : public QObject
{
    Q_OBJECT
public:
    struct Item
    {
        QString title;
        QString action;
    };

    static EditMenu &shared();

    void setMenuItems(const QList<Item> &items) { m_items = items; }
    QList<Item> menuItems() const { return m_items; }
    // Where the menu points: a rectangle in view's coordinates.
    void setTargetRect(const QRect &rect, QWidget *view);
    void setMenuVisible(bool visible);
    bool isMenuVisible() const;

    // The entries shown now, by title, in order; the menu's widget while shown.
    QStringList visibleTitles() const;
    QFrame *menuWidget() const { return m_frame; }
    // As a tap on the entry with this title; false when no such entry is shown.
    bool choose(const QString &title);

Q_SIGNALS:
    void menuShown();
    void menuHidden();

private:
    EditMenu() = default;
    void build();

    QList<Item> m_items;
    QList<Item> m_shown;
    QRect m_targetRect;
    QPointer<QWidget> m_targetView;
    QPointer<QFrame> m_frame;
};
