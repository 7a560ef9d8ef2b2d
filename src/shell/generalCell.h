#pragma once

#include <QPointer>

#include "ImageView.h"
#include "Label.h"
#include "TableView.h"
#include "TableViewCell.h"

// A plain table row from the layout "generalCell": a background picture, a title, a second
// text and a small picture at the right end. Shared by the settings list and the search
// results, both with the reuse identifier "Cell".
class generalCell : public TableViewCell
{
    Q_OBJECT
public:
    explicit generalCell(const QString &reuseIdentifier = QStringLiteral("Cell"), QWidget *parent = nullptr);

    ImageView *bgImageView() const { return m_bgImageView; }
    void setBgImageView(ImageView *view) { m_bgImageView = view; }
    ImageView *accessoryImageView() const { return m_accessoryImageView; }
    void setAccessoryImageView(ImageView *view) { m_accessoryImageView = view; }
    // The row's title; it takes the place of the platform row's own title label.
    Label *textLabel() const { return m_textLabel; }
    void setTextLabel(Label *label) { m_textLabel = label; }
    Label *detailLabel() const { return m_detailLabel; }
    void setDetailLabel(Label *label) { m_detailLabel = label; }

private:
    QPointer<ImageView> m_bgImageView;
    QPointer<ImageView> m_accessoryImageView;
    QPointer<Label> m_textLabel;
    QPointer<Label> m_detailLabel;
};
