/*
 * Runs the beginner guide. viewDidLoad builds one picture page per name in centerImageArray inside
 * a scroll view whose own scrolling is turned off. The two swipe recognisers move currentbtntag
 * within 0 to pages − 1, and segmentAction scrolls to that page and updates the dots. The start
 * button on the last page stores the client version. It then either closes the modal guide, when
 * opened from settings, or makes the home screen the window's root and hands it the context.
 */
#include "BeginnerCookbookController.h"

#include "SwipeGestureRecognizer.h"

#include <QApplication>
#include <QBrush>
#include <QPalette>


#include "Button.h"
#include "CommonUtil.h"
#include "Environment.h"
#include "FirstViewController.h"
#include "Image.h"
#include "ImageView.h"
#include "Label.h"
#include "PageControl.h"
#include "ScreenRegistry.h"
#include "ScrollView.h"
#include "UserDefaults.h"
#include "Window.h"

namespace {

constexpr int kPageWidth = 320;

} // namespace

BeginnerCookbookController::BeginnerCookbookController(QObject *parent)
    : ViewController(QStringLiteral("BeginnerCookbookController"), parent)
{
}

void BeginnerCookbookController::viewDidLoad()
{
    QWidget *root = view();
    const int layoutHeight = Environment::instance().screenHeight();

    // Page pictures for the screen height.
    const QString suffix = layoutHeight == 568 ? QStringLiteral("_568") : QString();
    centerImageArray.clear();
    // The page number is padded to two digits. A 568-high screen gives "01_568" to "05_568"; any
    // other height gives "01" to "05".
    for (int i = 1; i <= kPageCount; ++i)
        centerImageArray << QStringLiteral("%1%2").arg(i, 2, 10, QLatin1Char('0')).arg(suffix);

    // The background tile shows wherever a page has no picture.
    QPalette palette = root->palette();
    palette.setBrush(QPalette::Window, QBrush(Image::named(QStringLiteral("welcomBG.png"))));
    root->setPalette(palette);
    root->setAutoFillBackground(true);

    scorllView = outlet<ScrollView>(QStringLiteral("scorllView"));
    pageControl = outlet<PageControl>(QStringLiteral("pageControl"));
    // Without both outlets the guide builds no pages. segmentAction then does nothing, because of
    // its own guard.
    if (!scorllView || !pageControl)
        return;

    const int pages = centerImageArray.size();
    scorllView->setGeometry(0, 0, kPageWidth, root->height());
    // The content is one view width per page: 320 × 5 = 1600 wide.
    scorllView->setContentSize(QSize(scorllView->width() * pages, scorllView->height()));
    // Pages turn by swipes only, so the page index and the dots always match what is shown.
    scorllView->setScrollEnabled(false);
    // Both swipe recognisers belong to the scroll view and go with it.
    connect(new SwipeGestureRecognizer(scorllView, SwipeGestureRecognizer::Left), &SwipeGestureRecognizer::recognized,
            this, [this] { handleSwipeFrom(SwipeLeft); });
    connect(new SwipeGestureRecognizer(scorllView, SwipeGestureRecognizer::Right), &SwipeGestureRecognizer::recognized,
            this, [this] { handleSwipeFrom(SwipeRight); });

    for (int i = 0; i < pages; ++i) {
        auto *page = new QWidget;
        // Page i starts at i × 320, so the fifth page (i = 4) spans 1280 to 1600.
        page->setGeometry(i * kPageWidth, 0, kPageWidth, layoutHeight);
        auto *picture = new ImageView(page);
        picture->setGeometry(0, 0, kPageWidth, layoutHeight);
        picture->setImageName(centerImageArray.at(i) + QStringLiteral(".jpg"));
        scorllView->addSubview(page);
    }

    pageControl->setNumberOfPages(pages);
    // This is 0 on a fresh guide.
    pageControl->setCurrentPage(currentbtntag);
    // The dots only show the page; taps fall through to the pages.
    pageControl->setAttribute(Qt::WA_TransparentForMouseEvents);

    startBtn = new Button;
    startBtn->setObjectName(QStringLiteral("startBtn"));
    // With 5 pages, x = 1600 − 240 = 1360, which is 80 points into the last page.
    startBtn->setGeometry(pages * kPageWidth - 240, layoutHeight - 120, 163, 33);
    startBtn->setTitle(QStringLiteral("开启霜岚传"));
    startBtn->setBackgroundImage(QStringLiteral("startBtn.png"));
    connect(startBtn, &Button::clicked, this, &BeginnerCookbookController::dismissModelView);
    scorllView->addSubview(startBtn);

    for (const char *name : {"topView", "titleLbl", "returnBtn"}) {
        // Parts missing from the layout are skipped.
        if (QWidget *w = layout() ? layout()->find(QString::fromLatin1(name)) : nullptr)
            w->hide();
    }
}

void BeginnerCookbookController::handleSwipeFrom(int direction)
{
    const int pages = centerImageArray.size();
    if (direction == SwipeLeft) {
        // At the last page, a left swipe keeps the index; at page 0, a right swipe does the same.
        // segmentAction still runs and shows the unchanged page.
        if (currentbtntag < pages - 1)
            ++currentbtntag;
    } else if (direction == SwipeRight) {
        if (currentbtntag > 0)
            --currentbtntag;
    }
    segmentAction();
}

void BeginnerCookbookController::segmentAction()
{
    if (!scorllView || !pageControl)
        return;
    scorllView->setContentOffset(QPoint(scorllView->width() * currentbtntag, 0), true);
    pageControl->setCurrentPage(currentbtntag);
}

void BeginnerCookbookController::dismissModelView()
{
    UserDefaults &defaults = UserDefaults::standard();
    // The launch check treats the guide as completed only when this stored text equals the client
    // version. Storing it before leaving keeps the guide from showing again until the version
    // changes.
    defaults.setString(kBeginnerVersionKey, CommonUtil::getClientVersion());
    defaults.synchronize();

    if (isFromSetting)
        dismissViewControllerAnimated(true);
    else
        jumptoFirstView();
}

void BeginnerCookbookController::jumptoFirstView()
{
    Window *target = window();
    // A guide with no window of its own falls back to the key window.
    if (!target)
        target = Window::keyWindow();
    if (!target) {
        qWarning("BeginnerCookbookController: no window to show the home screen in");
        return;
    }
    ViewController *home = ScreenRegistry::create(QStringLiteral("FirstViewController"));
    if (!home) {
        qWarning("BeginnerCookbookController: no home screen to show");
        return;
    }
    // The guide hands on the context it was given; without one the home screen keeps
    // whatever context it was made with.
    auto *first = qobject_cast<FirstViewController *>(home);
    if (first && managedObjectContext)
        first->setManagedObjectContext(managedObjectContext);
    // The window deletes the guide with the old root.
    target->setRootViewController(home);
    target->makeKeyAndVisible();
}

