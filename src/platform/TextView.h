#pragma once

#include <QTextEdit>

// A block of plain text that scrolls when it is longer than the view, editable or not.
// Its text is never read as markup.
//
// Usable from layouts as class="TextView" with the properties text, editable and tag.
class TextView : public QTextEdit
{
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText)
    Q_PROPERTY(bool editable READ isEditable WRITE setEditable)
    Q_PROPERTY(int tag READ tag WRITE setTag)

public:
    explicit TextView(QWidget *parent = nullptr);

    QString text() const { return toPlainText(); }
    void setText(const QString &text) { setPlainText(text); }

    bool isEditable() const { return !isReadOnly(); }
    void setEditable(bool on);

    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

    // Off: the text stays where it is (no scroll bar, wheel and drags go to the views
    // behind), as a bubble's text does.
    bool isScrollEnabled() const { return m_scrollEnabled; }
    void setScrollEnabled(bool on);

protected:
    void wheelEvent(QWheelEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    int m_tag = 0;
    bool m_scrollEnabled = true;
};
