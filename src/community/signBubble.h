#pragma once

#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>

class ScaleAnimation;

// Hears the bubble's tap.
class bubbleOnTouchListener
{
public:
    virtual ~bubbleOnTouchListener() = default;
    virtual void touchBubble(const QString &urlStr) = 0;
};

// The speech bubble over a tapped activity day: a stretchable background split where its
// tail points at the tapped point, the owner's picture at (5, 0, 47, 43) and the text
// (markup removed) beside it. It takes touches only in its top 44 points within the width
// of its text on one line; a touch there that ends within 5 points of where it began is a
// tap. Every other touch goes to the view below.
class signBubble : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWidth = 300;
    static constexpr int kTextWidth = 240;

    explicit signBubble(QWidget *parent = nullptr);

    void setTouchDelegate(bubbleOnTouchListener *listener) { m_touchDelegate = listener; }
    bubbleOnTouchListener *touchDelegate() const { return m_touchDelegate; }
    int type() const { return m_type; }
    bool rightBtnHidden() const { return m_rightBtnHidden; }
    QString bubbleData() const { return m_bubbleData; }
    void setBubbleData(const QString &text);
    QString urlStr() const { return m_urlStr; }
    void setUrlStr(const QString &link) { m_urlStr = link; }
    QString imageUrl() const { return m_imageUrl; }
    void setImageUrl(const QString &address) { m_imageUrl = address; }
    QPoint bubbleLocation() const { return m_bubbleLocation; }
    void setBubbleLocation(const QPoint &point) { m_bubbleLocation = point; }

    // Lays the bubble out over its point and shows it, bouncing when animated.
    void showAnimated(bool animated);
    // The current drawing scale (1 when still).
    qreal scale() const { return m_scale; }

    // The text as drawn and measured.
    QString shownText() const { return m_shownText; }
    // The height for a text: wrapped at 240 in the system font 15, plus 36, at least 60.
    static int heightForText(const QString &text);
    // Where the background's two halves meet, from the bubble's left edge, for a tapped x.
    static int splitPoint(int bubbleWidth, int pointX);
    // Whether the bubble takes a touch at a point of its own.
    bool takesTouchAt(const QPoint &point) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    static QFont textFont();

    bubbleOnTouchListener *m_touchDelegate = nullptr;
    int m_type = 0;
    bool m_rightBtnHidden = false;
    QString m_bubbleData;
    QString m_shownText; // m_bubbleData without its markup
    QString m_urlStr;
    QString m_imageUrl;
    QPoint m_bubbleLocation;
    qreal m_scale = 1;
    QPoint m_pressAt;
    bool m_pressed = false;
    QPointer<ScaleAnimation> m_bounce;
};
