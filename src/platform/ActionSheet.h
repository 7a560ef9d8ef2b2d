#pragma once

#include <QStringList>

#include "ModalOverlay.h"

class ActionSheet;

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
class ActionSheet : public ModalOverlay
{
    Q_OBJECT
public:
    explicit ActionSheet(const QString &title, ActionSheetDelegate *delegate = nullptr, QWidget *parent = nullptr);

    QString title() const { return m_title; }
    void setDelegate(ActionSheetDelegate *delegate);
    ActionSheetDelegate *delegate() const;

    QStringList buttonTitles() const { return m_buttonTitles; }
    // The cancel button is shown apart, at the bottom; -1 when there is none.
    void setCancelButtonIndex(int index) { m_cancelIndex = index; }

    using ModalOverlay::isShowing;

    // Sheets on screen now, oldest first (tests find them here).
    static QList<ActionSheet *> visibleSheets();
    static ActionSheet *visibleSheet();

protected:
    void build() override;
    void answerDelegate(int buttonIndex) override;

    QString m_title;
    ActionSheetDelegate *m_delegate = nullptr;
};
