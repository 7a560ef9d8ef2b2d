#pragma once

#include <QPointer>

#include "Button.h"
#include "ImageView.h"
#include "Label.h"
#include "TableView.h"
#include "TableViewCell.h"

class Layout;

// The rows of the friends screens: outlet holders loaded from the layouts named after the
// classes (reuse identifier "Cell", no selection highlight). The screens fill them.

// A conversation: avatar, display name, last message and the unread badge.
class chatUnReadCell : public TableViewCell
{
    Q_OBJECT
public:
    explicit chatUnReadCell(QWidget *parent = nullptr);

    QPointer<ImageView> imageView;
    QPointer<Label> nameLabel;
    QPointer<Label> desLabel;
    QPointer<ImageView> flagImageView;
    QPointer<Label> unReadNumLabel;
};

// A friend or a player: avatar, status mark, display name, signature on its rounded
// background and the distance (nearby players).
class addressCell : public TableViewCell
{
    Q_OBJECT
public:
    explicit addressCell(QWidget *parent = nullptr);

    QPointer<ImageView> imageView;
    QPointer<ImageView> statusImageView;
    QPointer<ImageView> signBgImageView;
    QPointer<Label> nameLabel;
    QPointer<Label> signLabel;
    QPointer<Label> detailLabel;
};

// A friend request: the requester's avatar, name, greeting and the accept button.
class uncheckFriendCell : public TableViewCell
{
    Q_OBJECT
public:
    explicit uncheckFriendCell(QWidget *parent = nullptr);

    QPointer<ImageView> imageView;
    QPointer<Label> nameLabel;
    QPointer<Label> signLabel;
    QPointer<Button> checkBtn;
};

struct friendRule;
class socketViewController;

// Pushes the chat with a user ("chatViewController", by name, with the context and the
// user handed over through its setTheFriend); nothing when no chat screen is registered.
void openChatScreen(socketViewController *from, const friendRule &user);

// A text from the server (a name, a signature, a greeting) as a one-line label shows it: each
// line break (CR LF, CR, LF, and the other line and paragraph separators) becomes a space.
QString oneLineText(const QString &text);

// Shows the bundle picture of an avatar name when it is a plain picture id that resolves;
// otherwise the view keeps the picture its layout gave it.
void showAvatar(ImageView *view, const QString &avatar);
