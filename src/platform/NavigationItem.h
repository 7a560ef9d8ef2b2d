#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

class BarButtonItem;

// What a screen shows in the navigation bar while it is on top: a title and a left and a
// right item. Items set here are owned by the navigation item unless they have an owner.
// A left item replaces the bar's own back button. A title view, when set, is shown in
// place of the title text, as wide as it is (narrowed to the room between the items).
class NavigationItem : public QObject
{
    Q_OBJECT
public:
    explicit NavigationItem(QObject *parent = nullptr) : QObject(parent) {}
    ~NavigationItem() override;

    QString title() const { return m_title; }
    void setTitle(const QString &title);

    BarButtonItem *leftBarButtonItem() const;
    void setLeftBarButtonItem(BarButtonItem *item);
    BarButtonItem *rightBarButtonItem() const;
    void setRightBarButtonItem(BarButtonItem *item);

    // The item owns its title view; nullptr goes back to the title text.
    QWidget *titleView() const { return m_titleView; }
    void setTitleView(QWidget *view);

    bool hidesBackButton() const { return m_hidesBackButton; }
    void setHidesBackButton(bool on);

Q_SIGNALS:
    void changed();

private:
    void adopt(BarButtonItem *item);

    QString m_title;
    QPointer<BarButtonItem> m_left;
    QPointer<BarButtonItem> m_right;
    QPointer<QWidget> m_titleView;
    bool m_hidesBackButton = false;
};
