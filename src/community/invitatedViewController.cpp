/*
 * Builds the invited-friends screen from the invite array it is given: a summary line with the
 * invited count and the gifts still to earn, then one read-only row per invite in the scroll view.
 * The array must be set before the view loads, because the screen is built only once, here.
 */
#include "invitatedViewController.h"

#include "GlobalFunctions.h"
#include "Label.h"
#include "ScrollView.h"
#include "TextField.h"

invitatedViewController::invitatedViewController(QObject *parent)
    : BaseViewController(QStringLiteral("invitatedViewController"), parent)
{
}

void invitatedViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setTitle(QStringLiteral("邀请好友礼包"));
    m_tipsLabel = outlet<Label>(QStringLiteral("tipsLabel"));
    m_theScrollView = outlet<ScrollView>(QStringLiteral("theScrollView"));
    // n is both the friends invited and the gifts earned; with n = 2 the summary reads 2, 2 and 3,
    // and from n = 5 on the last number stays 0.
    const int n = int(m_inviteArray.size());
    if (m_tipsLabel)
        m_tipsLabel->setText(
            QStringLiteral("成功邀请%1名好友，您得到了%2个礼包。您还可以再获得%3个礼包，请继续邀请好友！")
                .arg(n)
                .arg(n)
                .arg(qMax(0, kGiftsToEarn - n)));
    // Without a scroll view the summary is still set, but no rows are built.
    if (!m_theScrollView)
        return;
    QFont font = m_theScrollView->font();
    font.setPixelSize(14);
    for (int i = 0; i < n; ++i) {
        const QJsonValue entry = m_inviteArray.at(i);
        auto *label = new Label(QStringLiteral("成功邀请：%1").arg(getStringFromDict(entry, QStringLiteral("uid"))));
        label->setObjectName(QStringLiteral("invitedLabel%1").arg(i));
        label->setFont(font);
        // Rows are 70 points apart: row 0 has its label at y 80 and its key at y 105, row 1 at 150
        // and 175.
        label->setGeometry(20, 80 + 70 * i, 280, 20);
        m_theScrollView->addSubview(label);
        auto *key = new TextField;
        key->setObjectName(QStringLiteral("invitedKey%1").arg(i));
        key->setText(getStringFromDict(entry, QStringLiteral("key")));
        key->setAlignment(Qt::AlignCenter);
        key->setFrame(true);
        key->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid rgb(188,188,188); border-radius: 5px; "
                                          "background: white; color: rgb(60,60,60); }"));
        // Disabled so the gift code shows but cannot be edited.
        key->setEnabled(false);
        key->setGeometry(20, 105 + 70 * i, 280, 35);
        m_theScrollView->addSubview(key);
    }
    // The height covers the last row plus a margin, e.g. n = 3 gives 370.
    m_theScrollView->setContentSize(QSize(320, 160 + 70 * n));
}
