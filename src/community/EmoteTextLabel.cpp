/*
 * Shows chat text with emoticon pictures, coloured links and a long-press edit menu. Text comes in
 * three ways: as plain text (setText), as attributed text with image records (setAttString), or as
 * a layout made ahead by layOut (setLaidOutText). Each way sets m_attributedText and the links,
 * and refreshLinks derives m_linkedText from them. Drawing goes through ensureFrame, which builds
 * m_textFrame lazily from m_linkedText and the widget's rectangle, reusing a laid-out or measured
 * frame when it fits, then places the pictures on their runs. Changes to text, links or size pass
 * through setNeedsDisplay, which drops the frame; presses find a link through the frame's lines,
 * highlight it, and follow it on release.
 */
#include "EmoteTextLabel.h"

#include <QHash>
#include <QMouseEvent>
#include <QImage>
#include <QPainter>

#include <cmath>

#include "FirstResponder.h"
#include "Image.h"
#include "LongPressGestureRecognizer.h"
#include "MarkupParser.h"
#include "Pasteboard.h"
#include "TextFrame.h"
#include "UrlOpener.h"

namespace {

// The action names shared by the menu items, canPerformAction and performAction, so the three
// places must agree.
const QString kForward = QStringLiteral("forWard:");
const QString kCopy = QStringLiteral("copy:");
const QString kDelete = QStringLiteral("delete:");

// The link text of a chat message: from "http://", else "www.", else "https://" up to the next
// blank; else the word that ends with the first ".com". Empty when there is none.
QString customLinkText(const QString &text)
{
    for (const QString &start : {QStringLiteral("http://"), QStringLiteral("www."), QStringLiteral("https://")}) {
        const qsizetype s = text.indexOf(start);
        if (s < 0)
            continue;
        const qsizetype blank = text.indexOf(QLatin1Char(' '), s);
        return text.mid(s, blank < 0 ? -1 : blank - s);
    }
    const qsizetype com = text.indexOf(QLatin1String(".com"));
    // Example of the ".com" case: "go abc.com/x" finds ".com" at 6 and the blank before it at 2,
    // and returns "abc.com", dropping what follows ".com".
    if (com < 0)
        return {};
    const qsizetype blank = text.lastIndexOf(QLatin1Char(' '), com);
    const qsizetype s = blank < 0 ? 0 : blank + 1;
    return text.mid(s, com + 4 - s);
}

// An emoticon at the size of its box, at the screen's pixel scale; made once per name and
// size for the run (there are 100 emoticons and one box size).
QPixmap scaledPicture(const QString &name, const QSizeF &size)
{
    // The cache lasts for the process, is never emptied, and also keeps a null picture for a name
    // that failed to load.
    static QHash<QString, QPixmap> cache;
    // The pixel size is twice the box size and is part of the key: a 20.4 by 20.4 box gives
    // "name@41x41", so one name at two box sizes is kept twice.
    const QSize pixels = (size * 2).toSize();
    const QString key = QStringLiteral("%1@%2x%3").arg(name).arg(pixels.width()).arg(pixels.height());
    auto it = cache.constFind(key);
    if (it != cache.constEnd())
        return it.value();
    QPixmap picture = Image::named(name);
    if (!picture.isNull() && pixels.isValid() && !pixels.isEmpty())
        picture = picture.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    cache.insert(key, picture);
    return picture;
}

bool openableScheme(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("tel");
}

const QColor kLinkColor = Qt::blue;

QList<EmoteTextLink> detectLinks(const QString &text, LinkDetector::Types types)
{
    QList<EmoteTextLink> links;
    for (const LinkDetector::Match &m : LinkDetector::detect(text, types))
        links.append({m.start, m.length, m.url, false});
    return links;
}

// The one custom link of a chat text, if it has one within the text.
std::optional<EmoteTextLink> customLinkOf(const QString &text)
{
    const QString linkText = customLinkText(text);
    if (linkText.isEmpty())
        return std::nullopt;
    const QUrl url(linkText.contains(QLatin1String("://")) ? linkText : QStringLiteral("http://") + linkText);
    // The first occurrence of the link text is where customLinkText found it, since the text
    // starts at the first match of its start or ends at the first ".com".
    const int location = int(text.indexOf(linkText));
    const int length = int(linkText.size());
    if (location < 0 || length <= 0 || location + length > text.size())
        return std::nullopt;
    return EmoteTextLink{location, length, url, true};
}

void colourLink(AttributedString &text, const EmoteTextLink &link, const QColor &colour, bool underline)
{
    TextAttributes a;
    a.foreground = colour;
    // Without underline the attribute is left unset, so any underline the text already has stays.
    if (underline)
        a.underline = true;
    text.addAttributes(a, link.location, link.length);
}

QSize fittingSize(const TextFrame &frame)
{
    const QSizeF s = frame.usedSize();
    // Adds one before flooring, so the size always exceeds the used size: 10.3 gives 11, and an
    // exact 10.0 also gives 11.
    return QSize(int(std::floor(s.width() + 1)), int(std::floor(s.height() + 1)));
}

// The height a text is measured within when no height is given.
constexpr qreal kUnbounded = 1e7;

} // namespace

