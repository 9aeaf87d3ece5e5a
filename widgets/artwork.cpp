/*
 * Draws every picture the program shows at run time with QPainter, so no image files are needed.
 * The sidebar icons are vector drawings on a 32-unit square canvas in drawIcon, which SideBarIcon
 * scales to any pixel size. The splash screen reuses icon 7 as its logo. The probe-point picture
 * uses the same green, orange and yellow scheme as the automatic-calibration icon. The wiring
 * diagram is laid out in fixed pixel coordinates, and its boxes and wires are drawn by two local
 * lambdas. The shared colour constants keep the pictures consistent with one another.
 */
#include "artwork.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>

namespace artwork {
namespace {

const QColor kInk(30, 45, 65);
const QColor kBlue(5, 97, 165);
const QColor kGreen(60, 160, 90);
const QColor kOrange(230, 140, 30);
const QColor kRed(200, 50, 50);

// Samples the curve at 61 evenly spaced points (i = 0..60) and joins them with straight segments.
// The amplitude is half the rect's height, and a positive sine rises because screen y grows
// downward. With r = (6, 10, 20, 12) and periods 1.5, the centre line is y = 16 and the peaks
// reach y = 10 and y = 22. At i = 10 the phase is 1.5·2π·10/60 = π/2, so that point sits at the
// top, y = 10.
void drawSine(QPainter& p, const QRectF& r, double periods) {
    QPainterPath path;
    for (int i = 0; i <= 60; ++i) {
        const double x = r.left() + r.width() * i / 60.0;
        const double y = r.center().y() - r.height() / 2 * std::sin(periods * 2 * M_PI * i / 60.0);
        if (i == 0)
            path.moveTo(x, y);
        else
            path.lineTo(x, y);
    }
    p.drawPath(path);
}

// Leaves its pen, brush, font and antialiasing hint set on the painter and restores nothing, so a
// caller that draws afterwards must save and restore the painter itself. The icon is chosen by its
// index. Any index without a case draws nothing, which leaves the caller's transparent pixmap
// empty.
void drawIcon(QPainter& p, int index) {
    // Drawn on a 32 x 32 canvas.
    p.setRenderHint(QPainter::Antialiasing);
    // This ink pen outlines every shape below unless a case replaces it.
    QPen pen(kInk, 1.6);
    p.setPen(pen);
    switch (index) {
        case 0: {  // wiring diagram: three boxes joined by lines
            p.setBrush(QColor(200, 220, 240));
            p.drawRect(QRectF(2, 4, 10, 8));
            p.drawRect(QRectF(20, 4, 10, 8));
            p.drawRect(QRectF(11, 21, 10, 8));
            p.drawLine(QPointF(12, 8), QPointF(20, 8));
            p.drawLine(QPointF(7, 12), QPointF(7, 25));
            p.drawLine(QPointF(7, 25), QPointF(11, 25));
            p.drawLine(QPointF(25, 12), QPointF(25, 25));
            p.drawLine(QPointF(25, 25), QPointF(21, 25));
            break;
        }
        case 1: {  // field probe: sphere on a rod
            QRadialGradient g(QPointF(13, 10), 10);
            g.setColorAt(0, Qt::white);
            g.setColorAt(1, QColor(120, 160, 210));
            p.setBrush(g);
            p.drawEllipse(QPointF(16, 11), 8, 8);
            p.setBrush(kInk);
            p.drawRect(QRectF(15, 19, 2, 10));
            p.drawLine(QPointF(9, 30), QPointF(23, 30));
            break;
        }
        case 2: {  // generator: box with a sine
            p.setBrush(QColor(235, 235, 220));
            p.drawRoundedRect(QRectF(2, 6, 28, 20), 3, 3);
            p.setPen(QPen(kBlue, 1.8));
            drawSine(p, QRectF(6, 10, 20, 12), 1.5);
            break;
        }
        case 3: {  // amplifier: triangle
            QPolygonF tri;
            tri << QPointF(6, 4) << QPointF(28, 16) << QPointF(6, 28);
            p.setBrush(QColor(250, 210, 150));
            p.drawPolygon(tri);
            p.drawLine(QPointF(1, 16), QPointF(6, 16));
            p.drawLine(QPointF(28, 16), QPointF(31, 16));
            break;
        }
        case 4: {  // automatic calibration: four probe positions and a clock hand
            p.setBrush(QColor(245, 245, 245));
            p.drawRect(QRectF(3, 3, 26, 26));
            // Uses the same colours as the frame states in PointPicture: green for positions
            // already measured, orange for the one being measured, yellow for the next.
            const QPointF pts[] = {{9, 9}, {23, 9}, {9, 23}, {23, 23}};
            const QColor cols[] = {kGreen, kGreen, kOrange, QColor(240, 220, 60)};
            for (int i = 0; i < 4; ++i) {
                p.setBrush(cols[i]);
                p.drawEllipse(pts[i], 4, 4);
            }
            p.setPen(QPen(kRed, 2));
            // The two strokes from the centre (16, 16) form clock hands pointing up and to the
            // right.
            p.drawLine(QPointF(16, 16), QPointF(16, 11));
            p.drawLine(QPointF(16, 16), QPointF(20, 16));
            break;
        }
        case 5: {  // manual calibration: table with a pencil
            p.setBrush(Qt::white);
            p.drawRect(QRectF(2, 4, 22, 24));
            // Draws row lines at y = 10, 16 and 22, splitting the 24-unit-high table into four
            // rows.
            for (int y = 10; y < 28; y += 6) p.drawLine(QPointF(2, y), QPointF(24, y));
            p.drawLine(QPointF(11, 4), QPointF(11, 28));
            p.setPen(QPen(kOrange, 4, Qt::SolidLine, Qt::RoundCap));
            // The thick round-capped orange stroke is the pencil body. The short ink stroke that
            // follows is its tip, continuing the same direction.
            p.drawLine(QPointF(29, 7), QPointF(17, 22));
            p.setPen(QPen(kInk, 1.5));
            p.drawLine(QPointF(17, 22), QPointF(15, 26));
            break;
        }
        case 6: {  // saturation: a curve that flattens
            p.drawLine(QPointF(4, 28), QPointF(30, 28));
            p.drawLine(QPointF(4, 28), QPointF(4, 3));
            p.setPen(QPen(kRed, 2));
            QPainterPath path(QPointF(5, 27));
            path.cubicTo(QPointF(14, 16), QPointF(18, 8), QPointF(30, 7));
            p.drawPath(path);
            p.setPen(QPen(kInk, 1, Qt::DashLine));
            // Draws a dashed straight line from the same start point as a linear reference, so the
            // red curve visibly falls below it as it flattens.
            p.drawLine(QPointF(5, 27), QPointF(26, 3));
            break;
        }
        case 7: {  // immunity test: antenna with waves
            p.setBrush(kInk);
            QPolygonF mast;
            mast << QPointF(8, 29) << QPointF(12, 12) << QPointF(16, 29);
            p.drawPolygon(mast);
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(kBlue, 1.8));
            // Arcs are centred on the mast tip (12, 12) with radii 6, 12 and 18. Qt angles are in
            // 1/16 degree, so each arc runs from −40° to +40° and opens to the right.
            for (int r = 6; r <= 18; r += 6)
                p.drawArc(QRectF(12 - r, 12 - r, 2 * r, 2 * r), -40 * 16, 80 * 16);
            break;
        }
        case 8: {  // report: a page with lines
            p.setBrush(Qt::white);
            QPolygonF page;
            page << QPointF(6, 2) << QPointF(21, 2) << QPointF(27, 8) << QPointF(27, 30)
                 << QPointF(6, 30);
            p.drawPolygon(page);
            // Draws four text lines at y = 12, 16, 20 and 24 inside the page outline. The page's
            // top-right corner is cut off as a folded corner.
            for (int y = 12; y <= 26; y += 4) p.drawLine(QPointF(10, y), QPointF(23, y));
            break;
        }
        case 10: {  // equipment register: a clipboard with a list and ticks
            p.setBrush(QColor(230, 210, 170));
            p.drawRoundedRect(QRectF(5, 3, 22, 27), 2, 2);
            p.setBrush(Qt::white);
            p.drawRect(QRectF(8, 7, 16, 20));
            p.setBrush(QColor(120, 120, 120));
            p.drawRect(QRectF(12, 1, 8, 5));
            // Draws three rows at y = 11, 17 and 23, each a two-stroke tick followed by a list
            // line.
            for (int y = 11; y <= 23; y += 6) {
                p.drawLine(QPointF(10, y), QPointF(12, y + 2));
                p.drawLine(QPointF(12, y + 2), QPointF(15, y - 2));
                p.drawLine(QPointF(16, y), QPointF(22, y));
            }
            break;
        }
        case 11: {  // power meter: a box with a dial and a sensor on its cable
            p.setBrush(QColor(210, 215, 225));
            p.drawRoundedRect(QRectF(2, 5, 21, 18), 2, 2);
            p.setBrush(Qt::white);
            // The pie spans 30° to 150°, the upper part of the circle centred at (12.5, 15.5). The
            // needle below starts from that centre.
            p.drawPie(QRectF(5, 8, 15, 15), 30 * 16, 120 * 16);
            p.drawLine(QPointF(12.5, 15.5), QPointF(16, 10));
            p.setBrush(QColor(120, 160, 210));
            p.drawRect(QRectF(25, 20, 5, 10));
            p.setBrush(Qt::NoBrush);
            QPainterPath cable;
            cable.moveTo(23, 14);
            // The cable curves from the meter's right side (23, 14) down to the top of the sensor
            // rectangle at (27.5, 20).
            cable.cubicTo(28, 14, 27, 17, 27.5, 20);
            p.drawPath(cable);
            break;
        }
        case 9: {  // help: question mark in a circle
            p.setBrush(kBlue);
            p.setPen(Qt::NoPen);
            // Drops the pen so the filled circle has no outline. The text pen is set afterwards to
            // draw the white question mark.
            p.drawEllipse(QPointF(16, 16), 14, 14);
            p.setPen(Qt::white);
            QFont f;
            f.setPixelSize(20);
            f.setBold(true);
            p.setFont(f);
            p.drawText(QRectF(2, 2, 28, 28), Qt::AlignCenter, QStringLiteral("?"));
            break;
        }
        default:
            break;
    }
}

}  // namespace

