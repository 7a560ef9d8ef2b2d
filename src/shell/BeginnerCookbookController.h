#pragma once

#include <QPointer>
#include <QPoint>
#include <QStringList>

#include "ViewController.h"

#include "Button.h"
class ManagedObjectContext;
#include "PageControl.h"
#include "ScrollView.h"
class QWidget;

// The beginner guide: five full-screen pictures paged by swipes, with a start button on the
// last page. Shown at launch until the start button is pressed for the installed client
// version, and again from the settings screen as a modal screen.
class BeginnerCookbookController : public ViewController
{
    Q_OBJECT
public:
    // The directions the swipe recognisers report.
    enum SwipeDirection { SwipeRight = 1, SwipeLeft = 2 };

    static constexpr int kPageCount = 5;
    static inline const QString kBeginnerVersionKey = QStringLiteral("KEY_CURRENT_BEGINNER_VERSION");

    explicit BeginnerCookbookController(QObject *parent = nullptr);

    // Set by the opener before the view loads: true from settings, false at launch.
    void setIsFromSetting(bool fromSetting) { isFromSetting = fromSetting; }
    bool fromSetting() const { return isFromSetting; }
    void setManagedObjectContext(ManagedObjectContext *context) { managedObjectContext = context; }

    void viewDidLoad() override;

    // A swipe of the given direction moves one page on (left) or back (right).
    void handleSwipeFrom(int direction);
    // Scrolls to the page currentbtntag and shows it in the page control.
    void segmentAction();
    // The start button: stores the client version, then leaves the guide.
    void dismissModelView();
    // Makes the home screen (the screen registered as "FirstViewController") the root of the
    // window, handed the guide's chat-store context.
    void jumptoFirstView();

    int currentPage() const { return currentbtntag; }
    QStringList pageImageNames() const { return centerImageArray; }
    Button *startButton() const { return startBtn; }
    ScrollView *scrollView() const { return scorllView; }
    PageControl *pageIndicator() const { return pageControl; }

private:
    bool isFromSetting = false;
    int currentbtntag = 0;
    QStringList centerImageArray;
    QPointer<Button> startBtn;
    ManagedObjectContext *managedObjectContext = nullptr;

    QPointer<ScrollView> scorllView;
    QPointer<PageControl> pageControl;
};
