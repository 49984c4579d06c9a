/*
 * Paints the toolbar pictures in code: ToolbarIcon gives every glyph a new transparent 32 x 32
 * pixmap and a painter with antialiasing and a 1-pixel ink pen, then hands it to one helper. The
 * helpers draw in that square's pixel coordinates from one shared palette, and later shapes cover
 * earlier ones, so the order of calls inside a helper sets the layering. A pen a helper changes
 * lasts only for the rest of that icon, since each icon has its own painter.
 */
#include "gui/ToolbarIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

const QColor Ink(40, 48, 64);
const QColor Blue(52, 101, 164);
const QColor Green(78, 154, 6);
const QColor Paper(250, 250, 245);
const QColor Folder(237, 212, 0);
const QColor Metal(136, 138, 133);

// Seven points and a close: a shaft between y 12 and 20 and a head from y 5 to 27; pointing right
// the tip is at (28, 16), pointing left it is mirrored about x 16 with the tip at (4, 16).
void Arrow(QPainter& p, bool right)
{
    QPainterPath path;
    if (right) {
        path.moveTo(6, 12);
        path.lineTo(16, 12);
        path.lineTo(16, 5);
        path.lineTo(28, 16);
        path.lineTo(16, 27);
        path.lineTo(16, 20);
        path.lineTo(6, 20);
    } else {
        path.moveTo(26, 12);
        path.lineTo(16, 12);
        path.lineTo(16, 5);
        path.lineTo(4, 16);
        path.lineTo(16, 27);
        path.lineTo(16, 20);
        path.lineTo(26, 20);
    }
    path.closeSubpath();
    p.setBrush(Blue);
    p.drawPath(path);
}

void OpenFolder(QPainter& p)
{
    // The back and its tab come first in a darker shade, then the lighter front, slanted out to x
    // 29, covers their lower part so the folder looks open.
    p.setBrush(Folder.darker(115));
    p.drawRect(3, 8, 22, 18);
    p.drawRect(3, 5, 9, 4);
    QPainterPath front;
    front.moveTo(3, 26);
    front.lineTo(8, 13);
    front.lineTo(29, 13);
    front.lineTo(25, 26);
    front.closeSubpath();
    p.setBrush(Folder);
    p.drawPath(front);
}

void Floppy(QPainter& p)
{
    p.setBrush(Blue);
    p.drawRoundedRect(4, 4, 24, 24, 2, 2);
    p.setBrush(Paper);
    // The paper label at the top edge, with the ink slot drawn inside it afterwards.
    p.drawRect(8, 4, 16, 10);
    p.setBrush(Metal);
    p.drawRect(10, 19, 12, 9);
    p.setBrush(Ink);
    p.drawRect(18, 6, 3, 6);
}

void Plug(QPainter& p)
{
    p.setBrush(Metal);
    // The prongs reach y 11 and the body starts at y 10, so the body drawn next hides their lower
    // ends.
    p.drawRect(9, 3, 3, 8);
    p.drawRect(20, 3, 3, 8);
    p.setBrush(Ink);
    p.drawRoundedRect(6, 10, 20, 10, 3, 3);
    p.setBrush(Ink.lighter(150));
    p.drawRect(13, 20, 6, 5);
    // The cord is drawn with a 2-pixel pen from the bottom of the neck.
    p.setPen(QPen(Ink, 2));
    p.drawLine(16, 25, 16, 30);
}

void Printer(QPainter& p)
{
    // The sheet going in is drawn before the body so the body hides its lower part; the sheet
    // coming out is drawn after, over the body.
    p.setBrush(Paper);
    p.drawRect(9, 3, 14, 10);
    p.setBrush(Metal);
    p.drawRoundedRect(3, 11, 26, 12, 2, 2);
    p.setBrush(Paper);
    p.drawRect(9, 19, 14, 10);
    p.setPen(QPen(Ink, 1));
    p.drawLine(11, 23, 21, 23);
    p.drawLine(11, 26, 19, 26);
    p.setBrush(Green);
    p.drawEllipse(24, 14, 3, 3);
}

void Chip(QPainter& p)
{
    p.setPen(QPen(Metal, 2));
    // x takes 9, 16 and 23: three pins on the top edge and three on the bottom, drawn before the
    // body covers their inner ends.
    for (int x = 9; x <= 23; x += 7) {
        p.drawLine(x, 3, x, 8);
        p.drawLine(x, 24, x, 29);
    }
    p.setPen(QPen(Ink, 1));
    p.setBrush(Ink);
    p.drawRect(5, 8, 22, 16);
    p.setPen(QPen(Paper, 1));
    p.setFont(QFont("Arial", 7, QFont::Bold));
    p.drawText(QRect(5, 8, 22, 16), Qt::AlignCenter, "EE");
}

// The tray first, then the arrow, whose tip at y 22 meets the tray's top edge.
void DownArrowIntoTray(QPainter& p)
{
    p.setBrush(Metal);
    p.drawRect(4, 22, 24, 6);
    QPainterPath arrow;
    arrow.moveTo(12, 3);
    arrow.lineTo(20, 3);
    arrow.lineTo(20, 12);
    arrow.lineTo(26, 12);
    arrow.lineTo(16, 22);
    arrow.lineTo(6, 12);
    arrow.lineTo(12, 12);
    arrow.closeSubpath();
    p.setBrush(Green);
    p.drawPath(arrow);
}

// A window with a send pane, and a receive pane below it when `withReceive`.
void Panes(QPainter& p, bool withReceive)
{
    p.setBrush(Paper);
    p.drawRect(3, 4, 26, 24);
    p.setBrush(Blue);
    p.drawRect(3, 4, 26, 4);
    p.setPen(QPen(Ink, 1));
    // Three text lines at y 11, 13 and 15 in the send pane.
    for (int y = 11; y <= 15; y += 2)
        p.drawLine(6, y, 25, y);
    if (withReceive) {
        // The receive pane covers the window's lower part from y 18, and its lines use the ink pen
        // set above.
        p.setBrush(Green.lighter(160));
        p.drawRect(3, 18, 26, 10);
        p.drawLine(6, 21, 25, 21);
        p.drawLine(6, 24, 20, 24);
    }
}

} // namespace

QIcon ToolbarIcon(ToolbarGlyph glyph)
{
    QPixmap picture(32, 32);
    // A new QPixmap's contents are undefined, so it is cleared to transparent before drawing.
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Ink, 1));
    switch (glyph) {
    case ToolbarGlyph::Previous: Arrow(p, false); break;
    case ToolbarGlyph::Next: Arrow(p, true); break;
    case ToolbarGlyph::Open: OpenFolder(p); break;
    case ToolbarGlyph::Save: Floppy(p); break;
    case ToolbarGlyph::PortSet: Plug(p); break;
    case ToolbarGlyph::Print: Printer(p); break;
    case ToolbarGlyph::ConfigEeprom: Chip(p); break;
    case ToolbarGlyph::DownLoad: DownArrowIntoTray(p); break;
    case ToolbarGlyph::HideReceiveArea: Panes(p, false); break;
    case ToolbarGlyph::ShowReceiveArea: Panes(p, true); break;
    }
    // Painting is ended before the pixmap is turned into an icon.
    p.end();
    return QIcon(picture);
}