// Fills the pixmap with transparency first, because a new QPixmap's contents are undefined. It
// then scales the painter so the 32-unit drawing fills the pixmap: size 64 gives a factor of 2.
QPixmap SideBarIcon(int index, int size) {
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.scale(size / 32.0, size / 32.0);
    drawIcon(p, index);
    return pm;
}

// Builds icons for indices 0 to 11, so the list position equals the drawIcon index. Each icon
// holds a 32-pixel and a 64-pixel rendering, so QIcon can pick the closer size when asked for a
// larger one.
QList<QIcon> SideBarIcons() {
    QList<QIcon> icons;
    for (int i = 0; i < 12; ++i) {
        QIcon icon;
        icon.addPixmap(SideBarIcon(i, 32));
        icon.addPixmap(SideBarIcon(i, 64));
        icons.append(icon);
    }
    return icons;
}

QPixmap PointPicture(int points, int frame, double scale) {
    // The base picture is 171 × 162 units, scaled and rounded: scale 1.5 gives 257 × 243, since
    // 256.5 rounds up. The painter is scaled by the same factor, so all coordinates below stay in
    // base units.
    const QSize size(qRound(171 * scale), qRound(162 * scale));
    QPixmap pm(size);
    pm.fill(Qt::white);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);
    const QRectF area(18, 14, 135, 135);
    p.setPen(QPen(QColor(120, 120, 120), 1.5, Qt::DashLine));
    p.setBrush(QColor(240, 246, 252));
    p.drawRect(area);

    QList<QPointF> pos;
    // 16 points use a 4 × 4 grid and 9 points a 3 × 3 grid. Any other count, including 4 and 5,
    // uses the 2 × 2 corners, so side − 1 is never zero. Points are numbered row by row from the
    // top left. For 9 points the spacing is 135 / 2 = 67.5, giving coordinates 18, 85.5 and 153.
    const int side = points == 16 ? 4 : points == 9 ? 3 : 2;
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c)
            pos.append(QPointF(area.left() + area.width() * c / (side - 1),
                               area.top() + area.height() * r / (side - 1)));
    // The fifth point is the area's centre, added last so it is numbered 5.
    if (points == 5) pos.append(area.center());

    QFont f;
    f.setPixelSize(points == 16 ? 10 : 13);
    f.setBold(true);
    p.setFont(f);
    // Uses smaller circles for 16 points: with a spacing of 135 / 3 = 45, circles of radius 10
    // leave clear space between neighbours.
    const double radius = points == 16 ? 10 : 13;
    for (int i = 0; i < pos.size(); ++i) {
        const int n = i + 1;
        QColor fill(210, 210, 210);
        // With frame 3, points 1 and 2 are green, 3 is orange, 4 is yellow and the rest stay grey.
        // Frame 0 or below leaves every point grey. A frame past the last point turns them all
        // green.
        if (frame > 0) {
            if (n < frame)
                fill = kGreen;
            else if (n == frame)
                fill = kOrange;
            else if (n == frame + 1)
                fill = QColor(240, 220, 60);
        }
        p.setPen(QPen(kInk, 1.2));
        p.setBrush(fill);
        p.drawEllipse(pos[i], radius, radius);
        p.setPen(kInk);
        // The text box is the circle's bounding square, so the centred number sits in the middle
        // of its circle.
        p.drawText(QRectF(pos[i].x() - radius, pos[i].y() - radius, 2 * radius, 2 * radius),
                   Qt::AlignCenter, QString::number(n));
    }
    return pm;
}

