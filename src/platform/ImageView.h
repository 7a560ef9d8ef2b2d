#pragma once

#include <QPixmap>
#include <QWidget>

// Shows one picture. Taps are reported only while user interaction is enabled; otherwise
// the view lets mouse events through to what lies beneath it (the default).
//
// Usable from layouts as class="ImageView" with the properties imageName, contentMode,
// userInteractionEnabled and tag.
class ImageView : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString imageName READ imageName WRITE setImageName)
    Q_PROPERTY(ContentMode contentMode READ contentMode WRITE setContentMode)
    Q_PROPERTY(bool userInteractionEnabled READ isUserInteractionEnabled WRITE setUserInteractionEnabled)
    Q_PROPERTY(int tag READ tag WRITE setTag)

public:
    enum ContentMode { ScaleToFill, ScaleAspectFit, ScaleAspectFill, Center };
    Q_ENUM(ContentMode)

    explicit ImageView(QWidget *parent = nullptr);
    explicit ImageView(const QPixmap &image, QWidget *parent = nullptr);

    QPixmap image() const { return m_image; }
    void setImage(const QPixmap &image);
    // By name (see Image); an unknown name clears the picture.
    QString imageName() const { return m_imageName; }
    void setImageName(const QString &name);

    ContentMode contentMode() const { return m_mode; }
    void setContentMode(ContentMode mode);

    bool isUserInteractionEnabled() const { return m_interaction; }
    void setUserInteractionEnabled(bool on);

    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

    // The rectangle the picture is drawn into for the current size and content mode.
    QRect imageRect() const;

    QSize sizeHint() const override;

Q_SIGNALS:
    void tapped(ImageView *sender);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

    QPixmap m_image;
    QString m_imageName;
    ContentMode m_mode = ScaleToFill;
    bool m_interaction = false;
    bool m_pressed = false;
    int m_tag = 0;
};
