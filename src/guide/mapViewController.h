#pragma once

#include <QPointer>
#include <QString>

#include "BaseViewController.h"

// The root of the game-map guide, "地图攻略": five buttons, one per map type, each opening
// the list of that type's maps. Opened by the home screen's menu, inside a stack of its
// own; its back button closes the guide.
class mapViewController : public BaseViewController
{
    Q_OBJECT
public:
    // The tall screen centres the buttons here; the short one keeps the layout's origin and
    // grows them this much.
    static constexpr int kTallCentreY = 252;
    static constexpr int kShortExtraHeight = 65;

    explicit mapViewController(QObject *parent = nullptr);

    void viewDidLoad() override;

    // A type button (by its tag): records the type's click and opens its maps.
    Q_INVOKABLE void buttonAction(QObject *sender);

    // The type text and click id of a button tag; empty for a tag outside 0-4.
    static QString typeForTag(int tag);
    static QString clickIdForTag(int tag);

    QPointer<QWidget> theButtonView;
};
