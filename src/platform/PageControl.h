#pragma once

#include <QColor>
#include <QWidget>

// A row of dots, one per page, the current page's dot highlighted. A click on the left or
// right half steps one page back or forward and reports valueChanged().
//
// Usable from layouts as class="PageControl" with the properties numberOfPages,
// currentPage, hidesForSinglePage, pageIndicatorColor, currentPageIndicatorColor and tag.
class PageControl : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int numberOfPages READ numberOfPages WRITE setNumberOfPages)
    Q_PROPERTY(int currentPage READ currentPage WRITE setCurrentPage)
    Q_PROPERTY(bool hidesForSinglePage READ hidesForSinglePage WRITE setHidesForSinglePage)
    Q_PROPERTY(QColor pageIndicatorColor READ pageIndicatorColor WRITE setPageIndicatorColor)
    Q_PROPERTY(QColor currentPageIndicatorColor READ currentPageIndicatorColor WRITE setCurrentPageIndicatorColor)
    Q_PROPERTY(int tag READ tag WRITE setTag)

public:
    explicit PageControl(QWidget *parent = nullptr);

    int numberOfPages() const { return m_pages; }
    // Keeps the current page within the new count.
    void setNumberOfPages(int pages);
    int currentPage() const { return m_current; }
    // Clamped to the pages there are (0 when there are none).
    void setCurrentPage(int page);

    bool hidesForSinglePage() const { return m_hidesForSinglePage; }
    void setHidesForSinglePage(bool on);

    QColor pageIndicatorColor() const { return m_dotColor; }
    void setPageIndicatorColor(const QColor &c);
    QColor currentPageIndicatorColor() const { return m_currentDotColor; }
    void setCurrentPageIndicatorColor(const QColor &c);

    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

    // The size the dots of that many pages need.
    static QSize sizeForNumberOfPages(int pages);
    QSize sizeHint() const override { return sizeForNumberOfPages(m_pages); }

Q_SIGNALS:
    // The user moved to another page.
    void valueChanged(int page);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    int m_pages = 0;
    int m_current = 0;
    bool m_hidesForSinglePage = false;
    QColor m_dotColor = QColor(255, 255, 255, 110);
    QColor m_currentDotColor = QColor(255, 255, 255);
    int m_tag = 0;
};