QIcon AppIcon() {
    QIcon icon;
    // Reuses sidebar icon 7 at 16, 32 and 64 pixels.
    for (int s : {16, 32, 64}) icon.addPixmap(SideBarIcon(7, s));
    return icon;
}

QPixmap SplashPicture(const QString& version) {
    QPixmap pm(515, 254);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient bg(0, 0, 0, 254);
    bg.setColorAt(0, QColor(236, 242, 250));
    bg.setColorAt(1, QColor(186, 204, 228));
    // The gradient covers the whole pixmap, so the pixmap needs no separate fill.
    p.fillRect(pm.rect(), bg);
    p.setPen(QPen(kBlue, 2));
    p.setBrush(Qt::NoBrush);
    // The border is inset by one pixel on the top and left and two on the right and bottom, so the
    // 2-pixel pen stays inside the pixmap.
    p.drawRect(pm.rect().adjusted(1, 1, -2, -2));

    // Logo: an antenna radiating towards a field probe.
    p.save();
    // The save and restore keep drawIcon's transform, pen and brush from affecting the text below.
    // At scale 3.2 the icon's mast tip (12, 12) lands at about (78.4, 78.4). That is why the
    // larger arcs after the restore are centred at (79, 78): they continue the icon's own waves
    // outward.
    p.translate(40, 40);
    p.scale(3.2, 3.2);
    drawIcon(p, 7);
    p.restore();
    p.setPen(QPen(kBlue, 2.5));
    // Draws four more arcs with radii 40, 60, 80 and 100, each spanning −35° to +35°.
    for (int r = 40; r <= 100; r += 20)
        p.drawArc(QRectF(79 - r, 78 - r, 2 * r, 2 * r), -35 * 16, 70 * 16);

    QFont title;
    title.setPixelSize(64);
    title.setBold(true);
    p.setFont(title);
    p.setPen(QColor(20, 40, 80));
    p.drawText(QRect(200, 30, 300, 80), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("ZUVA"));

    QFont sub;
    sub.setPixelSize(14);
    p.setFont(sub);
    p.setPen(kInk);
    p.drawText(QRect(200, 105, 305, 76), Qt::AlignLeft | Qt::TextWordWrap,
               QStringLiteral("Испытание на устойчивость к радиочастотному "
                              "электромагнитному полю\nГОСТ Р 51317.4.3 / IEC 61000-4-3"));
    QFont ver;
    ver.setPixelSize(14);
    ver.setBold(true);
    p.setFont(ver);
    p.setPen(kBlue);
    // Major and minor number only, as on the box.
    p.drawText(QRect(200, 186, 300, 22), Qt::AlignLeft,
               QStringLiteral("Версия %1").arg(version.section(QLatin1Char('.'), 0, 1)));
    return pm;
}