EmoteTextLabel::EmoteTextLabel(QWidget *parent) : Label(parent)
{
    commonInit();
}

EmoteTextLabel::~EmoteTextLabel()
{
    FirstResponder::resign(this);
}

void EmoteTextLabel::commonInit()
{
    // A translucent grey that drawHighlight lays under a pressed link.
    m_highlightedLinkColor = QColor::fromRgbF(0.4f, 0.4f, 0.4f, 0.3f);
    m_linkTypes = defaultLinkTypes();
    m_longPress = new LongPressGestureRecognizer(this);
    // A press must last 1000 ms before the edit menu opens.
    m_longPress->setMinimumPressDuration(1000);
    connect(m_longPress, &LongPressGestureRecognizer::recognized, this,
            [this](LongPressGestureRecognizer *, const QPoint &global) { longPressAction(global); });
    // With hover and tracking off, mouseMoveEvent is reached only while a button is held.
    setAttribute(Qt::WA_Hover, false);
    setMouseTracking(false);
    rebuildFromPlainProperties();
}

QFont EmoteTextLabel::defaultFont() const
{
    return font();
}

void EmoteTextLabel::rebuildFromPlainProperties()
{
    const QString plain = QLabel::text();
    if (plain.isEmpty()) {
        setAttributedText(AttributedString());
        return;
    }
    TextAttributes a;
    a.font = font();
    a.foreground = palette().color(QPalette::WindowText);
    // Alignment and line break mode come from the label's own fields, so a rebuild keeps what
    // setTextAlignment and setLineBreakMode chose.
    a.paragraph = TextParagraphStyle{m_alignment, 0, m_lineBreakMode};
    setAttributedText(AttributedString(plain, a));
}

void EmoteTextLabel::setAttString(const AttributedString &text, const QList<QVariantMap> &images)
{
    // The images are set before setAttributedText, so the redraw it asks for places the new
    // pictures.
    m_images = images;
    setAttributedText(text);
    // The custom link is added after setAttributedText, because that call clears every custom
    // link.
    if (const std::optional<EmoteTextLink> link = customLinkOf(text.string()))
        addCustomLink(link->url, link->location, link->length);
}

EmoteTextLayoutPtr EmoteTextLabel::layOut(const AttributedString &text, const QList<QVariantMap> &images, int width,
                                          const QFont &font, LinkDetector::Types linkTypes)
{
    // Builds everything a label would derive from the text, with fixed blue underlined links, so
    // that setLaidOutText can take it over without recomputing.
    auto laid = std::make_shared<EmoteTextLayout>();
    laid->attributedText = text;
    laid->images = images;
    laid->linkTypes = linkTypes;
    laid->detectedLinks = detectLinks(text.string(), linkTypes);
    if (const std::optional<EmoteTextLink> link = customLinkOf(text.string()))
        laid->customLinks.append(*link);
    laid->linkedText = text;
    for (const QList<EmoteTextLink> *links : {&laid->detectedLinks, &laid->customLinks}) {
        for (const EmoteTextLink &link : *links)
            colourLink(laid->linkedText, link, kLinkColor, true);
    }
    if (!laid->linkedText.isEmpty()) {
        // Laid out at the given width and an unbounded height; an empty text gets no frame and
        // keeps the layout's default size.
        laid->frame = std::make_shared<TextFrame>(laid->linkedText, QRectF(0, 0, width, kUnbounded), font);
        laid->size = fittingSize(*laid->frame);
    }
    return laid;
}

