#pragma once

#include <QList>
#include <QPointer>
#include <QString>

#include "BaseViewController.h"
#include "Models.h"

class ActivityIndicator;
class Button;
class ImageView;
class ScrollView;
class SwipeGestureRecognizer;
class TapGestureRecognizer;
class imageLabelView;

// The item catalogue, "装备道具": one tab and one 320-point page per game mode, each page a
// grid of item tiles, four to a row, under a header per item category. A tab's items are
// read from the game database on a thread of their own the first time the tab is shown;
// the page is built on the main thread. A tap on a tile opens the item's detail.
class equipmentViewController : public BaseViewController
{
    Q_OBJECT
public:
    static constexpr int kTabCount = 4;
    static constexpr int kPageWidth = 320;
    static constexpr int kTileWidth = 60;
    static constexpr int kTileHeight = 80;

    explicit equipmentViewController(QObject *parent = nullptr);
    ~equipmentViewController() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // The game mode of a tab ("三国无双" ...), the click id of its selection and the skill
    // type its items' details are filled from.
    static QString modeName(int tab);
    static QString clickId(int tab);
    static int detailType(int tab);

    // Selects the tab of the sender's tag (a tab button's, or the one a swipe chose).
    Q_INVOKABLE void itemBtnAction(QObject *sender);
    void handleSwipeFrom(SwipeGestureRecognizer *recognizer);
    // Loads the current tab's list unless it is loaded, and builds its page.
    void initArray();
    // Builds the page of a tab from its list.
    void initSubScrollView(const QList<goodRule> &list, int index);
    void TapOnGoodImageView(TapGestureRecognizer *recognizer);

    // The list of a tab.
    QList<goodRule> &listOf(int tab);
    // The page of a tab, once built.
    ScrollView *pageOf(int tab) const;
    Button *tabButton(int tab) const;
    bool isLoading(int tab) const { return tab >= 0 && tab < kTabCount && m_loading[tab]; }

    QPointer<ScrollView> theScrollView;
    QPointer<ImageView> selectedImageView;
    QPointer<ActivityIndicator> indicatorView;
    int currentbtntag = 0;
    QList<goodRule> sGWSArray;
    QList<goodRule> gDZZArray;
    QList<goodRule> sGZArray;
    QList<goodRule> xBArray;

private:
    void tabLoaded(int tab, const QList<goodRule> &list);
    void finishLoading();

    QPointer<Button> m_tabButtons[kTabCount];
    QPointer<ScrollView> m_pages[kTabCount];
    bool m_loading[kTabCount] = {false, false, false, false};
};
