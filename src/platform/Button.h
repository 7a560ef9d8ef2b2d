#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QHash>
#include <QPixmap>

// A push button drawn from pictures: a background picture and a foreground picture per
// state, a title and a title colour per state. A state without its own picture or title
// falls back to the normal one. "Touch up inside" is clicked(), also sent as
// touchUpInside(this) so one slot can tell buttons apart by their tag.
//
// Usable from layouts as class="Button" with the properties below (picture names).
class Button : public QAbstractButton
{
    Q_OBJECT
    Q_PROPERTY(QString backgroundImage READ backgroundImageName WRITE setBackgroundImageName)
    Q_PROPERTY(QString highlightedBackgroundImage READ highlightedBackgroundImageName WRITE setHighlightedBackgroundImageName)
    Q_PROPERTY(QString selectedBackgroundImage READ selectedBackgroundImageName WRITE setSelectedBackgroundImageName)
    Q_PROPERTY(QString disabledBackgroundImage READ disabledBackgroundImageName WRITE setDisabledBackgroundImageName)
    Q_PROPERTY(QString image READ imageName WRITE setImageName)
    Q_PROPERTY(QString highlightedImage READ highlightedImageName WRITE setHighlightedImageName)
    Q_PROPERTY(QString selectedImage READ selectedImageName WRITE setSelectedImageName)
    Q_PROPERTY(QColor titleColor READ titleColor WRITE setTitleColor)
    Q_PROPERTY(QColor highlightedTitleColor READ highlightedTitleColor WRITE setHighlightedTitleColor)
    Q_PROPERTY(QColor selectedTitleColor READ selectedTitleColor WRITE setSelectedTitleColor)
    Q_PROPERTY(bool selected READ isSelected WRITE setSelected)
    Q_PROPERTY(int tag READ tag WRITE setTag)

public:
    enum State { Normal, Highlighted, Selected, Disabled };
    Q_ENUM(State)

    explicit Button(QWidget *parent = nullptr);

    // Pictures per state, by name (see Image) or as pixmaps.
    void setBackgroundImage(const QString &name, State state = Normal);
    void setBackgroundImage(const QPixmap &pixmap, State state = Normal);
    QPixmap backgroundImage(State state = Normal) const;
    void setImage(const QString &name, State state = Normal);
    void setImage(const QPixmap &pixmap, State state = Normal);
    QPixmap image(State state = Normal) const;

    // Titles per state; the normal title is QAbstractButton's text().
    void setTitle(const QString &title, State state = Normal);
    QString title(State state = Normal) const;
    void setTitleColor(const QColor &color, State state);
    QColor titleColor(State state) const;

    // What is shown now: highlighted while pressed, then selected, disabled, normal.
    State currentState() const;
    QString currentTitle() const { return title(currentState()); }

    bool isSelected() const { return m_selected; }
    void setSelected(bool on);

    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

    QSize sizeHint() const override;

    // Property accessors for layouts.
    QString backgroundImageName() const { return m_backgroundNames.value(Normal); }
    void setBackgroundImageName(const QString &n) { setBackgroundImage(n, Normal); }
    QString highlightedBackgroundImageName() const { return m_backgroundNames.value(Highlighted); }
    void setHighlightedBackgroundImageName(const QString &n) { setBackgroundImage(n, Highlighted); }
    QString selectedBackgroundImageName() const { return m_backgroundNames.value(Selected); }
    void setSelectedBackgroundImageName(const QString &n) { setBackgroundImage(n, Selected); }
    QString disabledBackgroundImageName() const { return m_backgroundNames.value(Disabled); }
    void setDisabledBackgroundImageName(const QString &n) { setBackgroundImage(n, Disabled); }
    QString imageName() const { return m_imageNames.value(Normal); }
    void setImageName(const QString &n) { setImage(n, Normal); }
    QString highlightedImageName() const { return m_imageNames.value(Highlighted); }
    void setHighlightedImageName(const QString &n) { setImage(n, Highlighted); }
    QString selectedImageName() const { return m_imageNames.value(Selected); }
    void setSelectedImageName(const QString &n) { setImage(n, Selected); }
    QColor titleColor() const { return titleColor(Normal); }
    void setTitleColor(const QColor &c) { setTitleColor(c, Normal); }
    QColor highlightedTitleColor() const { return titleColor(Highlighted); }
    void setHighlightedTitleColor(const QColor &c) { setTitleColor(c, Highlighted); }
    QColor selectedTitleColor() const { return titleColor(Selected); }
    void setSelectedTitleColor(const QColor &c) { setTitleColor(c, Selected); }

Q_SIGNALS:
    void touchUpInside(Button *sender);

protected:
    void paintEvent(QPaintEvent *event) override;
    // Picture of a state, falling back to the normal one.
    QPixmap pictureFor(const QHash<int, QPixmap> &pictures, State state) const;

    QHash<int, QPixmap> m_backgrounds;
    QHash<int, QPixmap> m_images;
    QHash<int, QString> m_backgroundNames;
    QHash<int, QString> m_imageNames;
    QHash<int, QString> m_titles;
    QHash<int, QColor> m_titleColors;
    bool m_selected = false;
    int m_tag = 0;
};
