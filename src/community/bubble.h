#pragma once

#include <QString>
#include <QWidget>

// The speech bubble behind a chat message, drawn from two stretchable pictures: kind
// "left_bubble" (own messages, at the right edge) takes "left_paopao_top" and
// "left_paopao_bottom" with a left cap of 10 points, any other kind the "right_paopao_…"
// pair with a left cap of 20. The top picture (top cap 20) fills the top 20 points, the
// bottom one (top cap 10) the rest. Its background is clear.
class bubble : public QWidget
{
    Q_OBJECT
public:
    explicit bubble(QWidget *parent = nullptr);

    QString leftORright;

protected:
    void paintEvent(QPaintEvent *event) override;
};
