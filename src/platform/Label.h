#pragma once

#include <QLabel>

// A text label that shows its text as plain text: texts from servers and other users may
// hold markup, and it must never be interpreted. Layouts get this class for every QLabel.
class Label : public QLabel
{
    Q_OBJECT
    Q_PROPERTY(int tag READ tag WRITE setTag)

public:
    explicit Label(QWidget *parent = nullptr);
    explicit Label(const QString &text, QWidget *parent = nullptr);

    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

protected:
    int m_tag = 0;
};
