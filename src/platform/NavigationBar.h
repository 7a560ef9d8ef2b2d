#pragma once

#include <QColor>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

class Button;
class Label;
class NavigationItem;

// The 44-point bar of a navigation stack: a background picture, the top screen's title in
// the middle, its left item (or a back button when it has none and there is a screen to
// go back to) and its right item. How every bar looks is set once through the appearance
// settings; a bar may override them for itself.
class NavigationBar : public QWidget
{
    Q_OBJECT
public:
    static constexpr int Height = 44;

    explicit NavigationBar(QWidget *parent = nullptr);
    ~NavigationBar() override;

    // Appearance of every bar (background picture by name, title colour).
    static void setAppearanceBackgroundImage(const QString &imageName);
    static QString appearanceBackgroundImage();
    static void setAppearanceTitleColor(const QColor &color);
    static QColor appearanceTitleColor();
    static void resetAppearance();

    void setBackgroundImage(const QPixmap &pixmap);
    QPixmap backgroundImage() const;
    void setTitleColor(const QColor &color);
    QColor titleColor() const;

    // Shows item; backTitle non-empty offers a back button when item has no left item.
    void setItem(NavigationItem *item, const QString &backTitle = {});
    NavigationItem *item() const { return m_item; }
    QString title() const;
    QWidget *leftView() const { return m_left; }
    QWidget *rightView() const { return m_right; }
    // The item's title view while it is shown, or nullptr.
    QWidget *titleView() const { return m_titleView; }
    Button *backButton() const { return m_back; }

Q_SIGNALS:
    void backRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void refresh();
    void place();
    void applyTitleColor();

    QPointer<NavigationItem> m_item;
    QString m_backTitle;
    QPointer<QWidget> m_left;
    QPointer<QWidget> m_right;
    QPointer<QWidget> m_titleView;
    Button *m_back = nullptr;
    Label *m_title = nullptr;
    QPixmap m_ownBackground;
    QColor m_ownTitleColor;
};
