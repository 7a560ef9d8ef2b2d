#pragma once

#include <QColor>
#include <QList>
#include <QPixmap>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSize>
#include <QUrl>
#include <QVariantMap>

#include <memory>
#include <optional>

#include "AttributedString.h"
#include "EditMenu.h"
#include "Label.h"
#include "LinkDetector.h"

class EmoteTextLabel;
class LongPressGestureRecognizer;
class TextFrame;

// A link of the label: a range of its text and the address it opens.
struct EmoteTextLink
{
    int location = 0;
    int length = 0;
    QUrl url;
    bool custom = false;

    bool sameRange(const EmoteTextLink &o) const { return location == o.location && length == o.length; }
};

// A chat text laid out for the label ahead of time, on any thread: the attributed text with
// its links found and coloured as a label colours them by default, and its lines within a
// width. Any number of labels show it without laying it out again.
struct EmoteTextLayout
{
    AttributedString attributedText;
    AttributedString linkedText;
    QList<QVariantMap> images;
    LinkDetector::Types linkTypes;
    QList<EmoteTextLink> detectedLinks;
    QList<EmoteTextLink> customLinks;
    std::shared_ptr<const TextFrame> frame; // from (0, 0) within the width, of unbounded height
    QSize size;                             // what sizeThatFits gives within the width
};
using EmoteTextLayoutPtr = std::shared_ptr<const EmoteTextLayout>;

// May refuse to follow a link, and may colour links; an empty answer keeps the label's rule.
class EmoteTextLabelDelegate
{
public:
    virtual ~EmoteTextLabelDelegate() = default;
    virtual std::optional<bool> attributedLabel(EmoteTextLabel *label, const EmoteTextLink &link)
    {
        Q_UNUSED(label);
        Q_UNUSED(link);
        return std::nullopt;
    }
    virtual std::optional<QColor> colorForLink(const EmoteTextLink &link, bool *underline)
    {
        Q_UNUSED(link);
        Q_UNUSED(underline);
        return std::nullopt;
    }
};

// One chat text: attributed text laid out with the emoticon pictures painted over their
// placeholders, web and phone links in the link colour, underlined, that a tap follows, and
// a long-press menu ("转发", "拷贝", "删除"). Without an attributed text it is a plain label.
//
// Links open only with the schemes http, https and tel. "拷贝" puts the message's text on the
// pasteboard; nothing else touches it. Pictures are bundle emoticons by name ("msgN.png"),
// never a path. The laid-out text is kept between draws and rebuilt only after a change.
class EmoteTextLabel : public Label, public EditActionTarget
{
    Q_OBJECT
public:
    explicit EmoteTextLabel(QWidget *parent = nullptr);
    ~EmoteTextLabel() override;

    // The chat's entry point: pictures, then the text (which drops the custom links), then
    // the one custom link found in the text.
    void setAttString(const AttributedString &text, const QList<QVariantMap> &images);

    // What setAttString() and sizeThatFits() do, without a label: callable from any thread.
    // `font` is the label's font and `linkTypes` its automaticallyAddLinksForType().
    static EmoteTextLayoutPtr layOut(const AttributedString &text, const QList<QVariantMap> &images, int width,
                                     const QFont &font, LinkDetector::Types linkTypes);
    // The link types a label starts with (asks the platform: main thread).
    static LinkDetector::Types defaultLinkTypes();
    // Shows a text laid out by layOut(): at its size (or any that holds its lines) the label
    // draws those lines. A label whose link rule is not the default one colours the links
    // itself. Null shows nothing.
    void setLaidOutText(const EmoteTextLayoutPtr &text);
    EmoteTextLayoutPtr laidOutText() const { return m_laidOut; }

    AttributedString attributedText() const { return m_attributedText; }
    void setAttributedText(const AttributedString &text);
    QList<QVariantMap> images() const { return m_images; }

    // The size the text needs within size (a height of 0 or less: unbounded): each dimension
    // of the laid-out size plus 1, rounded down; zero without text.
    QSize sizeThatFits(const QSize &size) const;

    // Plain label properties, kept in step with the attributed text.
    void setText(const QString &text);
    void setFont(const QFont &font);
    void setTextColor(const QColor &color);
    void setTextAlignment(Qt::Alignment alignment);
    void setLineBreakMode(LineBreakMode mode);

    void addCustomLink(const QUrl &url, int location, int length);
    void removeAllCustomLinks();
    QList<EmoteTextLink> customLinks() const { return m_customLinks; }
    QList<EmoteTextLink> detectedLinks() const { return m_detectedLinks; }
    std::optional<EmoteTextLink> linkAtCharacterIndex(int index) const;
    // Point in the label's coordinates.
    std::optional<EmoteTextLink> linkAtPoint(const QPointF &point);
    std::optional<EmoteTextLink> activeLink() const { return m_activeLink; }

    // The text that "拷贝" copies: set by the owner (the message as typed); the plain text
    // of the attributed text when not set.
    void setMessageText(const QString &text) { m_messageText = text; }
    QString messageText() const;

