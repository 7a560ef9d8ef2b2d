/*
 * Builds the row cells of the friends screens and holds three helpers those screens share. Each
 * cell constructor loads the layout named after its class into the cell's content view through
 * loadCell, then binds its outlet pointers by name. openChatScreen creates the chat screen by its
 * registered name, hands over the context and the user, and pushes it. oneLineText flattens line
 * breaks to spaces, and showAvatar loads a bundle picture into an image view.
 */
#include "FriendCells.h"

#include "BussinessUtil.h"
#include "CommonUtil.h"
#include "Image.h"
#include "Layout.h"
#include "Models.h"
#include "NavigationController.h"
#include "ScreenRegistry.h"
#include "ViewCorners.h"
#include "socketViewController.h"

namespace {

// Sizes the cell to the layout's root when there is one and turns off the selection highlight; the
// layout is returned so the caller can look up outlets.
Layout *loadCell(TableViewCell *cell, const QString &name)
{
    Layout *layout = Layout::load(name, cell, cell->contentView());
    if (QWidget *root = layout->root()) {
        cell->resize(root->size());
        root->show();
    }
    cell->setSelectionStyle(TableViewCell::SelectionNone);
    return layout;
}

} // namespace

void openChatScreen(socketViewController *from, const friendRule &user)
{
    // Without a navigation controller nothing is created or pushed.
    NavigationController *nav = from ? from->navigationController() : nullptr;
    if (!nav)
        return;
    ViewController *chat = ScreenRegistry::create(QStringLiteral("chatViewController"));
    if (!chat)
        return;
    // The context and the user are given to the new screen before it is pushed.
    from->handOnContext(chat);
    // A call by name: a screen without setTheFriend makes this return false, which is ignored, and
    // the screen is still pushed.
    QMetaObject::invokeMethod(chat, "setTheFriend", Q_ARG(friendRule, user));
    nav->pushViewController(chat, true);
}

QString oneLineText(const QString &text)
{
    QString out;
    out.reserve(text.size());
    // Worked example: "a\r\nb" gives "a b" because CR LF counts as one break, while "a\n\nb" gives
    // "a  b" with two spaces.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        switch (c) {
        case u'\r':
            // Skips the LF of a CR LF pair so that the pair yields only one space.
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            out += QLatin1Char(' ');
            break;
        case u'\n':
        case u'\v':
        case u'\f':
        case 0x0085:
        case 0x2028:
        case 0x2029:
            out += QLatin1Char(' ');
            break;
        default:
            // Copies UTF-16 units one at a time, so surrogate pairs pass through intact.
            out += QChar(c);
        }
    }
    return out;
}

void showAvatar(ImageView *view, const QString &avatar)
{
    // An id that is not plain, an empty path or a picture that fails to load all leave the view's
    // current image.
    if (!view || !CommonUtil::isPlainPictureId(avatar))
        return;
    const QString path = BussinessUtil::imagePathByName(avatar);
    if (path.isEmpty())
        return;
    const QPixmap picture = Image::fromFile(path);
    if (!picture.isNull())
        view->setImage(picture);
}

chatUnReadCell::chatUnReadCell(QWidget *parent) : TableViewCell(StyleDefault, QStringLiteral("Cell"), parent)
{
    Layout *l = loadCell(this, QStringLiteral("chatUnReadCell"));
    imageView = l->outlet<ImageView>(QStringLiteral("imageView"));
    nameLabel = l->outlet<Label>(QStringLiteral("nameLabel"));
    desLabel = l->outlet<Label>(QStringLiteral("desLabel"));
    flagImageView = l->outlet<ImageView>(QStringLiteral("flagImageView"));
    unReadNumLabel = l->outlet<Label>(QStringLiteral("unReadNumLabel"));
}

addressCell::addressCell(QWidget *parent) : TableViewCell(StyleDefault, QStringLiteral("Cell"), parent)
{
    Layout *l = loadCell(this, QStringLiteral("addressCell"));
    imageView = l->outlet<ImageView>(QStringLiteral("imageView"));
    statusImageView = l->outlet<ImageView>(QStringLiteral("statusImageView"));
    signBgImageView = l->outlet<ImageView>(QStringLiteral("signBgImageView"));
    nameLabel = l->outlet<Label>(QStringLiteral("nameLabel"));
    signLabel = l->outlet<Label>(QStringLiteral("signLabel"));
    detailLabel = l->outlet<Label>(QStringLiteral("detailLabel"));
    if (signBgImageView)
        ViewCorners::apply(signBgImageView, 5);
}

uncheckFriendCell::uncheckFriendCell(QWidget *parent) : TableViewCell(StyleDefault, QStringLiteral("Cell"), parent)
{
    Layout *l = loadCell(this, QStringLiteral("uncheckFriendCell"));
    imageView = l->outlet<ImageView>(QStringLiteral("imageView"));
    nameLabel = l->outlet<Label>(QStringLiteral("nameLabel"));
    signLabel = l->outlet<Label>(QStringLiteral("signLabel"));
    checkBtn = l->outlet<Button>(QStringLiteral("checkBtn"));
}