LinkDetector::Types EmoteTextLabel::defaultLinkTypes()
{
    LinkDetector::Types types = LinkDetector::Link;
    // Phone numbers are detected only where a "tel:" address can be opened.
    if (UrlOpener::canOpenURL(QUrl(QStringLiteral("tel:0"))))
        types |= LinkDetector::PhoneNumber;
    return types;
}

void EmoteTextLabel::setLaidOutText(const EmoteTextLayoutPtr &text)
{
    if (!text) {
        m_images.clear();
        setAttributedText(AttributedString());
        return;
    }
    // The ready-made links were coloured blue and underlined for layOut's link types; a delegate,
    // another colour, no underline or other types make the label redo the work through
    // setAttString.
    if (m_delegate || m_linkColor != kLinkColor || !m_underlineLinks || m_linkTypes != text->linkTypes) {
        setAttString(text->attributedText, text->images);
        return;
    }
    m_images = text->images;
    m_attributedText = text->attributedText;
    m_detectedLinks = text->detectedLinks;
    m_customLinks = text->customLinks;
    m_linkedText = text->linkedText;
    // A pressed link and a measured frame both belong to the old text.
    m_activeLink.reset();
    m_measuredFrame.reset();
    // Kept so that ensureFrame can use the layout's own frame when the widget's rectangle holds
    // it.
    m_laidOut = text;
    setNeedsDisplay();
}

void EmoteTextLabel::setAttributedText(const AttributedString &text)
{
    m_attributedText = text;
    // Custom links go with the old text, so callers that keep them add them back afterwards, as
    // setAttString and setAutomaticallyAddLinksForType do.
    m_customLinks.clear();
    m_activeLink.reset();
    m_detectedLinks = detectLinks(text.string(), m_linkTypes);
    refreshLinks();
}

void EmoteTextLabel::refreshLinks()
{
    // Both frames were built from the old linked text, so neither can be reused.
    m_measuredFrame.reset();
    m_laidOut.reset();
    m_linkedText = m_attributedText;
    auto colour = [this](const EmoteTextLink &link) {
        bool underline = m_underlineLinks;
        QColor c = m_linkColor;
        // A delegate may give its own colour and change the underline per link; without an answer
        // the label's colour and underline apply.
        if (m_delegate) {
            if (const std::optional<QColor> own = m_delegate->colorForLink(link, &underline))
                c = *own;
        }
        colourLink(m_linkedText, link, c, underline);
    };
    for (const EmoteTextLink &link : std::as_const(m_detectedLinks))
        colour(link);
    // Custom links are coloured after detected ones, so where the two overlap the custom link's
    // colour is the one shown.
    for (const EmoteTextLink &link : std::as_const(m_customLinks))
        colour(link);
    setNeedsDisplay();
}

QSize EmoteTextLabel::sizeThatFits(const QSize &size) const
{
    if (m_linkedText.isEmpty())
        return {0, 0};
    // A height of 0 or less means unbounded.
    const qreal height = size.height() > 0 ? size.height() : kUnbounded;
    // The frame is kept so that ensureFrame can adopt it when the widget is then given this size.
    m_measuredFrame = std::make_unique<TextFrame>(m_linkedText, QRectF(0, 0, size.width(), height), defaultFont());
    return fittingSize(*m_measuredFrame);
}

void EmoteTextLabel::setText(const QString &text)
{
    QString t = text;
    // Example: " a\r\nb \n" becomes "a\nb".
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    QLabel::setText(t.trimmed());
    rebuildFromPlainProperties();
}

void EmoteTextLabel::setFont(const QFont &font)
{
    QWidget::setFont(font);
    TextAttributes a;
    a.font = font;
    // Applied over the whole text, so any per-run font is replaced.
    m_attributedText.addAttributes(a, 0, m_attributedText.length());
    refreshLinks();
}

