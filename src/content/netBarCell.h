#pragma once

#include <QPointer>

#include "Button.h"
#include "Label.h"
#include "TableView.h"
#include "TableViewCell.h"

class Layout;

// A café row of the café list, from the layout "netBarCell": name, address, distance, the
// star button and the activity mark. Plain outlet holder; the list fills it.
class netBarCell : public TableViewCell
{
    Q_OBJECT
public:
    static constexpr int kHeight = 65;

    explicit netBarCell(const QString &reuseIdentifier = {}, QWidget *parent = nullptr);

    QPointer<Label> nameLabel;
    QPointer<Label> addressLabel;
    QPointer<Label> distanceLabel;
    QPointer<Button> rankBtn;
    QPointer<Button> actBtn;

protected:
    // For the expanded row: the same outlets from another layout.
    netBarCell(const QString &layoutName, const QString &reuseIdentifier, QWidget *parent);
    Layout *cellLayout() const { return m_layout; }

private:
    void load(const QString &layoutName);

    Layout *m_layout = nullptr;
};