QPixmap WiringDiagram() {
    QPixmap pm(700, 430);
    pm.fill(Qt::white);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QFont f;
    f.setPixelSize(14);
    p.setFont(f);

    // Draws a rounded box with a 2-pixel ink outline. Its caption is wrapped and centred, inset 4
    // pixels from the edges.
    auto box = [&](const QRectF& r, const QString& text, const QColor& fill) {
        p.setPen(QPen(kInk, 2));
        p.setBrush(fill);
        p.drawRoundedRect(r, 6, 6);
        p.setPen(kInk);
        p.drawText(r.adjusted(4, 4, -4, -4), Qt::AlignCenter | Qt::TextWordWrap, text);
    };
    // Draws an open polyline and its label in the same colour. QPainter places the label with its
    // baseline at `at`.
    auto wire = [&](const QPolygonF& pts, const QColor& c, const QString& label, QPointF at) {
        p.setPen(QPen(c, 2.5));
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(pts);
        p.setPen(c);
        p.drawText(at, label);
    };

    // Test area: shielded room with absorbers, antenna and probe.
    const QRectF room(360, 40, 320, 360);
    p.setPen(QPen(QColor(90, 90, 90), 3));
    p.setBrush(QColor(238, 243, 248));
    p.drawRect(room);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(60, 60, 70));
    // Draws 15 downward triangles, 20 pixels wide, from x = 370 to 650 along the room's top wall.
    for (int x = 370; x < 670; x += 20) {
        QPolygonF cone;
        cone << QPointF(x, 42) << QPointF(x + 10, 62) << QPointF(x + 20, 42);
        p.drawPolygon(cone);
    }
    p.setPen(kInk);
    p.drawText(QRectF(370, 66, 300, 20), Qt::AlignCenter,
               QStringLiteral("Безэховая камера (испытательная зона)"));

    // Antenna
    p.setPen(QPen(kInk, 2));
    p.setBrush(QColor(250, 210, 150));
    QPolygonF horn;
    // The horn's mouth is the edge at x = 440 from y = 200 to 280, so the waves below are centred
    // on its middle, (440, 240).
    horn << QPointF(390, 230) << QPointF(440, 200) << QPointF(440, 280) << QPointF(390, 250);
    p.drawPolygon(horn);
    p.drawText(QRectF(372, 285, 100, 20), Qt::AlignCenter, QStringLiteral("Антенна"));
    p.setPen(QPen(kBlue, 2));
    for (int r = 30; r <= 90; r += 30)
        p.drawArc(QRectF(440 - r, 240 - r, 2 * r, 2 * r), -30 * 16, 60 * 16);

    // Uniform field area with probe positions
    p.setPen(QPen(kGreen, 2, Qt::DashLine));
    p.setBrush(Qt::NoBrush);
    // The uniform field area is a 110-pixel square. The corner probe positions sit 15 pixels
    // inside its corners. The orange dot is its centre (595, 225).
    const QRectF ufa(540, 170, 110, 110);
    p.drawRect(ufa);
    p.setPen(Qt::NoPen);
    const QPointF probePts[] = {{555, 185}, {635, 185}, {555, 265}, {635, 265}};
    for (const QPointF& pt : probePts) {
        p.setBrush(kGreen);
        p.drawEllipse(pt, 6, 6);
    }
    p.setBrush(kOrange);
    p.drawEllipse(QPointF(595, 225), 9, 9);
    p.setPen(kInk);
    p.drawText(QRectF(500, 286, 170, 60), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
               QStringLiteral("Датчик поля EP-600\nв зоне однородного поля"));

    // Instruments outside the room
    box(QRectF(30, 40, 200, 70), QStringLiteral("Компьютер\nпрограмма ZUVA"),
        QColor(220, 232, 246));
    // All three boxes are 200 × 70 at x = 30, so their vertical centre line is x = 130, where the
    // USB and RF wires run.
    box(QRectF(30, 190, 200, 70), QStringLiteral("Генератор сигналов VKG\n(USB, VISA)"),
        QColor(235, 235, 220));
    box(QRectF(30, 320, 200, 70), QStringLiteral("Усилитель мощности"), QColor(250, 225, 190));

    // Computer - generator (USB)
    wire({QPointF(130, 110), QPointF(130, 190)}, kBlue, QStringLiteral("USB"), QPointF(138, 155));
    // Generator - amplifier (RF)
    wire({QPointF(130, 260), QPointF(130, 320)}, kRed, QStringLiteral("ВЧ"), QPointF(138, 295));
    // Amplifier - antenna (RF)
    wire({QPointF(230, 355), QPointF(300, 355), QPointF(300, 240), QPointF(390, 240)}, kRed,
         QStringLiteral("ВЧ"), QPointF(306, 300));
    // Computer - probe (serial link over fibre)
    wire({QPointF(230, 75), QPointF(595, 75 + 40), QPointF(595, 216)}, QColor(120, 60, 160),
         QString(), QPointF());
    // The probe wire was drawn with an empty label, so its caption is drawn separately here in a
    // wrapping rectangle.
    p.setPen(QColor(120, 60, 160));
    p.drawText(QRectF(240, 92, 200, 36), Qt::AlignLeft | Qt::TextWordWrap,
               QStringLiteral("COM-порт / оптоволокно"));
    return pm;
}

}  // namespace artwork
