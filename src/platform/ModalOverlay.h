#pragma once

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

class Button;

// What alerts and action sheets have in common: a row of titled buttons shown over the
// key window on a dimmed background. show() returns at once; a tap on a button closes the
// overlay, then answers the delegate (answerDelegate()) and clicked(). The overlay
// deletes itself once closed.
class ModalOverlay : public QWidget
{
    Q_OBJECT
public:
    ~ModalOverlay() override;

    // Returns the new button's index.
    int addButtonWithTitle(const QString &title);
    int numberOfButtons() const { return m_buttonTitles.size(); }
    QString buttonTitleAtIndex(int index) const { return m_buttonTitles.value(index); }
    int cancelButtonIndex() const { return m_cancelIndex; }

    int tag() const { return m_tag; }

    // The height of an alert's or action sheet's button.
    static constexpr int ButtonHeight = 44;
    void setTag(int tag) { m_tag = tag; }

    // Puts the overlay on screen over the key window (or in a window of its own).
    void show();
    // Closes as if the user had tapped that button (answers the delegate).
    void tapButton(int index);
    // Closes without answering anyone.
    void dismissWithClickedButtonIndex(int index, bool animated);
    // The button widget of an index, once shown (nullptr before or when out of range).
    Button *buttonAt(int index) const;

Q_SIGNALS:
    void clicked(int buttonIndex);

protected:
    explicit ModalOverlay(QWidget *parent);

    bool isShowing() const;
    // Overlays of one kind on screen now, oldest first.
    template <typename T>
    static QList<T *> shownOfType()
    {
        QList<T *> out;
        for (ModalOverlay *o : shown())
            if (T *t = qobject_cast<T *>(o))
                out.append(t);
        return out;
    }

    // Lays out the overlay's content over its current size; called by show().
    virtual void build() = 0;
    // Tells the delegate, if there still is one, which button was tapped.
    virtual void answerDelegate(int buttonIndex) = 0;

    // A button for the title at index, made the way both kinds draw theirs and closing the
    // overlay with that index when tapped; appended to m_buttons.
    Button *makeButton(int index, QWidget *parent, int pixelSize);
    void close(int index, bool answer);
    void paintEvent(QPaintEvent *event) override;

    // Remembers whether the delegate is a QObject, so that one that has gone away by the
    // time of the answer is not called.
    void trackDelegate(QObject *delegateObject);
    bool delegateGone() const { return m_delegateIsObject && !m_delegateObject; }

    QStringList m_buttonTitles;
    int m_cancelIndex = -1;
    int m_tag = 0;
    QWidget *m_box = nullptr;
    QList<Button *> m_buttons;
    bool m_closed = false;

private:
    static QList<ModalOverlay *> &shown();

    QPointer<QObject> m_delegateObject;
    bool m_delegateIsObject = false;
};
