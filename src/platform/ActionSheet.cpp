/*
 * Supplies the content of an action sheet shown by ModalOverlay and reports the tapped button. It
 * holds the delegate, and reports it gone once a tracked QObject delegate has been destroyed.
 * build() lays out a rounded group with the optional title and the non-cancel buttons in the order
 * they were added, then the cancel button in a separate group below. The whole box sits flush with
 * the overlay's bottom edge. answerDelegate forwards the tapped index to the delegate, if it still
 * exists.
 */
#include "ActionSheet.h"

#include <QVBoxLayout>

#include "Button.h"
#include "Label.h"

namespace {
constexpr int Margin = 8;
} // namespace

ActionSheet::ActionSheet(const QString &title, ActionSheetDelegate *delegate, QWidget *parent)
    : ModalOverlay(parent), m_title(title)
{
    setDelegate(delegate);
}

void ActionSheet::setDelegate(ActionSheetDelegate *delegate)
{
    m_delegate = delegate;
    // dynamic_cast yields null for a delegate that is not a QObject, so only QObject delegates can
    // be seen to go away.
    trackDelegate(dynamic_cast<QObject *>(delegate));
}

ActionSheetDelegate *ActionSheet::delegate() const
{
    return delegateGone() ? nullptr : m_delegate;
}

void ActionSheet::build()
{
    // build can run more than once: deleting the old box deletes every widget it parented, and the
    // button list is emptied before the loop below refills it.
    delete m_box;
    m_buttons.clear();
    m_box = new QWidget(this);
    m_box->setObjectName(QStringLiteral("actionSheetBox"));
    auto *layout = new QVBoxLayout(m_box);
    layout->setContentsMargins(Margin, Margin, Margin, Margin);
    layout->setSpacing(1);

    auto *group = new QWidget(m_box);
    group->setObjectName(QStringLiteral("actionSheetGroup"));
    group->setAttribute(Qt::WA_StyledBackground);
    group->setStyleSheet(QStringLiteral("#actionSheetGroup { background: rgba(248,248,248,240); border-radius: 6px; }"));
    auto *groupLayout = new QVBoxLayout(group);
    groupLayout->setContentsMargins(0, 0, 0, 0);
    groupLayout->setSpacing(0);
    if (!m_title.isEmpty()) {
        auto *l = new Label(m_title, group);
        QFont f = font();
        f.setPixelSize(13);
        l->setFont(f);
        l->setObjectName(QStringLiteral("actionSheetTitle"));
        l->setStyleSheet(QStringLiteral("color: rgb(120,120,120);"));
        l->setAlignment(Qt::AlignCenter);
        l->setWordWrap(true);
        l->setContentsMargins(10, 10, 10, 10);
        groupLayout->addWidget(l);
    }

    Button *cancel = nullptr;
    for (int i = 0; i < m_buttonTitles.size(); ++i) {
        Button *b = makeButton(i, group, 19);
        b->setObjectName(QStringLiteral("actionSheetButton%1").arg(i));
        b->setFixedHeight(ButtonHeight);
        // The cancel button is held back rather than added, so the group shows only the other
        // buttons, in their original order.
        if (i == m_cancelIndex)
            cancel = b;
        else
            groupLayout->addWidget(b);
    }
    layout->addWidget(group);
    // Null when m_cancelIndex is -1 or matches no button, in which case no separate cancel group
    // is made.
    if (cancel) {
        auto *cancelGroup = new QWidget(m_box);
        cancelGroup->setObjectName(QStringLiteral("actionSheetCancel"));
        cancelGroup->setAttribute(Qt::WA_StyledBackground);
        cancelGroup->setStyleSheet(QStringLiteral("#actionSheetCancel { background: white; border-radius: 6px; }"));
        auto *cl = new QVBoxLayout(cancelGroup);
        cl->setContentsMargins(0, 0, 0, 0);
        // Moves the button out of the main group into its own rounded white group.
        cancel->setParent(cancelGroup);
        cl->addWidget(cancel);
        layout->addSpacing(Margin - 1);
        layout->addWidget(cancelGroup);
    }
    m_box->setFixedWidth(width());
    const int h = layout->sizeHint().height();
    // With an overlay 480 high and a layout hint of 200, the box is placed at y 280, so it touches
    // the bottom edge.
    m_box->setGeometry(0, height() - h, width(), h);
}

void ActionSheet::answerDelegate(int buttonIndex)
{
    if (ActionSheetDelegate *d = delegate())
        d->actionSheet(this, buttonIndex);
}

QList<ActionSheet *> ActionSheet::visibleSheets() { return shownOfType<ActionSheet>(); }

ActionSheet *ActionSheet::visibleSheet()
{
    const QList<ActionSheet *> sheets = visibleSheets();
    // The last entry, which is the newest since the list runs oldest first.
    return sheets.isEmpty() ? nullptr : sheets.last();
}