    QColor linkColor() const { return m_linkColor; }
    void setLinkColor(const QColor &c);
    QColor highlightedLinkColor() const { return m_highlightedLinkColor; }
    void setHighlightedLinkColor(const QColor &c) { m_highlightedLinkColor = c; }
    bool underlineLinks() const { return m_underlineLinks; }
    void setUnderlineLinks(bool on);
    LinkDetector::Types automaticallyAddLinksForType() const { return m_linkTypes; }
    void setAutomaticallyAddLinksForType(LinkDetector::Types types);
    bool onlyCatchTouchesOnLinks() const { return m_onlyCatchTouchesOnLinks; }
    void setOnlyCatchTouchesOnLinks(bool on) { m_onlyCatchTouchesOnLinks = on; }
    bool centerVertically() const { return m_centerVertically; }
    void setCenterVertically(bool on);
    bool extendBottomToFit() const { return m_extendBottomToFit; }
    void setExtendBottomToFit(bool on);
    // A shadow under everything the label draws, without blur, moved by the offset (points,
    // y down); none while the colour is invalid or clear.
    QColor shadowColor() const { return m_shadowColor; }
    void setShadowColor(const QColor &c);
    QPointF shadowOffset() const { return m_shadowOffset; }
    void setShadowOffset(const QPointF &offset);
    // While highlighted (a selected row) and given a highlighted text colour, the whole text,
    // links included, is drawn in that colour.
    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool on);
    QColor highlightedTextColor() const { return m_highlightedTextColor; }
    void setHighlightedTextColor(const QColor &c);
    EmoteTextLabelDelegate *delegate() const { return m_delegate; }
    void setDelegate(EmoteTextLabelDelegate *d) { m_delegate = d; }

    LongPressGestureRecognizer *longPressRecognizer() const { return m_longPress; }

    // Drops the laid-out text and asks for a redraw.
    void setNeedsDisplay();
    // Where the text is laid out, and the picture boxes found there (both as of the last
    // layout; the layout is made when needed).
    QRectF drawingRect();
    QList<QPair<QString, QRectF>> pictureBoxes();
    // How many times the label laid its text out (tests and benchmarks); a text laid out by
    // layOut() does not count.
    int layoutCount() const { return m_layoutCount; }
    // The text as drawn: links coloured and underlined.
    AttributedString textWithLinks() const { return m_linkedText; }

    // Long-press menu actions; each closes the menu, "copy:" also copies the message's text.
    void forWard();
    void copy();
    void deleteMessage();
    bool canPerformAction(const QString &action) const override;
    void performAction(const QString &action) override;

    // Draws the label as paintEvent does (benchmarks draw into images).
    void drawInto(QPainter *painter);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    bool event(QEvent *event) override;

private:
    void commonInit();
    void rebuildFromPlainProperties();
    void refreshLinks();
    void ensureFrame();
    void attachImages();
    void drawHighlight(QPainter *painter);
    void drawContent(QPainter *painter);
    void longPressAction(const QPoint &globalPosition);
    void followLink(const EmoteTextLink &link);
    QFont defaultFont() const;

    AttributedString m_attributedText;
    AttributedString m_linkedText;
    QList<QVariantMap> m_images;
    QList<EmoteTextLink> m_customLinks;
    QList<EmoteTextLink> m_detectedLinks;
    std::optional<EmoteTextLink> m_activeLink;
    QPointF m_touchStartPoint;
    std::shared_ptr<const TextFrame> m_textFrame;
    // The text laid out ahead (setLaidOutText), drawn while the label holds its lines.
    EmoteTextLayoutPtr m_laidOut;
    // The text laid out again in the highlighted text colour, while it is shown that way.
    std::unique_ptr<TextFrame> m_highlightedFrame;
    // The layout made to measure (sizeThatFits), taken for drawing when the label is given
    // that size.
    mutable std::unique_ptr<TextFrame> m_measuredFrame;
    QRectF m_drawingRect;
    QList<QPair<QString, QRectF>> m_pictureBoxes;
    QList<QPixmap> m_pictures;
    QColor m_linkColor = Qt::blue;
    QColor m_highlightedLinkColor;
    QColor m_shadowColor;
    QPointF m_shadowOffset{0, -1};
    bool m_highlighted = false;
    QColor m_highlightedTextColor;
    bool m_underlineLinks = true;
    LinkDetector::Types m_linkTypes;
    bool m_onlyCatchTouchesOnLinks = false;
    bool m_centerVertically = false;
    bool m_extendBottomToFit = false;
    EmoteTextLabelDelegate *m_delegate = nullptr;
    LongPressGestureRecognizer *m_longPress = nullptr;
    QString m_messageText;
    Qt::Alignment m_alignment = {};
    LineBreakMode m_lineBreakMode = LineBreakMode::TruncateTail;
    int m_layoutCount = 0;
};
