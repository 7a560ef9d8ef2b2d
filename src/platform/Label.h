#pragma once

#include <QLabel>

#include <memory>

// A text label that shows its text as plain text: texts from servers and other users may
// hold markup, and it must never be interpreted. Layouts get this class for every QLabel.
//
// A one-line label (no word wrap, no line break in the text) whose text does not fit ends
// it with "…", as the phone's labels do; text() still holds the whole text.
//
// The label draws its plain text as QLabel would, but keeps what it laid out for its text,
// font and width, so a repaint lays nothing out again; and it lays out only what its box
// shows (the lines down to the box's bottom, or to the part being painted of a tall box; for
// an elided line, a prefix of the text), so a text of megabytes costs what its first lines
// cost.
class Label : public QLabel
{
    Q_OBJECT
    Q_PROPERTY(int tag READ tag WRITE setTag)

public:
    explicit Label(QWidget *parent = nullptr);
    explicit Label(const QString &text, QWidget *parent = nullptr);
    ~Label() override;

    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

    // What the label shows of its text in its present width: the text, or its elided form.
    QString displayedText() const;

    // What the label has laid out or measured since it was made: the passes and the
    // characters they took. For tests: a repaint of an unchanged label adds nothing.
    struct LayoutStats
    {
        int passes = 0;
        qsizetype characters = 0;
    };
    LayoutStats layoutStats() const { return m_stats; }

    class LaidOutText;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool needsEliding() const;

    int m_tag = 0;

private:
    struct Shown;
    // The text as shown, kept for the state it was made in.
    const Shown &shown() const;
    bool drawsItself() const;

    mutable std::unique_ptr<Shown> m_shown;
    mutable LayoutStats m_stats;
};
