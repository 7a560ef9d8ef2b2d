#pragma once

#include <QTextEdit>

#include "TextMeasure.h"

// A block of plain text that scrolls when it is longer than the view, editable or not.
// Its text is never read as markup.
//
// A view that only shows a text can take it laid out beforehand (setLaidOutText): it draws
// those lines as they are, the lines in view only, and lays nothing out itself.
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

    QString text() const { return m_laidOut ? m_laidOut->text : toPlainText(); }
    void setText(const QString &text);

    // Shows a text laid out by TextMeasure::layOutPlainText, its first line's top left at the
    // document margin, in place of the view's own document (which stays empty). The same
    // lines again change nothing. setText puts the view's own document back in use.
    void setLaidOutText(const TextMeasure::PlainTextPtr &text);
    TextMeasure::PlainTextPtr laidOutText() const { return m_laidOut; }

    bool isEditable() const { return !isReadOnly(); }
    void setEditable(bool on);

    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

    // Off: the text stays where it is (no scroll bar, wheel and drags go to the views
    // behind), as a bubble's text does.
    bool isScrollEnabled() const { return m_scrollEnabled; }
    void setScrollEnabled(bool on);

protected:
    void paintEvent(QPaintEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    int m_tag = 0;
    bool m_scrollEnabled = true;
    TextMeasure::PlainTextPtr m_laidOut;
};
