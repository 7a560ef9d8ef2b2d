#pragma once

#include <QPointer>
#include <QStringList>
#include <QWidget>

class AlertView;
class Button;
class Label;

// Answer of an alert: which button the user tapped (the cancel button is index 0 when
// there is one, the other buttons follow in order).
class AlertViewDelegate
{
public:
    virtual ~AlertViewDelegate() = default;
    virtual void alertView(AlertView *alertView, int buttonIndex) = 0;
};

// A non-blocking alert centred over the key window on a dimmed background. show() returns
// at once; a tap on a button closes the alert, then answers the delegate and clicked().
// The alert deletes itself once closed. A delegate that is a QObject and has gone away by
// then is not called.
class AlertView : public QWidget
{
    Q_OBJECT
public:
    AlertView(const QString &title, const QString &message, AlertViewDelegate *delegate,
              const QString &cancelButtonTitle, const QStringList &otherButtonTitles = {},
              QWidget *parent = nullptr);
    ~AlertView() override;

    QString title() const { return m_title; }
    QString message() const { return m_message; }
    void setDelegate(AlertViewDelegate *delegate);
    AlertViewDelegate *delegate() const;

    int addButtonWithTitle(const QString &title);
    int numberOfButtons() const { return m_buttonTitles.size(); }
    QString buttonTitleAtIndex(int index) const { return m_buttonTitles.value(index); }
    int cancelButtonIndex() const { return m_cancelIndex; }
    int firstOtherButtonIndex() const;

    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

    // Puts the alert on screen (over the key window, or as a window of its own).
    void show();
    // Closes as if the user had tapped that button (answers the delegate).
    void tapButton(int index);
    // Closes without answering anyone.
    void dismissWithClickedButtonIndex(int index, bool animated);
    // The button widget of an index, once shown (nullptr before or when out of range).
    Button *buttonAt(int index) const;

    // Alerts on screen now, oldest first (tests find them here).
    static QList<AlertView *> visibleAlerts();
    static AlertView *visibleAlert();

Q_SIGNALS:
    void clicked(int buttonIndex);

protected:
    void paintEvent(QPaintEvent *event) override;
    void build();
    void close(int index, bool answer);

    QString m_title;
    QString m_message;
    AlertViewDelegate *m_delegate = nullptr;
    QPointer<QObject> m_delegateObject;
    bool m_delegateIsObject = false;
    QStringList m_buttonTitles;
    int m_cancelIndex = -1;
    int m_tag = 0;
    QWidget *m_box = nullptr;
    QList<Button *> m_buttons;
    bool m_closed = false;
};
