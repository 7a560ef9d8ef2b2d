#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include "ImageView.h"
#include "Label.h"

// One item tile, laid out by the layout "imageLabelView" (60 × 80): the icon and the name
// under it. The tile has no behaviour of its own: a screen that wants taps adds its own
// recogniser and tells tiles apart by their tag.
class imageLabelView : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int tag READ tag WRITE setTag)
public:
    explicit imageLabelView(QWidget *parent = nullptr);

    ImageView *imageView() const { return m_imageView; }
    Label *nameLabel() const { return m_nameLabel; }

    QString theID;

    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

private:
    QPointer<ImageView> m_imageView;
    QPointer<Label> m_nameLabel;
    int m_tag = 0;
};
