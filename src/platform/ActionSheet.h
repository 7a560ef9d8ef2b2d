#pragma once

#include <QPointer>
#include <QStringList>
#include <QWidget>

class ActionSheet;
class Button;

// Answer of an action sheet: the index of the button the user tapped, in the order the
// buttons were added.
class ActionSheetDelegate
{
public:
    virtual ~ActionSheetDelegate() = default;
    virtual void actionSheet(ActionSheet *actionSheet, int buttonIndex) = 0;
};

// A non-blocking list of choices that rises from the bottom of the key window over a
// dimmed screen. show() returns at once; a tap on a button closes the sheet, then answers
// the delegate and clicked(). The sheet deletes itself once closed. A delegate that is a
// QObject and has gone away by then is not called.
class ActionSheet : public QWidget
{
    Q_OBJECT
public:
    explicit ActionSheet(const QString &title, ActionSheetDelegate *delegate = nullptr, QWidget *parent = nullptr);
    ~ActionSheet() override;

    QString title() const { return m_title; }
    void setDelegate(ActionSheetDelegate *delegate);
    ActionSheetDelegate *delegate() const;

    // Returns the new button's index.
    int addButtonWithTitle(const QString &title);
    int numberOfButtons() const { return m_buttonTitles.size(); }
    QString buttonTitleAtIndex(int index) const { return m_buttonTitles.value(index); }
    QStringList buttonTitles() const { return m_buttonTitles; }
    // The cancel button is shown apart, at the bottom; -1 when there is none.
    int cancelButtonIndex() const { return m_cancelIndex; }
    void setCancelButtonIndex(int index) { m_cancelIndex = index; }

    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

    // Puts the sheet on screen over the key window (or in a window of its own).
    void show();
    bool isShowing() const;
    // Closes as if the user had tapped that button (answers the delegate).
    void tapButton(int index);
    // Closes without answering anyone.
    void dismissWithClickedButtonIndex(int index, bool animated);
    Button *buttonAt(int index) const;

    // Sheets on screen now, oldest first (tests find them here).
    static QList<ActionSheet *> visibleSheets();
    static ActionSheet *visibleSheet();

Q_SIGNALS:
    void clicked(int buttonIndex);

protected:
    void paintEvent(QPaintEvent *event) override;
    void build();
    void close(int index, bool answer);

    QString m_title;
    ActionSheetDelegate *m_delegate = nullptr;
    QPointer<QObject> m_delegateObject;
    bool m_delegateIsObject = false;
    QStringList m_buttonTitles;
    int m_cancelIndex = -1;
    int m_tag = 0;
    QWidget *m_box = nullptr;
    QList<Button *> m_buttons;
    bool m_closed = false;
};