void EmoteTextLabel::setTextColor(const QColor &color)
{
    QPalette p = palette();
    p.setColor(QPalette::WindowText, color);
    setPalette(p);
    TextAttributes a;
    a.foreground = color;
    m_attributedText.addAttributes(a, 0, m_attributedText.length());
    refreshLinks();
}

void EmoteTextLabel::setTextAlignment(Qt::Alignment alignment)
{
    const Qt::Alignment h = alignment & Qt::AlignHorizontal_Mask;
    // Only one plain horizontal alignment is kept: AlignRight|AlignVCenter keeps AlignRight, while
    // AlignLeft|AlignRight gives no alignment at all.
    m_alignment = (h == Qt::AlignLeft || h == Qt::AlignHCenter || h == Qt::AlignRight || h == Qt::AlignJustify) ? h : Qt::Alignment();
    setAlignment(alignment);
    // Each run keeps its other paragraph settings and takes only the new alignment.
    for (const AttributedString::Run &run : m_attributedText.runs()) {
        TextParagraphStyle style = run.attributes.paragraph.value_or(TextParagraphStyle{});
        style.alignment = m_alignment;
        TextAttributes a;
        a.paragraph = style;
        m_attributedText.addAttributes(a, run.start, run.length);
    }
    refreshLinks();
}

void EmoteTextLabel::setLineBreakMode(LineBreakMode mode)
{
    m_lineBreakMode = mode;
    for (const AttributedString::Run &run : m_attributedText.runs()) {
        TextParagraphStyle style = run.attributes.paragraph.value_or(TextParagraphStyle{});
        style.lineBreakMode = mode;
        TextAttributes a;
        a.paragraph = style;
        m_attributedText.addAttributes(a, run.start, run.length);
    }
    refreshLinks();
}

void EmoteTextLabel::addCustomLink(const QUrl &url, int location, int length)
{
    // A range that does not lie wholly within the text is ignored.
    if (location < 0 || length <= 0 || location + length > m_attributedText.length())
        return;
    m_customLinks.append({location, length, url, true});
    refreshLinks();
}

void EmoteTextLabel::removeAllCustomLinks()
{
    m_customLinks.clear();
    refreshLinks();
}

std::optional<EmoteTextLink> EmoteTextLabel::linkAtCharacterIndex(int index) const
{
    // Detected links are searched before custom ones, so on an overlap the detected link is
    // returned.
    for (const QList<EmoteTextLink> *list : {&m_detectedLinks, &m_customLinks}) {
        for (const EmoteTextLink &link : *list) {
            if (index >= link.location && index < link.location + link.length)
                return link;
        }
    }
    return std::nullopt;
}

std::optional<EmoteTextLink> EmoteTextLabel::linkAtPoint(const QPointF &point)
{
    ensureFrame();
    // A margin of 5 above and below lets a press just outside the text or a line still hit it.
    if (!m_textFrame || !m_drawingRect.adjusted(0, -5, 0, 5).contains(point))
        return std::nullopt;
    const QList<TextFrame::Line> &lines = m_textFrame->lines();
    for (int i = 0; i < lines.size(); ++i) {
        if (!lines[i].rect().adjusted(0, -5, 0, 5).contains(point))
            continue;
        const int index = m_textFrame->indexAtPosition(i, point.x());
        return linkAtCharacterIndex(index);
    }
    return std::nullopt;
}

QString EmoteTextLabel::messageText() const
{
    // A null m_messageText falls back to the shown text, while an empty but non-null one is
    // returned as it is.
    return m_messageText.isNull() ? m_attributedText.string() : m_messageText;
}

void EmoteTextLabel::setLinkColor(const QColor &c)
{
    m_linkColor = c;
    refreshLinks();
}

void EmoteTextLabel::setUnderlineLinks(bool on)
{
    m_underlineLinks = on;
    refreshLinks();
}

void EmoteTextLabel::setAutomaticallyAddLinksForType(LinkDetector::Types types)
{
    m_linkTypes = types;
    // The custom links are saved around setAttributedText, which clears them, so they survive the
    // new detection.
    const QList<EmoteTextLink> custom = m_customLinks;
    setAttributedText(m_attributedText);
    m_customLinks = custom;
    refreshLinks();
}

void EmoteTextLabel::setCenterVertically(bool on)
{
    m_centerVertically = on;
    setNeedsDisplay();
}

