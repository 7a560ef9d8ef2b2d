#pragma once

#include <QLabel>

// A text label that shows its text as plain text: texts from servers and other users may
// hold markup, and it must never be interpreted. Layouts get this class for every QLabel.
//
// A one-line label (no word wrap, no line break in the text) whose text does not fit ends
// it with "…", as the phone's labels do; text() still holds the whole text.
class Label : public QLabel
{
    Q_OBJECT
    Q_PROPERTY(int tag READ tag WRITE setTag)

public:
    explicit Label(QWidget *parent = nullptr);
    explicit Label(const QString &text, QWidget *parent = nullptr);

    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

    // What the label shows of its text in its present width: the text, or its elided form.
    QString displayedText() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool needsEliding() const;

    int m_tag = 0;
};
