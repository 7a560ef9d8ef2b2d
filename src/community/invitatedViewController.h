#pragma once

#include <QJsonArray>
#include <QPointer>

#include "BaseViewController.h"

#include "Label.h"
#include "ScrollView.h"

// The friends the player has invited, each with the gift code earned through them, built
// once from the array it is given. Layout "invitatedViewController".
class invitatedViewController : public BaseViewController
{
    Q_OBJECT
public:
    explicit invitatedViewController(QObject *parent = nullptr);

    void setInviteArray(const QJsonArray &invited) { m_inviteArray = invited; }
    QJsonArray inviteArray() const { return m_inviteArray; }

    void viewDidLoad() override;

    Label *tipsLabel() const { return m_tipsLabel; }
    ScrollView *theScrollView() const { return m_theScrollView; }

    // Gifts one can earn by inviting; the summary counts down from it.
    static constexpr int kGiftsToEarn = 5;

private:
    QJsonArray m_inviteArray;
    QPointer<Label> m_tipsLabel;
    QPointer<ScrollView> m_theScrollView;
};
