#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

class Button;

// An item of a navigation bar: either a custom widget (shown as it is, at its own size) or
// a title that the item turns into a button. triggered() is sent when a title item is
// tapped; a custom widget reports its own taps.
class BarButtonItem : public QObject
{
    Q_OBJECT
public:
    // Takes ownership of customView.
    explicit BarButtonItem(QWidget *customView, QObject *parent = nullptr);
    explicit BarButtonItem(const QString &title, QObject *parent = nullptr);
    BarButtonItem(const QString &title, std::function<void()> action, QObject *parent = nullptr);
    ~BarButtonItem() override;

    QWidget *customView() const { return m_custom ? m_view.data() : nullptr; }
    // What the bar shows: the custom widget, or the button made for the title.
    QWidget *view();

    QString title() const { return m_title; }
    void setTitle(const QString &title);
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool on);
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

    // Taps the item as a user would (title items).
    void trigger();

Q_SIGNALS:
    void triggered();

protected:
    bool m_custom = false;
    QPointer<QWidget> m_view;
    QString m_title;
    bool m_enabled = true;
    int m_tag = 0;
};
