#pragma once

#include <QPointer>
#include <QUrl>

#include "BaseViewController.h"
#include "Button.h"
#include "Label.h"
#include "ScrollView.h"

// The about screen: the client version and the terms page of the content server, which
// opens in the in-app browser.
class aboutViewController : public BaseViewController
{
    Q_OBJECT
public:
    explicit aboutViewController(QObject *parent = nullptr);

    void viewDidLoad() override;

    // The terms button: the terms page in the in-app browser, without the share button, as
    // the root of a navigation stack presented over this screen.
    void termsBtnAction();
    static QUrl termsURL();

    Label *versionLabel() const { return m_versionLabel; }
    ScrollView *scrollView() const { return theScrollView; }
    Button *termsButton() const { return m_termsBtn; }

private:
    QPointer<Label> m_versionLabel;
    QPointer<ScrollView> theScrollView;
    QPointer<Button> m_termsBtn;
};