void EmoteTextLabel::setExtendBottomToFit(bool on)
{
    m_extendBottomToFit = on;
    setNeedsDisplay();
}

void EmoteTextLabel::setNeedsDisplay()
{
    // Frames and pictures are rebuilt by the next ensureFrame.
    m_textFrame.reset();
    m_highlightedFrame.reset();
    m_pictureBoxes.clear();
    m_pictures.clear();
    update();
}

QRectF EmoteTextLabel::drawingRect()
{
    ensureFrame();
    return m_drawingRect;
}

QList<QPair<QString, QRectF>> EmoteTextLabel::pictureBoxes()
{
    ensureFrame();
    return m_pictureBoxes;
}

void EmoteTextLabel::ensureFrame()
{
    // Nothing is built for an empty text, so m_textFrame stays null and drawInto draws nothing.
    if (m_textFrame || m_linkedText.isEmpty())
        return;
    QRectF rect = QRectF(this->rect());
    if (m_extendBottomToFit || m_centerVertically) {
        const qreal textHeight = TextFrame::suggestedSize(m_linkedText, QSizeF(rect.width(), 0), defaultFont()).height();
        if (m_extendBottomToFit)
            rect.setHeight(rect.height() + (textHeight > rect.height() ? std::ceil(textHeight - rect.height()) : 0) + 10);
        // Centring uses the height after any extension: text 20 high in a rectangle 40 high moves
        // down by 10.
        if (m_centerVertically && textHeight < rect.height())
            rect.translate(0, (rect.height() - textHeight) / 2);
    }
    m_drawingRect = rect;
    // The text laid out ahead is drawn as it was laid out in a rectangle that holds its lines.
    const TextFrame *laid = m_laidOut ? m_laidOut->frame.get() : nullptr;
    // The layout's frame is reused only at the same top-left and when the rectangle holds its used
    // size, with 0.01 of slack for rounding.
    if (laid && rect.topLeft() == laid->rect().topLeft() && rect.width() >= laid->usedSize().width() - 0.01
        && rect.height() >= laid->usedSize().height() - 0.01) {
        m_textFrame = m_laidOut->frame;
    } else {
        // A frame measured by sizeThatFits is adopted if adoptRect accepts the rectangle;
        // m_layoutCount counts every frame not taken from the laid-out text, adopted or new.
        if (m_measuredFrame && m_measuredFrame->adoptRect(rect, m_linkedText.length()))
            m_textFrame = std::move(m_measuredFrame);
        else
            m_textFrame = std::make_unique<TextFrame>(m_linkedText, rect, defaultFont());
        ++m_layoutCount;
    }
    // A measured frame is used at most once.
    m_measuredFrame.reset();
    attachImages();
}

void EmoteTextLabel::attachImages()
{
    m_pictureBoxes.clear();
    m_pictures.clear();
    if (m_images.isEmpty() || !m_textFrame)
        return;
    const QList<TextFrame::Line> &lines = m_textFrame->lines();
    // The records must be sorted by "location": the walk only moves forward, and records before
    // the first line's first character are skipped.
    const int firstIndex = lines.isEmpty() ? 0 : lines.first().start;
    int next = 0;
    while (next < m_images.size() && m_images[next].value(QStringLiteral("location")).toInt() < firstIndex)
        ++next;
    for (const TextFrame::Line &line : lines) {
        for (const TextFrame::Run &run : line.runs) {
            while (next < m_images.size()) {
                const int location = m_images[next].value(QStringLiteral("location")).toInt();
                // A record outside the current run waits for a later run.
                if (location < run.start || location >= run.start + run.length)
                    break;
                const QString name = m_images[next].value(QStringLiteral("fileName")).toString();
                // The box spans the run's width and its ascent plus descent, with its top at the
                // baseline minus the ascent.
                const QRectF box(line.origin.x() + run.x, line.origin.y() - run.ascent, run.width, run.ascent + run.descent);
                // Records whose name is not an emoticon picture are passed over and not drawn.
                if (MarkupParser::isEmoticonPicture(name)) {
                    m_pictureBoxes.append({name, box});
                    m_pictures.append(scaledPicture(name, box.size()));
                }
                ++next;
            }
        }
    }
}

