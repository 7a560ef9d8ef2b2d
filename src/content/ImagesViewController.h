#pragma once

#include <QImage>
#include <QList>
#include <QPointer>
#include <QStringList>

#include "BaseViewController.h"

class ImageView;
class ScrollView;
#include "SwipeGestureRecognizer.h"

// "网吧图片(n/m)": a café's photos full width, one page per photo, moved a page at a time by
// swipes only. It shows what the picture cache holds and downloads nothing: a photo not
// cached yet leaves its page empty (the title still counts it). Opens at the first photo.
class ImagesViewController : public BaseViewController
{
    Q_OBJECT
public:
    // Photos larger than this many pixels are not decoded.
    static constexpr qint64 kMaxPhotoPixels = 4096LL * 4096LL;

    // The screen with its layout "ImagesViewController".
    explicit ImagesViewController(QObject *parent = nullptr);

    // Before the screen loads: the number of photos (it sizes the strip and bounds the
    // swipes) and their addresses.
    void setImageCount(int count) { imageCount = count; }
    void setUrlArray(const QStringList &urls) { urlArray = urls; }

    void viewDidLoad() override;

    void handleSwipeFrom(SwipeGestureRecognizer *recognizer);
    // Shows page currentbtntag and counts it in the title.
    void segmentAction();

    int currentPage() const { return currentbtntag; }
    ScrollView *scrollView() const { return myScrollView; }
    QList<ImageView *> pages() const { return m_pages; }
    SwipeGestureRecognizer *swipe(bool leftward) const { return leftward ? m_swipeLeft : m_swipeRight; }

    // The cache file of a photo address: the image folder's file named by the address's
    // last path component, or "" for anything but an http or https address with a plain name.
    static QString cachePath(const QString &address);
    // The cached photo of an address, decoded no larger than twice box (the screen's pixel
    // scale), or a null picture when the file is missing, no picture, or too large.
    // originalSize gets the stored picture's own size, upright.
    static QImage cachedPhoto(const QString &address, const QSize &box, QSize *originalSize = nullptr);

private:
    QPointer<ScrollView> myScrollView;
    QStringList urlArray;
    int imageCount = 0;
    int currentbtntag = 0;
    QList<ImageView *> m_pages;
    QPointer<SwipeGestureRecognizer> m_swipeLeft;
    QPointer<SwipeGestureRecognizer> m_swipeRight;
};
