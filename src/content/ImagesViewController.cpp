/*
 * Shows cached café photos as a strip of pages in a scroll view and moves between them by swipe.
 * viewDidLoad builds one ImageView per address from cachedPhoto. cachedPhoto checks the address
 * through cachePath and decodes the file upright and scaled down. The two swipe recognizers move
 * currentbtntag within 0 to imageCount-1, and segmentAction scrolls to that page and updates the
 * title.
 */
#include "ImagesViewController.h"

#include <QFileInfo>
#include <QImageReader>
#include <QUrl>

#include "CommonUtil.h"
#include "Environment.h"
#include "HttpRequest.h"
#include "ImageView.h"
#include "ScrollView.h"
#include "ShownPicture.h"
#include "SwipeGestureRecognizer.h"

ImagesViewController::ImagesViewController(QObject *parent)
    : BaseViewController(QStringLiteral("ImagesViewController"), parent)
{
}

QString ImagesViewController::cachePath(const QString &address)
{
    const QUrl url(address);
    const QString scheme = url.scheme().toLower();
    // Relative addresses, other schemes and addresses without a host give an empty path, which
    // cachedPhoto treats as not cached.
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return {};
    return ShownPicture::cachedPath(address);
}

QImage ImagesViewController::cachedPhoto(const QString &address, const QSize &box, QSize *originalSize)
{
    // Cleared first so that a null result never leaves an earlier size behind.
    if (originalSize)
        *originalSize = QSize();
    const QString path = cachePath(address);
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return {};
    QImageReader reader(path);
    const QSize size = ShownPicture::readUpright(reader);
    // The product is taken in 64 bits because two int sides can overflow int. A 5000x4000 photo
    // (20,000,000 pixels) is above the 16,777,216 limit and refused.
    if (!size.isValid() || size.isEmpty() || qint64(size.width()) * size.height() > kMaxPhotoPixels)
        return {};
    // Example: box 320x416 gives a limit of 640x832, so a 1600x1200 photo is decoded at 640x480
    // and a 600x400 one at full size. expandedTo keeps a very thin photo from scaling to zero
    // width or height. An empty box means no scaling.
    const QSize limit = box * 2;
    if (!limit.isEmpty() && (size.width() > limit.width() || size.height() > limit.height()))
        ShownPicture::setUprightScaledSize(reader, size.scaled(limit, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    const QImage image = reader.read();
    // originalSize stays invalid when decoding fails, so it is only set together with a usable
    // picture.
    if (!image.isNull() && originalSize)
        *originalSize = size;
    return image;
}

void ImagesViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    myScrollView = outlet<ScrollView>(QStringLiteral("myScrollView"));
    if (!myScrollView)
        return;
    // Only the swipes move the pages.
    myScrollView->setScrollEnabled(false);
    const int pageHeight = Environment::instance().screenHeight() - 64;
    // The strip is imageCount widths wide, so the last offset a swipe can reach is page
    // imageCount-1; a negative count is treated as 0.
    myScrollView->setContentSize(QSize(myScrollView->width() * qMax(0, imageCount), view()->height()));

    m_swipeRight = new SwipeGestureRecognizer(myScrollView, SwipeGestureRecognizer::Right);
    m_swipeLeft = new SwipeGestureRecognizer(myScrollView, SwipeGestureRecognizer::Left);
    for (SwipeGestureRecognizer *swipe : {m_swipeRight.data(), m_swipeLeft.data()})
        connect(swipe, &SwipeGestureRecognizer::recognized, this, &ImagesViewController::handleSwipeFrom);

    // Each page's photo is decoded within twice that page's own size; a page whose address has no
    // cached file stays empty.
    for (int i = 0; i < urlArray.size(); ++i) {
        auto *page = new ImageView;
        page->setObjectName(QStringLiteral("photoPage"));
        page->setGeometry(320 * i, 0, 320, pageHeight);
        page->setContentMode(ImageView::ScaleAspectFit);
        const QImage photo = cachedPhoto(urlArray.at(i), page->size());
        if (!photo.isNull())
            page->setImage(QPixmap::fromImage(photo));
        myScrollView->addSubview(page);
        m_pages.append(page);
    }
    // Sets the offset and title for the starting index, 0 unless changed, before any swipe.
    segmentAction();
}

void ImagesViewController::handleSwipeFrom(SwipeGestureRecognizer *recognizer)
{
    if (recognizer && recognizer->direction() == SwipeGestureRecognizer::Left) {
        // Swiping left shows the next photo and swiping right the previous one. At either end the
        // index stays put and segmentAction only refreshes the offset and title.
        if (currentbtntag < imageCount - 1)
            ++currentbtntag;
    } else if (recognizer && recognizer->direction() == SwipeGestureRecognizer::Right) {
        if (currentbtntag > 0)
            --currentbtntag;
    }
    segmentAction();
}

void ImagesViewController::segmentAction()
{
    if (myScrollView)
        myScrollView->setContentOffset(QPoint(myScrollView->width() * currentbtntag, 0), true);
    // Example: index 0 of 5 photos gives the title 网吧图片(1/5).
    setTitle(QStringLiteral("网吧图片(%1/%2)").arg(currentbtntag + 1).arg(imageCount));
}