void EmoteTextLabel::drawHighlight(QPainter *painter)
{
    if (!m_activeLink || !m_textFrame)
        return;
    const int linkStart = m_activeLink->location;
    const int linkEnd = linkStart + m_activeLink->length;
    const QList<TextFrame::Line> &lines = m_textFrame->lines();
    for (int i = 0; i < lines.size(); ++i) {
        const TextFrame::Line &line = lines[i];
        QRectF merged;
        for (const TextFrame::Run &run : line.runs) {
            // The overlap of run and link; a run outside the link gives s >= e.
            const int s = qMax(run.start, linkStart);
            const int e = qMin(run.start + run.length, linkEnd);
            if (s >= e)
                continue;
            const qreal x0 = m_textFrame->xForIndex(i, s);
            // An inline object such as an emoticon counts with its whole width.
            const qreal x1 = run.isInlineObject ? x0 + run.width : m_textFrame->xForIndex(i, e);
            QRectF r(QPointF(qMin(x0, x1), line.origin.y() - run.ascent), QPointF(qMax(x0, x1), line.origin.y() + run.descent));
            // Grown out to whole pixels, then by one more on each side.
            r = QRectF(r.toAlignedRect()).adjusted(-1, -1, 1, 1);
            // Rectangles that touch or lie within a pixel of each other merge; a gap fills the
            // finished one and starts a new one.
            if (merged.isNull())
                merged = r;
            else if (r.left() <= merged.right() + 1)
                merged = merged.united(r);
            else {
                painter->fillRect(merged, m_highlightedLinkColor);
                merged = r;
            }
        }
        if (!merged.isNull())
            painter->fillRect(merged, m_highlightedLinkColor);
    }
}

void EmoteTextLabel::drawContent(QPainter *painter)
{
    drawHighlight(painter);
    const bool highlighted = m_highlighted && m_highlightedTextColor.isValid();
    // Made once, then kept until setHighlightedTextColor or setNeedsDisplay drops it.
    if (highlighted && !m_highlightedFrame) {
        AttributedString text = m_linkedText;
        TextAttributes a;
        a.foreground = m_highlightedTextColor;
        text.addAttributes(a, 0, text.length());
        m_highlightedFrame = std::make_unique<TextFrame>(text, m_drawingRect, defaultFont());
    }
    (highlighted ? m_highlightedFrame.get() : m_textFrame.get())->draw(painter);
    // Pictures are drawn over the text in their boxes; m_pictures matches m_pictureBoxes index by
    // index.
    for (int i = 0; i < m_pictureBoxes.size(); ++i)
        painter->drawPixmap(m_pictureBoxes[i].second, m_pictures[i], QRectF(m_pictures[i].rect()));
}

void EmoteTextLabel::drawInto(QPainter *painter)
{
    ensureFrame();
    if (!m_textFrame)
        return;
    if (!m_shadowColor.isValid() || m_shadowColor.alpha() == 0) {
        drawContent(painter);
        return;
    }
    // The shadow is the drawing's own shape in the shadow colour, laid under it.
    const qreal scale = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    QImage layer((QSizeF(size()) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(scale);
    layer.fill(Qt::transparent);
    {
        QPainter p(&layer);
        p.setRenderHints(painter->renderHints());
        drawContent(&p);
    }
    QImage shadow = layer;
    {
        QPainter p(&shadow);
        // SourceIn keeps the layer's alpha and replaces its colour, which gives a flat silhouette.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(QRectF(QPointF(0, 0), QSizeF(size())), m_shadowColor);
    }
    // The shadow goes down first at its offset, and the content is drawn over it.
    painter->drawImage(m_shadowOffset, shadow);
    painter->drawImage(QPointF(0, 0), layer);
}

void EmoteTextLabel::setShadowColor(const QColor &c)
{
    m_shadowColor = c;
    update();
}

void EmoteTextLabel::setShadowOffset(const QPointF &offset)
{
    m_shadowOffset = offset;
    update();
}

void EmoteTextLabel::setHighlighted(bool on)
{
    m_highlighted = on;
    update();
}

void EmoteTextLabel::setHighlightedTextColor(const QColor &c)
{
    m_highlightedTextColor = c;
    m_highlightedFrame.reset();
    update();
}

void EmoteTextLabel::paintEvent(QPaintEvent *event)
{
    // An empty attributed text is left to the base label's own painting.
    if (m_attributedText.isEmpty()) {
        Label::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    drawInto(&painter);
}

void EmoteTextLabel::resizeEvent(QResizeEvent *event)
{
    Label::resizeEvent(event);
    setNeedsDisplay();
}

void EmoteTextLabel::hideEvent(QHideEvent *event)
{
    m_activeLink.reset();
    FirstResponder::resign(this);
    Label::hideEvent(event);
}

void EmoteTextLabel::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        Label::mousePressEvent(event);
        return;
    }
    const std::optional<EmoteTextLink> link = linkAtPoint(event->position());
    // An ignored press goes on to the parent widget.
    if (m_onlyCatchTouchesOnLinks && !link) {
        event->ignore();
        return;
    }
    FirstResponder::resign(this);
    // The link may be empty here, in which case the press is still accepted but highlights
    // nothing.
    m_activeLink = link;
    m_touchStartPoint = event->position();
    update();
    event->accept();
}

void EmoteTextLabel::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
}

