#pragma once

#include <QPointer>

#include "Button.h"
#include "ImageView.h"
#include "Label.h"
#include "Models.h"
#include "TableViewCell.h"

// One activity row, from the layout "activityCell": a rounded background picture, the
// activity's picture as a button, its title and description, the vote count and the
// support button. Shared by the activity centre and today's activities pop-up (through
// ActivityRows), which differ only in Place. The description is the activity's content
// cleaned of markup by description(), once per record: rows are bound and measured with
// that text.
class activityCell : public TableViewCell
{
    Q_OBJECT
public:
    // Where the row is shown: the centre marks read rows and rounds its background by 5;
    // the pop-up keeps the layout's text colour and places its background at (3, 0, 314, 108)
    // with corners of 3.
    enum class Place { Centre, TodayPopup };

    static constexpr int kRowHeight = 110;
    // A description measured taller than this makes its row grow when the row is expanded.
    static constexpr int kDescriptionFold = 51;
    static constexpr int kDescriptionWidth = 200;
    static constexpr int kDescriptionFontSize = 15;

    explicit activityCell(const QString &reuseIdentifier = QStringLiteral("Cell"), QWidget *parent = nullptr);

    ImageView *backgImageView() const { return m_backgImageView; }
    Button *actImageBtn() const { return m_actImageBtn; }
    Label *titleLabel() const { return m_titleLabel; }
    Label *actDesLabel() const { return m_actDesLabel; }
    Label *voteLabel() const { return m_voteLabel; }
    Button *supportBtn() const { return m_supportBtn; }

    // The description as shown: the content without its markup.
    static QString description(const activityRule &activity);
    // The system font of size 15, in which descriptions are shown and measured.
    static QFont descriptionFont();
    // The height a description needs at the description width.
    static int descriptionHeight(const QString &description);
    // 110; for the expanded row h + 60 when the description measures h > 51. A height measured
    // beforehand (measured >= 0) is taken as the description's.
    static int rowHeight(const QString &description, bool expanded, int measured = -1);

    // Shows the activity with its description in this row: texts, colours, vote state,
    // picture and the heights of an expanded row. The picture and support buttons carry the
    // row as their tag. A height measured beforehand (measured >= 0) is taken as the
    // description's.
    void bind(const activityRule &activity, const QString &description, int row, bool expanded, Place place,
              int measured = -1);
    // The vote count and the support picture ("vote" once supported, else "unvote").
    void showVote(const activityRule &activity);
    // The activity's picture on its button (none for a null image).
    void showPicture(const QImage &picture);

    // The picture on the button now, for tests and the screens' checks.
    QPixmap picture() const;

private:
    QPointer<QWidget> m_root;
    QPointer<ImageView> m_backgImageView;
    QPointer<Button> m_actImageBtn;
    QPointer<Label> m_titleLabel;
    QPointer<Label> m_actDesLabel;
    QPointer<Label> m_voteLabel;
    QPointer<Button> m_supportBtn;
    // The layout's frames, to which a collapsed row returns.
    QRect m_backgFrame;
    QRect m_descriptionFrame;
    QColor m_descriptionColor;
};