void EmoteTextLabel::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        Label::mouseReleaseEvent(event);
        return;
    }
    if (m_activeLink) {
        const QPointF end = event->position();
        const std::optional<EmoteTextLink> endLink = linkAtPoint(end);
        const bool sameLink = endLink && endLink->sameRange(*m_activeLink);
        // A press at (5,5) released at (14,5) follows even off the link, while one released at
        // (15,5) follows only if it is still on the same link.
        const bool still = std::abs(end.x() - m_touchStartPoint.x()) < 10 && std::abs(end.y() - m_touchStartPoint.y()) < 10;
        const EmoteTextLink link = *m_activeLink;
        // Reset before following, so the highlight is already gone when the link opens.
        m_activeLink.reset();
        if (sameLink || still)
            followLink(link);
    }
    m_activeLink.reset();
    update();
    event->accept();
}

bool EmoteTextLabel::event(QEvent *event)
{
    // A lost grab or a cancelled touch drops the highlight without following.
    if (event->type() == QEvent::UngrabMouse || event->type() == QEvent::TouchCancel) {
        m_activeLink.reset();
        update();
    }
    return Label::event(event);
}

void EmoteTextLabel::followLink(const EmoteTextLink &link)
{
    if (m_delegate) {
        // An empty answer leaves the choice to the label; only an explicit false stops the link.
        const std::optional<bool> follow = m_delegate->attributedLabel(this, link);
        if (follow && !*follow)
            return;
    }
    // Only web and phone addresses leave the app; any other scheme stays a coloured text.
    if (openableScheme(link.url))
        UrlOpener::openURL(link.url);
}

void EmoteTextLabel::longPressAction(const QPoint &globalPosition)
{
    // The menu opens only if this label can become the first responder.
    if (!FirstResponder::become(this))
        return;
    EditMenu &menu = EditMenu::shared();
    menu.setMenuItems({{QStringLiteral("转发"), kForward}, {QStringLiteral("拷贝"), kCopy}, {QStringLiteral("删除"), kDelete}});
    // The menu points at a rectangle one point wide at the press.
    menu.setTargetRect(QRect(mapFromGlobal(globalPosition), QSize(1, 1)), this);
    menu.setMenuVisible(true);
}

bool EmoteTextLabel::canPerformAction(const QString &action) const
{
    return action == kForward || action == kCopy || action == kDelete;
}

void EmoteTextLabel::performAction(const QString &action)
{
    if (action == kForward)
        forWard();
    else if (action == kCopy)
        copy();
    else if (action == kDelete)
        deleteMessage();
}

void EmoteTextLabel::forWard()
{
    EditMenu::shared().setMenuVisible(false);
}

void EmoteTextLabel::copy()
{
    EditMenu::shared().setMenuVisible(false);
    // Copies messageText, so a set message text is copied in place of the shown text.
    Pasteboard::general().setString(messageText());
}

void EmoteTextLabel::deleteMessage()
{
    EditMenu::shared().setMenuVisible(false);
}
