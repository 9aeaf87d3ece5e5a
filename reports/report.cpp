/*
 * Builds printable reports from run journals and calibration files, then lays them out as PDF
 * pages, as a first-page preview, or as a standalone HTML file. Each report function fills a
 * Report: a title, a number, an HTML body and a set of chart images keyed by the names that the
 * body's img tags use. The HTML is assembled from Facts tables, Head/Row grids and Chart images,
 * then wrapped by Document with the title block, uncertainty and signatures. For paged output,
 * Load puts the HTML into a QTextDocument sized to the A4 text area. KeepRowsWhole then edits the
 * HTML until no table row straddles a page, and PaintPage draws each page with its footer.
 */
#include "report.h"

#include "immunity/immunityrun.h"

#include "calibration/autotable.h"
#include "calibration/caljournal.h"
#include "calibration/cfindbestvalue.h"
#include "instruments/modulation.h"
#include "tables/cfiledata.h"
#include "platform/equipment.h"
#include "platform/errortext.h"
#include "immunity/runjournals.h"
#include "immunity/saturation.h"
#include "instruments/generatorvkg.h"

#include "platform/cp1251.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QSet>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QAbstractTextDocumentLayout>
#include <QTextDocument>
#include <QTextTable>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <limits>
#include <functional>
#include <optional>

namespace zuva {

namespace {

QString Esc(const QString& s) {
    return s.toHtmlEscaped();
}

QString Num(double v, int decimals) {
    return QString::number(v, 'f', decimals);
}

// A missing time prints as a dash rather than as empty text, so the Facts row that shows it is
// kept.
QString When(const QDateTime& t) {
    return t.isValid() ? t.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")) : QStringLiteral("—");
}

QString Day(const QDate& d) {
    return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : QStringLiteral("—");
}

// Whole seconds only, with hours not wrapped at a day. For example, 3725000 ms gives "01:02:05"
// and 90000000 ms gives "25:00:00".
QString Duration(qint64 ms) {
    const qint64 s = ms / 1000;
    return QStringLiteral("%1:%2:%3")
        .arg(s / 3600, 2, 10, QLatin1Char('0'))
        .arg((s / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}

// "на 1 частоте", "на 5 частотах".
QString AtFrequencies(int n) {
    // The singular form is chosen when the count ends in 1 but not in 11. So 1, 21 and 101 take
    // "частоте", while 11, 5 and 0 take "частотах".
    return QStringLiteral("на %1 %2")
        .arg(n)
        .arg(n % 10 == 1 && n % 100 != 11 ? QStringLiteral("частоте") : QStringLiteral("частотах"));
}

// "complete" -> the words a report states.
QString StateWords(const Journal& j) {
    // The checks run in order: a journal still in use, then an interrupted one, then the recorded
    // end result. Any other end result, including an empty one, is reported as a failure.
    if (j.inUse) return QStringLiteral("идёт (отчёт по записанному на сейчас)");
    if (j.Interrupted()) return QStringLiteral("прервано (сбой или закрытие программы)");
    if (j.endResult == QLatin1String("complete")) return QStringLiteral("завершено полностью");
    if (j.endResult == QLatin1String("stopped")) return QStringLiteral("остановлено оператором");
    return QStringLiteral("завершено со сбоем");
}

// The latest "ms" offset over all records. Records without it count as 0, and an empty journal
// gives 0, so its end time equals its start.
qint64 LastMs(const Journal& j) {
    qint64 ms = 0;
    for (const QJsonObject& r : j.records)
        ms = qMax(ms, qint64(r.value(QStringLiteral("ms")).toDouble()));
    return ms;
}

// A table of label/value rows; a value given as HTML starts with '<'.
QString Facts(const QList<QPair<QString, QString>>& rows) {
    // A row whose value is empty is left out entirely. Callers rely on this to drop optional facts
    // by passing an empty string. A value starting with '<' is inserted as HTML unescaped; all
    // other values and every label are escaped.
    QString h = QStringLiteral("<table class=\"facts\" cellspacing=\"0\" cellpadding=\"2\">");
    for (const auto& r : rows)
        if (!r.second.isEmpty())
            h += QStringLiteral(
                     "<tr><td style=\"white-space:nowrap\"><b>%1</b></td><td>%2</td></tr>")
                     .arg(Esc(r.first),
                          r.second.startsWith(QLatin1Char('<')) ? r.second : Esc(r.second));
    return h + QStringLiteral("</table>");
}

// A journal's lines that could not be taken as records of a run: said, so
// that nobody takes the report for the whole run without them.
QString SkippedPart(const Journal& j) {
    // Nothing is said when no lines were damaged.
    if (j.damagedLines <= 0) return {};
    return QStringLiteral(
               "<p><b>Записей журнала пропущено как нечитаемые: %1.</b> "
               "Отчёт составлен без них.</p>")
        .arg(j.damagedLines);
}

QString StandardWords(const LabDetails& lab) {
    // A standard key that is not found falls back to the first entry, so the row always has a
    // value.
    return Standards().value(lab.standard, Standards().first());
}

// The report's number, date and who it is for: first on every report.
QString TitlePart(const QString& title, const LabDetails& lab) {
    QString h = QStringLiteral("<h1>%1</h1>").arg(Esc(title));
    // Until the lab gives a number, the report says the number is assigned at issue and shows a
    // dash for the issue date, whatever lab.issued holds.
    return h +
           Facts({{QStringLiteral("Отчёт №"),
                   lab.number.isEmpty() ? QStringLiteral("присваивается при выпуске") : lab.number},
                  {QStringLiteral("Дата выпуска"),
                   lab.number.isEmpty() ? QStringLiteral("—") : Day(lab.issued)},
                  {QStringLiteral("Лаборатория"), lab.lab},
                  {QStringLiteral("Заказчик"),
                   lab.customer.isEmpty() ? QStringLiteral("не указан") : lab.customer},
                  {QStringLiteral("Стенд"), lab.stand},
                  {QStringLiteral("Оператор"), lab.operatorName},
                  {QStringLiteral("Примечания"), lab.notes}});
}

QString UncertaintyWords(const LabDetails& lab) {
    // NaN is how an unstated uncertainty is carried. The coverage factor is printed with three
    // significant digits, e.g. 2 as "2".
    if (std::isnan(lab.uncertaintyDb)) return QStringLiteral("не указана лабораторией");
    return QStringLiteral("±%1 дБ (расширенная, k = %2), оценка лаборатории для стенда")
        .arg(Num(lab.uncertaintyDb, 2), QString::number(lab.coverageK, 'g', 3));
}

// Who made, checked and approved the report, with lines to sign on.
QString SignaturePart(const LabDetails& lab, const QString& madeBy) {
    // An empty name leaves a placeholder under the signature line, so each of the three rows is
    // always printed.
    auto line = [](const QString& role, const QString& name) {
        return QStringLiteral(
                   "<tr><td style=\"white-space:nowrap\">%1</td>"
                   "<td>_______________________</td><td>%2</td></tr>")
            .arg(Esc(role), Esc(name.isEmpty() ? QStringLiteral("(Ф. И. О.)") : name));
    };
    return QStringLiteral("<h2>Подписи</h2><table cellspacing=\"0\" cellpadding=\"8\">") +
           line(madeBy, lab.operatorName) + line(QStringLiteral("Отчёт проверил"), lab.checkedBy) +
           line(QStringLiteral("Отчёт утвердил"), lab.approvedBy) + QStringLiteral("</table>");
}

QString Head(const QStringList& columns) {
    QString h = QStringLiteral(
        "<table class=\"grid\" border=\"1\" cellspacing=\"0\" cellpadding=\"2\" width=\"100%\">"
        "<thead><tr>");
    // The returned HTML leaves the tbody open. Each caller appends its rows and then
    // "</tbody></table>". KeepRowsWhole relies on the thead being there to copy it onto the next
    // page.
    for (const QString& c : columns) h += QStringLiteral("<th>%1</th>").arg(Esc(c));
    return h + QStringLiteral("</tr></thead><tbody>");
}

// A grid row. Numbers and times never wrap; the cells `wrap` names are text
// that may wrap between words.
QString Row(const QStringList& cells, bool red = false, std::initializer_list<int> wrap = {}) {
    QString h = QStringLiteral("<tr>");
    for (int i = 0; i < cells.size(); ++i) {
        // Cells whose index is not in `wrap` are kept on one line. The layout then widens the
        // column rather than breaking a number.
        const QString style = std::find(wrap.begin(), wrap.end(), i) == wrap.end()
                                  ? QStringLiteral(" style=\"white-space:nowrap\"")
                                  : QString();
        // A red row colours every cell's text, not only the cell that caused it.
        h += red ? QStringLiteral("<td%1><font color=\"#c00000\">%2</font></td>")
                       .arg(style, Esc(cells[i]))
                 : QStringLiteral("<td%1>%2</td>").arg(style, Esc(cells[i]));
    }
    return h + QStringLiteral("</tr>");
}

// Frequencies in runs of neighbouring grid rows: "338.600–377.800 МГц (6)".
QString Ranges(const QList<QPair<int, double>>& rows) {
    QStringList parts;
    // `rows` pairs a table row index with its frequency. Runs of consecutive indices become one
    // range. For example, indices 3, 4, 5 and 9 give "f3–f5 МГц (3); f9 МГц", where each f is the
    // frequency of that row.
    for (int i = 0; i < rows.size();) {
        int j = i;
        while (j + 1 < rows.size() && rows[j + 1].first == rows[j].first + 1) ++j;
        parts << (i == j ? QStringLiteral("%1 МГц").arg(Num(rows[i].second, 3))
                         : QStringLiteral("%1–%2 МГц (%3)")
                               .arg(Num(rows[i].second, 3), Num(rows[j].second, 3))
                               .arg(j - i + 1));
        i = j + 1;
    }
    return parts.join(QStringLiteral("; "));
}

// A line chart: each series a colour, optional horizontal band.
struct Series {
    QString name;
    QList<QPointF> points;
    QColor colour;
};

QImage Chart(const QString& yLabel, const QList<Series>& series, double bandLow = NAN,
             double bandHigh = NAN) {
    // The legend stands above the plot, never over the lines.
    const int perRow = 8;
    // Eight legend entries fit on a row, and a single series gets no legend. For example, 10
    // series take 2 legend rows, so the image is 660 px tall and the plot starts 90 px down.
    const int legendRows = series.size() > 1 ? int((series.size() + perRow - 1) / perRow) : 0;
    const int w = 1600, h = 600 + legendRows * 30, left = 110, right = 30,
              top = 30 + legendRows * 30, bottom = 70;
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::white);
    // The bounds start inverted, so the first point sets them.
    double x0 = std::numeric_limits<double>::max(), x1 = -x0, y0 = x0, y1 = -x0;
    for (const Series& s : series)
        for (const QPointF& p : s.points) {
            x0 = qMin(x0, p.x()), x1 = qMax(x1, p.x());
            y0 = qMin(y0, p.y()), y1 = qMax(y1, p.y());
        }
    // The band is drawn inside the plot, so its limits widen the y range even where no point
    // reaches them.
    if (!std::isnan(bandLow)) y0 = qMin(y0, bandLow), y1 = qMax(y1, bandHigh);
    // With no points at all, the bounds are still inverted, and a unit square is used instead.
    if (x0 > x1) x0 = 0, x1 = 1, y0 = 0, y1 = 1;
    // A single frequency or a flat line would divide by zero in `map`. It is widened to 1 MHz, or
    // to ±1 on the y axis.
    if (x1 - x0 < 1e-9) x1 = x0 + 1;
    if (y1 - y0 < 1e-9) y0 -= 1, y1 += 1;
    // 5% of the y span is added above and below so that extreme points do not sit on the frame.
    // For example, a 0..20 span becomes −1..21.
    const double pad = (y1 - y0) * 0.05;
    y0 -= pad, y1 += pad;
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(22);
    p.setFont(f);
    const QRectF plot(left, top, w - left - right, h - top - bottom);
    // Maps data to pixels, with the y axis flipped so that larger values are drawn higher.
    auto map = [&](QPointF v) {
        return QPointF(plot.left() + (v.x() - x0) / (x1 - x0) * plot.width(),
                       plot.bottom() - (v.y() - y0) / (y1 - y0) * plot.height());
    };
    if (!std::isnan(bandLow)) {
        p.fillRect(QRectF(map({x0, bandHigh}), map({x1, bandLow})), QColor(220, 240, 220));
    }
    p.setPen(QPen(QColor(200, 200, 200), 1));
    // Six grid lines on each axis (i = 0..5) split both ranges into fifths. The pen changes back
    // and forth because labels are black and grid lines grey.
    for (int i = 0; i <= 5; ++i) {
        const double y = y0 + (y1 - y0) * i / 5;
        p.drawLine(map({x0, y}), map({x1, y}));
        p.setPen(Qt::black);
        // Y labels keep one decimal when the padded span is under 10, otherwise none. X labels do
        // the same with a threshold of 20 MHz.
        p.drawText(QRectF(0, map({x0, y}).y() - 14, left - 8, 28),
                   Qt::AlignRight | Qt::AlignVCenter,
                   QString::number(y, 'f', (y1 - y0) < 10 ? 1 : 0));
        p.setPen(QPen(QColor(200, 200, 200), 1));
        const double x = x0 + (x1 - x0) * i / 5;
        p.drawLine(map({x, y0}), map({x, y1}));
        p.setPen(Qt::black);
        p.drawText(QRectF(map({x, y0}).x() - 80, plot.bottom() + 6, 160, 28), Qt::AlignCenter,
                   QString::number(x, 'f', x1 - x0 < 20 ? 1 : 0));
        p.setPen(QPen(QColor(200, 200, 200), 1));
    }
    p.setPen(Qt::black);
    p.drawRect(plot);
    p.drawText(QRectF(plot.left(), h - 34, plot.width(), 30), Qt::AlignCenter,
               QStringLiteral("Частота, МГц"));
    p.save();
    // The axis title is drawn rotated about a point left of the plot, at its vertical centre.
    p.translate(24, plot.center().y());
    p.rotate(-90);
    p.drawText(QRectF(-200, -20, 400, 30), Qt::AlignCenter, yLabel);
    p.restore();
    for (const Series& s : series) {
        if (s.points.isEmpty()) continue;
        // More points than pixel columns draw nothing more: each column keeps
        // its lowest and highest value, in order.
        QPolygonF line;
        // The reserve is capped at two points per pixel column plus two, matching what the
        // decimation below can keep.
        line.reserve(qMin(s.points.size(), qsizetype(2 * plot.width() + 2)));
        int column = -1;
        QPointF low, high;
        // Each column's pair is emitted in the order the points came. For example, if the high
        // came first, then high and then low, so the line does not double back within a column.
        auto flush = [&] {
            if (column < 0) return;
            if (low.x() <= high.x())
                line << low << high;
            else
                line << high << low;
        };
        for (const QPointF& v : s.points) {
            const QPointF m = map(v);
            const int c = int(m.x());
            // Points are assumed to arrive in frequency order. A point falling back into an
            // earlier column starts a new pair for it rather than merging with the old one.
            if (c != column) {
                flush();
                column = c;
                low = high = m;
            } else {
                if (m.y() > low.y()) low = m;  // screen y grows downwards
                if (m.y() < high.y()) high = m;
            }
        }
        flush();
        // A dense line is stroked thin and without smoothing: a wide smooth
        // stroke of thousands of zig-zags takes seconds and shows nothing more.
        const bool dense = line.size() > plot.width() / 2;
        p.setRenderHint(QPainter::Antialiasing, !dense);
        p.setPen(QPen(s.colour, dense ? 1 : 2));
        p.drawPolyline(line);
    }
    // The legend, when there is more than one line.
    if (legendRows > 0) {
        p.setRenderHint(QPainter::Antialiasing);
        for (int i = 0; i < series.size(); ++i) {
            // Entries sit 180 px apart, eight to a row, with rows 30 px apart above the plot.
            const QPointF at(plot.left() + (i % perRow) * 180, 8 + (i / perRow) * 30);
            p.fillRect(QRectF(at.x(), at.y() + 6, 24, 10), series[i].colour);
            p.setPen(Qt::black);
            p.drawText(QRectF(at.x() + 30, at.y(), 140, 24), Qt::AlignLeft | Qt::AlignVCenter,
                       series[i].name);
        }
    }
    return img;
}

QColor PointColour(int k) {
    static const QColor colours[] = {Qt::red,
                                     Qt::darkGreen,
                                     Qt::blue,
                                     Qt::magenta,
                                     Qt::darkCyan,
                                     QColor(255, 140, 0),
                                     Qt::darkRed,
                                     Qt::darkBlue,
                                     Qt::darkMagenta,
                                     Qt::darkYellow,
                                     QColor(0, 160, 80),
                                     QColor(120, 60, 200),
                                     QColor(200, 120, 0),
                                     Qt::gray,
                                     QColor(0, 120, 200),
                                     Qt::black};
    // Points are numbered from 1. Colours repeat after 16, so point 17 is red again, like point 1.
    return colours[(k - 1) % 16];
}

QString Img(const QString& name) {
    // The src name must match a key of Report::images. The HTML writer and Load both resolve
    // images through that key.
    return QStringLiteral("<p><img src=\"%1\" width=\"640\"></p>").arg(name);
}

// The instruments of the run: those marked on the stand in the register at
// its start, and what the instruments said of themselves.
QString EquipmentPart(const Journal& j) {
    const QJsonObject h = j.header;
    QString b = QStringLiteral("<h2>Средства измерений и оборудование</h2>");
    // Each instrument fact is optional. A missing value leaves an empty string, which Facts drops.
    const QJsonObject i = h.value(QStringLiteral("instruments")).toObject();
    const QString probe = i.value(QStringLiteral("probe_serial")).toString();
    b += Facts(
        {{QStringLiteral("Генератор (адрес)"), i.value(QStringLiteral("generator")).toString()},
         {QStringLiteral("Генератор (по его ответу)"),
          i.value(QStringLiteral("generator_identity")).toString()},
         {QStringLiteral("Датчик поля (по его ответу)"),
          probe.isEmpty() ? QString() : QStringLiteral("EP-600, зав. № %1").arg(probe)},
         {QStringLiteral("Измеритель мощности (по его ответу)"),
          i.value(QStringLiteral("power_meter")).toString()}});
    // A journal with no "equipment" key and one with an empty list are told apart. The first
    // predates the register; the second had nothing marked.
    if (!h.contains(QStringLiteral("equipment"))) {
        b += QStringLiteral(
            "<p>Приборы стенда в журнале не записаны (прогон сделан до ведения реестра "
            "оборудования): их заводские номера и сроки поверки отчёт не подтверждает.</p>");
    } else {
        const QJsonArray items = h.value(QStringLiteral("equipment")).toArray();
        if (items.isEmpty()) {
            b += QStringLiteral(
                "<p>В реестре оборудования на начало прогона не было отмечено ни одного "
                "прибора стенда.</p>");
        } else {
            QString rows;
            for (const QJsonValue& v : items) {
                const EquipmentItem e = EquipmentItem::FromJson(v.toObject());
                // Calibration status is judged against the date the run started, not the report
                // date. So a report printed later does not turn an in-date instrument red.
                const bool past = e.PastDue(j.started.date());
                // Overdue rows are red. Only kind and model (columns 0 and 1) may wrap.
                rows += Row({e.kind, e.model, e.serial, Day(e.calibrated), Day(e.due),
                             past              ? QStringLiteral("срок истёк")
                             : e.due.isValid() ? QStringLiteral("в срок")
                                               : QStringLiteral("срок не указан")},
                            past, {0, 1});
            }
            b += Head({QStringLiteral("Вид"), QStringLiteral("Модель"), QStringLiteral("Зав. №"),
                       QStringLiteral("Поверен"), QStringLiteral("Действ. до"),
                       QStringLiteral("Поверка")}) +
                 rows + QStringLiteral("</tbody></table>");
        }
    }
    QStringList past;
    // Instruments the operator accepted despite overdue calibration are listed even if they also
    // appear in the table above.
    for (const QJsonValue& v : h.value(QStringLiteral("past_due_accepted")).toArray())
        past << v.toString();
    if (!past.isEmpty())
        b += QStringLiteral(
                 "<p><b>Прогон начат с приборами с истёкшим сроком поверки по решению "
                 "оператора:</b> %1.</p>")
                 .arg(Esc(past.join(QStringLiteral("; "))));
    return b;
}

// The whole report: its title part, the body, the uncertainty and the
// signatures.
QString Document(const QString& title, const LabDetails& lab, const QString& body,
                 const QString& madeBy) {
    // The closing part in one table row: a page never parts it.
    return TitlePart(title, lab) + body +
           QStringLiteral(
               "<table width=\"100%\" cellspacing=\"0\" cellpadding=\"0\"><tr><td>"
               "<h2>Неопределённость измерений</h2><p>%1</p>%2</td></tr></table>")
               .arg(Esc(UncertaintyWords(lab)), SignaturePart(lab, madeBy));
}

QString ModulationText(int index, int depth) {
    const QStringList names = ModulationNames();
    // Index 0 or below means no modulation. An index with no name is shown as its number.
    if (index <= 0) return QStringLiteral("нет");
    return names.value(index, QString::number(index)) + QStringLiteral(", глубина %1 %").arg(depth);
}

}  // namespace

bool CalibrationReport(const Journal& j, const LabDetails& lab, Report* out, QString* error) {
    CDataSet table(AutoTableFields());
    RebuiltCalibration rebuilt;
    // The calibration table and its evaluation state are replayed from the journal. If that fails,
    // so does the report, with the rebuild's error.
    if (!RebuildCalibration(j, table, &rebuilt, error)) return false;
    const RunSettings& s = rebuilt.settings;
    const bool field = s.method == CalibrationMethod::ConstField;
    out->title = QStringLiteral("Отчёт о калибровке однородного поля");
    out->number = lab.number;
    // Cleared so that a reused Report carries no charts from an earlier report.
    out->images.clear();
    // The evaluation the table was left with: the operator's last one, the
    // run's own, or (a run that did not get to it) one made here with the
    // run's settings, said as such.
    const int windowDb = rebuilt.windowDb;
    // Built from the evaluation the rebuild ended with. For example, a 2 dB window with the
    // one-window method gives "окно 2 дБ, метод одного окна", followed by who made the evaluation.
    QString evaluation =
        QStringLiteral("окно %1 дБ%2%3")
            .arg(windowDb)
            .arg(rebuilt.oneWindow ? QStringLiteral(", метод одного окна") : QString(),
                 rebuilt.tolerantRounding ? QStringLiteral(", мат. округление") : QString());
    // The three cases come from the rebuild: no evaluation in the run (levels computed here),
    // re-evaluated by the operator (with the count), or the run's own.
    if (!rebuilt.evaluated)
        evaluation +=
            QStringLiteral("; в прогоне расчёт не выполнялся, уровни рассчитаны для отчёта");
    else if (rebuilt.byOperator)
        evaluation += QStringLiteral("; пересчитано оператором после калибровки (расчётов: %1)")
                          .arg(rebuilt.evaluations);
    else
        evaluation += QStringLiteral("; расчёт прогона");
    QString b = SkippedPart(j);
    b += QStringLiteral("<h2>Методика и параметры</h2>");
    // When the field factor is above 1, the boosted field is shown too. For example, limit 10 with
    // factor 1.8 gives "10 В/м × 1.8 = 18 В/м".
    b += Facts({
        {QStringLiteral("Стандарт"), StandardWords(lab)},
        {QStringLiteral("Диапазон"),
         QStringLiteral("%1 – %2 МГц, шаг %3 %4")
             .arg(s.start)
             .arg(s.end)
             .arg(s.step)
             .arg(s.inPercent ? QStringLiteral("%") : QStringLiteral("МГц"))},
        {QStringLiteral("Частот"), QString::number(table.RecordCount())},
        {QStringLiteral("Точек"), QString::number(s.points)},
        {QStringLiteral("Поляризация антенны"),
         PolarizationWords(j.header.value(QStringLiteral("polarization")).toString())},
        {QStringLiteral("Облучаемая сторона ИО"),
         QStringLiteral("не применяется (калибровка без ИО)")},
        {QStringLiteral("Метод"),
         field ? QStringLiteral("постоянное поле") : QStringLiteral("постоянная мощность")},
        {QStringLiteral("Напряжённость калибровки"),
         QStringLiteral("%1 В/м%2")
             .arg(s.limit)
             .arg(s.fieldFactor > 1.0f
                      ? QStringLiteral(" × %1 = %2 В/м")
                            .arg(QString::number(s.fieldFactor, 'g', 3),
                                 QString::number(s.limit * double(s.fieldFactor), 'g', 4))
                      : QString())},
        {QStringLiteral("Оценка однородности"), evaluation},
        {QStringLiteral("Модуляция"), ModulationText(s.modulation, s.depth)},
        {QStringLiteral("Время измерения"), QStringLiteral("%1 мс").arg(s.periodMs)},
        {QStringLiteral("Регулировка"),
         s.fastLevel ? QStringLiteral("быстрая") : QStringLiteral("пошаговая")},
        {QStringLiteral("Начало"), When(j.started)},
        {QStringLiteral("Конец"), When(j.started.addMSecs(LastMs(j)))},
        {QStringLiteral("Длительность"), Duration(LastMs(j))},
        {QStringLiteral("Состояние"), StateWords(j)},
        {QStringLiteral("Журнал"), QFileInfo(j.path).fileName()},
    });
    b += EquipmentPart(j);
    // Every frequency explained.
    int found = 0, kept = 0, taken = 0;
    // Rows with an incomplete reading set or no uniform group. They feed the "not found" ranges in
    // the summary.
    QList<QPair<int, double>> missing;
    QString rows;
    QList<QPointF> levelLine;
    QList<Series> points;
    // One chart series per probe point, with series k−1 holding point k. Each series gets its own
    // colour.
    for (int k = 1; k <= s.points; ++k)
        points.append({QStringLiteral("Точка %1").arg(k), {}, PointColour(k)});
    // The metered flag is decided once for the whole table. Every row then gets the two power
    // cells, empty or not, so columns stay aligned with the header.
    const int levelField = table.FieldIndex(QStringLiteral("level"));
    const bool metered = HasForwardPower(table);
    for (int r = 0; r < table.RecordCount(); ++r) {
        // Missing readings come back as NaN. Such a row still gets a table row but is marked
        // incomplete.
        const EvaluationRow row = ReadEvaluationRow(table, r, s.points);
        const double mhz = table.Value(r, QStringLiteral("frequency")).toDouble();
        bool complete = true;
        // `taken` counts every reading present across all rows. It is the denominator of the
        // "points in groups" share.
        for (int k = 0; k < s.points; ++k) {
            if (std::isnan(row.points[k])) {
                complete = false;
            } else {
                ++taken;
                points[k].points.append({mhz, row.points[k]});
            }
        }
        // Each row is evaluated again with the rebuilt settings to get its group, spread and
        // margin, whatever level the table holds.
        const EvaluationResult e =
            EvaluateRow(row, s.method, rebuilt.oneWindow, windowDb, rebuilt.tolerantRounding,
                        CGeneratorVKG::DbPerLevel());
        // The level as the table holds it (what was saved and played).
        const QVariant held = table.Value(r, levelField);
        const bool edited = rebuilt.editedRows.contains(r);
        // Once an evaluation ran, the table's level is shown only if one is stored and the row
        // either has a group or was edited by hand. Without an evaluation, the level computed here
        // is shown only where a group was found.
        const bool hasLevel = rebuilt.evaluated ? held.isValid() && (!e.group.isEmpty() || edited)
                                                : !e.group.isEmpty();
        // The stored level wins when there is one, so the report shows what was saved and played.
        const int level = rebuilt.evaluated && held.isValid() ? held.toInt() : e.level;
        // A large group is told by the points it leaves out.
        QStringList group;
        // Listing the excluded points is shorter once the group holds more than half. For example,
        // with 9 points and a group of 7 (7 > 4), the cell reads "все, кроме 3, 8". A full group
        // reads "все".
        if (e.group.size() > s.points / 2 && e.group.size() < s.points) {
            QStringList left;
            for (int k = 1; k <= s.points; ++k)
                if (!e.group.contains(k)) left << QString::number(k);
            group << QStringLiteral("все, кроме ") + left.join(QStringLiteral(", "));
        } else if (e.group.size() == s.points) {
            group << QStringLiteral("все");
        } else {
            for (int k : e.group) group << QString::number(k);
        }
        // Missing readings outrank a missing group. A row with gaps is called incomplete even when
        // the points it has would not form a group.
        QString verdict;
        if (!complete)
            verdict = QStringLiteral("неполно");
        else if (e.group.isEmpty())
            verdict = QStringLiteral("неоднородно");
        else
            verdict = QStringLiteral("однородно");
        QStringList marks;
        if (rebuilt.remeasuredRows.contains(r)) marks << QStringLiteral("повторно");
        if (edited) marks << QStringLiteral("вручную");
        // Found and kept count only complete rows with a group. Every other row goes to `missing`.
        if (complete && !e.group.isEmpty()) {
            ++found;
            kept += int(e.group.size());
        } else {
            missing.append({r, mhz});
        }
        if (hasLevel) levelLine.append({mhz, double(level)});
        // The cell order must match the header built at the bottom of the function, including the
        // two metered columns in the middle.
        QStringList cells{Num(mhz, 3),
                          group.join(QStringLiteral(", ")),
                          e.group.isEmpty() ? QString() : Num(e.spreadDb, 2),
                          e.group.isEmpty() ? QString() : Num(e.marginDb, 2),
                          hasLevel ? QString::number(level) : QString(),
                          hasLevel ? Num(LevelToDbm(level), 1) : QString()};
        if (metered) {
            // What the meter says the amplifier delivered at that level.
            double ref = 0;
            // PowerAtLevel also reports reflected power through `ref`. It stays 0 when there is no
            // level, and the call is skipped then, so the cell shows empty only when `ref` is not
            // finite.
            const double fwd =
                hasLevel ? PowerAtLevel(table, r, s.method, s.points, level, &ref) : std::nan("");
            cells << (std::isfinite(fwd) ? Num(fwd, 2) : QString())
                  << (std::isfinite(ref) ? Num(ref, 2) : QString());
        }
        cells << (e.best ? QString::number(e.best) : QString()) << verdict
              << marks.join(QStringLiteral(", "));
        // Any verdict other than uniform, including incomplete, colours the row red.
        rows += Row(cells, verdict != QStringLiteral("однородно"));
    }
    const int rowsCount = table.RecordCount();
    b += QStringLiteral("<h2>Итог</h2>");
    // The share is of readings taken, not of planned points. For example, 45 kept of 60 taken
    // gives "45 из 60 (75.0 %)". With no readings at all, the division is skipped. The remeasured
    // and edited rows are omitted when there are none, because Facts drops empty values.
    b += Facts({{QStringLiteral("Однородная группа найдена"),
                 QStringLiteral("%1 из %2").arg(AtFrequencies(found)).arg(rowsCount)},
                {QStringLiteral("Не найдена"),
                 missing.isEmpty() ? QStringLiteral("нет") : Ranges(missing)},
                {QStringLiteral("Точек в группах"), taken ? QStringLiteral("%1 из %2 (%3 %)")
                                                                .arg(kept)
                                                                .arg(taken)
                                                                .arg(Num(100.0 * kept / taken, 1))
                                                          : QStringLiteral("нет показаний")},
                {QStringLiteral("Измерено повторно"),
                 rebuilt.remeasuredRows.isEmpty()
                     ? QString()
                     : QStringLiteral("строк: %1").arg(rebuilt.remeasuredRows.size())},
                {QStringLiteral("Изменено вручную"),
                 rebuilt.editedRows.isEmpty()
                     ? QString()
                     : QStringLiteral("строк: %1").arg(rebuilt.editedRows.size())}});
    b += QStringLiteral("<h2>Графики</h2>");
    // The image names must match the Img tags below, since both the HTML writer and Load look
    // images up by name.
    out->images.insert(QStringLiteral("level.png"),
                       Chart(QStringLiteral("Уровень генератора"),
                             {{QStringLiteral("level"), levelLine, Qt::darkBlue}}));
    // The caption states the conversion from level to dBm with the generator's own factor and
    // offset, as LevelToDbm computes them.
    b += Img(QStringLiteral("level.png")) +
         QStringLiteral("<p>Уровень генератора по частоте (выход, дБм = уровень × %1 − %2)</p>")
             .arg(Num(CGeneratorVKG::DbPerLevel(), 4), Num(-LevelToDbm(0), 1));
    out->images.insert(
        QStringLiteral("points.png"),
        Chart(field ? QStringLiteral("Уровень в точке") : QStringLiteral("Поле, В/м"), points));
    b += Img(QStringLiteral("points.png"));
    b += QStringLiteral("<p>%1 в каждой точке по частоте</p>")
             .arg(field ? QStringLiteral("Уровень") : QStringLiteral("Поле"));
    b += QStringLiteral("<h2>По частотам</h2>");
    b += QStringLiteral(
             "<p>Группа — точки однородной группы; разброс — их разброс в дБ; запас — что "
             "осталось от окна %1 дБ; уровень — уровень генератора, который стоит в таблице, "
             "и его выход в дБм. Вывод: «однородно» — группа найдена; «неоднородно» — "
             "группы нет (красным); «неполно» — не хватает показаний. Отметка: «повторно» — "
             "строка измерена повторно («Пересчет»), «вручную» — изменена оператором.</p>")
             .arg(windowDb);
    QStringList head{QStringLiteral("Частота, МГц"), QStringLiteral("Группа"),
                     QStringLiteral("Разброс, дБ"),  QStringLiteral("Запас, дБ"),
                     QStringLiteral("Уровень"),      QStringLiteral("Выход, дБм")};
    // The header gets the power columns under the same condition that added the cells.
    if (metered) head << QStringLiteral("Прям., дБм") << QStringLiteral("Отр., дБм");
    head << QStringLiteral("Лучшая точка") << QStringLiteral("Вывод") << QStringLiteral("Отметка");
    if (metered)
        b += QStringLiteral(
            "<p>Прям. и отр. — прямая и отражённая мощность на ответвителе по "
            "измерителю мощности при уровне таблицы: показание точки с ближайшим "
            "уровнем, пересчитанное на разницу уровней генератора.</p>");
    b += Head(head);
    b += rows + QStringLiteral("</tbody></table>");
    out->html = Document(out->title, lab, b, QStringLiteral("Калибровку провёл"));
    return true;
}

namespace {
// The newest calibration journal in `dir` whose table is the file's: the same
// range, step and target field, and every row of the file at a frequency of
// the journal's grid with the level the journal's table was left with.
std::optional<Journal> JournalOfFile(const CFileData& file, const QString& dir) {
    // Journals are tried from the end of the list, and the first match is returned. Journals still
    // in use are skipped.
    const QList<Journal> all = ListJournals(dir);
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        if (it->kind != JournalKind::Calibration || it->inUse) continue;
        const QJsonObject st = it->header.value(QStringLiteral("settings")).toObject();
        // Range limits must agree within 1 kHz. The step is compared after rounding, and the
        // percent flag and target field must be equal.
        if (std::abs(st.value(QStringLiteral("start")).toDouble() - file.Header.StartFreq) > 1e-3 ||
            std::abs(st.value(QStringLiteral("end")).toDouble() - file.Header.EndFreq) > 1e-3 ||
            std::lround(st.value(QStringLiteral("step")).toDouble()) != file.Header.Step ||
            st.value(QStringLiteral("percent")).toBool() != file.Header.TypeStep ||
            st.value(QStringLiteral("limit")).toInt() != file.Header.DefLevel)
            continue;
        Journal j;
        QString error;
        if (!ReadJournal(it->path, &j, &error)) continue;
        CDataSet table(AutoTableFields());
        RebuiltCalibration rebuilt;
        // A file with no rows never matches any journal.
        if (!RebuildCalibration(j, table, &rebuilt, &error) || file.Rows.isEmpty()) continue;
        // Frequencies are keyed in whole kHz so that float noise does not break the match. For
        // example, both 80.0004 and 80.0 MHz give key 80000.
        QHash<qint64, QVariant> levels;  // kHz -> level
        for (int r = 0; r < table.RecordCount(); ++r)
            levels.insert(
                std::llround(table.Value(r, QStringLiteral("frequency")).toDouble() * 1000),
                table.Value(r, QStringLiteral("level")));
        bool same = true;
        // Every file row must find a table row at its frequency with the same level. A file row at
        // a frequency the table lacks rejects the journal.
        for (const ZUVS_DATA& row : file.Rows) {
            const QVariant level = levels.value(std::llround(double(row.Frequency) * 1000));
            if (!level.isValid() || level.toInt() != row.Level) {
                same = false;
                break;
            }
        }
        if (same) return j;
    }
    return std::nullopt;
}
}  // namespace

bool CalibrationFileReport(const QString& path, const LabDetails& lab, Report* out, QString* error,
                           const QString& journalDir) {
    CFileData file;
    file.SetFileName(path);
    const bool whole = file.Load();
    // A load error or a partial file both refuse the report. The loader's own message is preferred
    // when it gave one.
    if (!file.LoadError().isEmpty() || !whole) {
        *error = file.LoadError().isEmpty()
                     ? QStringLiteral("%1 is not a whole calibration file").arg(path)
                     : file.LoadError();
        return false;
    }
    out->title = QStringLiteral("Отчёт о калибровке однородного поля (по файлу)");
    out->number = lab.number;
    out->images.clear();
    // An empty directory argument means the program's usual journal directory.
    const std::optional<Journal> journal =
        JournalOfFile(file, journalDir.isEmpty() ? JournalDir() : journalDir);
    QString b = QStringLiteral("<h2>Файл калибровки</h2>");
    b += Facts({{QStringLiteral("Стандарт"), StandardWords(lab)},
                {QStringLiteral("Файл"), QFileInfo(path).fileName()},
                {QStringLiteral("Примечание файла"), FromCp1251(file.Header.Note)},
                {QStringLiteral("Диапазон"),
                 QStringLiteral("%1 – %2 МГц, шаг %3 %4")
                     .arg(file.Header.StartFreq)
                     .arg(file.Header.EndFreq)
                     .arg(file.Header.Step)
                     .arg(file.Header.TypeStep ? QStringLiteral("%") : QStringLiteral("МГц"))},
                {QStringLiteral("Напряжённость калибровки"),
                 QStringLiteral("%1 В/м").arg(file.Header.DefLevel)},
                {QStringLiteral("Строк"), QString::number(file.Rows.size())},
                {QStringLiteral("Файл изменён"), When(QFileInfo(path).lastModified())}});
    b += QStringLiteral(
        "<p>Файл калибровки не хранит ни даты калибровки, ни приборов, ни показаний "
        "датчика поля.</p>");
    // Date and instruments come only from a matched journal. Without one, the report says they are
    // unconfirmed instead of showing blanks.
    if (journal) {
        b += QStringLiteral(
                 "<p>Дата и приборы взяты из журнала калибровки %1, совпадающего с файлом "
                 "по диапазону, шагу, напряжённости и уровням всех строк.</p>")
                 .arg(Esc(QFileInfo(journal->path).fileName()));
        b += Facts({{QStringLiteral("Калибровка начата"), When(journal->started)},
                    {QStringLiteral("Состояние"), StateWords(*journal)}});
        b += EquipmentPart(*journal);
    } else {
        b += QStringLiteral(
            "<p><b>Журнал калибровки, совпадающий с файлом по диапазону, шагу, "
            "напряжённости и уровням, не найден:</b> дата калибровки и приборы "
            "отчётом не подтверждены.</p>");
    }
    QList<QPointF> line;
    QString rows;
    for (const ZUVS_DATA& r : file.Rows) {
        line.append({double(r.Frequency), double(r.Level)});
        // Only levels 0..255 are converted to dBm. Others are printed as out of range, while the
        // raw level still goes into the chart.
        const bool playable = r.Level >= 0 && r.Level <= 255;
        rows += Row({Num(r.Frequency, 3), QString::number(r.Level),
                     playable ? Num(LevelToDbm(r.Level), 1) : QStringLiteral("вне 0..255")});
    }
    out->images.insert(QStringLiteral("level.png"),
                       Chart(QStringLiteral("Уровень генератора"),
                             {{QStringLiteral("level"), line, Qt::darkBlue}}));
    b += QStringLiteral("<h2>Уровни</h2>") + Img(QStringLiteral("level.png"));
    b += Head({QStringLiteral("Частота, МГц"), QStringLiteral("Уровень"),
               QStringLiteral("Выход, дБм")}) +
         rows + QStringLiteral("</tbody></table>");
    out->html = Document(out->title, lab, b, QStringLiteral("Калибровку провёл"));
    return true;
}

bool SaturationReport(const Journal& j, const LabDetails& lab, Report* out, QString* error) {
    // Only a saturation journal is accepted. Any other kind fails with an error instead of
    // producing a misleading report.
    if (j.kind != JournalKind::Saturation) {
        *error = QStringLiteral("not a saturation journal");
        return false;
    }
    out->title = QStringLiteral("Отчёт о проверке насыщения усилителя");
    out->number = lab.number;
    out->images.clear();
    // Planned rows are the length of the header's row list, which is compared with the rows
    // actually recorded.
    const int planned = int(j.header.value(QStringLiteral("rows")).toArray().size());
    // The step the run took and the band it judged in. A journal from before
    // the journal said so took 20 levels and judged in 3.0..5.0 dB.
    const int levelDrop = j.header.value(QStringLiteral("level_drop")).toInt(20);
    // These defaults apply when the journal's header does not say: 20 levels at 0.25 dB per level
    // give a 5.0 dB drive step, and the judging band is derived from it.
    const double dbPerLevel = j.header.value(QStringLiteral("db_per_level")).toDouble(0.25);
    const double driveDb = levelDrop * dbPerLevel;
    const SaturationBand band = SaturationBandFor(driveDb);
    // With the stand's meter the rows were judged on the forward power's drop.
    QHash<int, QJsonObject> power;
    // The power record per row. If a row has several, the last one in the journal is kept.
    for (const QJsonObject& r : j.records)
        if (r.value(QStringLiteral("e")).toString() == QLatin1String("row-power"))
            power.insert(r.value(QStringLiteral("row")).toInt(), r);
    QString b = SkippedPart(j);
    b += QStringLiteral("<h2>Методика и параметры</h2>");
    // The tolerance wording names forward power when any power record exists, and field otherwise,
    // matching the quantity the marks were computed on.
    b += Facts({{QStringLiteral("Стандарт"), StandardWords(lab)},
                {QStringLiteral("Поляризация антенны"),
                 PolarizationWords(j.header.value(QStringLiteral("polarization")).toString())},
                {QStringLiteral("Облучаемая сторона ИО"),
                 QStringLiteral("не применяется (проверка без ИО)")},
                {QStringLiteral("Время измерения"),
                 QStringLiteral("%1 мс").arg(j.header.value(QStringLiteral("measure_ms")).toInt())},
                {QStringLiteral("Начало"), When(j.started)},
                {QStringLiteral("Длительность"), Duration(LastMs(j))},
                {QStringLiteral("Состояние"), StateWords(j)},
                {QStringLiteral("Строк"),
                 QStringLiteral("%1 из %2").arg(j.Count(QStringLiteral("row"))).arg(planned)},
                {QStringLiteral("Шаг"), QStringLiteral("уровень генератора ниже на %1 (%2 дБ)")
                                            .arg(levelDrop)
                                            .arg(Num(driveDb, 2))},
                {QStringLiteral("Допуск"),
                 QStringLiteral("спад %1 от %2 до %3 дБ (шаг минус 2 дБ … шаг); ниже — насыщение")
                     .arg(power.isEmpty() ? QStringLiteral("поля")
                                          : QStringLiteral("прямой мощности (по измерителю "
                                                           "мощности)"),
                          Num(band.low, 2), Num(band.high, 2))},
                {QStringLiteral("Журнал"), QFileInfo(j.path).fileName()}});
    b += EquipmentPart(j);
    QList<QPointF> drop;
    QString rows;
    int compressed = 0;
    // Every "row" record becomes a table row and a chart point, in journal order.
    for (const QJsonObject& r : j.records) {
        if (r.value(QStringLiteral("e")).toString() != QLatin1String("row")) continue;
        const double mhz = r.value(QStringLiteral("mhz")).toDouble();
        const double db = r.value(QStringLiteral("db")).toDouble();
        const int mark = r.value(QStringLiteral("mark")).toInt();
        // The mark is taken as recorded: 2 is saturation, 1 is above tolerance, anything else is
        // normal. Only mark 2 counts toward the conclusion and colours the row.
        const QString verdict = mark == 2   ? QStringLiteral("насыщение")
                                : mark == 1 ? QStringLiteral("выше допуска")
                                            : QStringLiteral("в норме");
        compressed += mark == 2 ? 1 : 0;
        drop.append({mhz, db});
        const int level = r.value(QStringLiteral("level")).toInt();
        // A row near level 0 drops less than the whole step.
        const double rowDrive = r.value(QStringLiteral("drive_db")).toDouble(driveDb);
        QStringList cells{Num(mhz, 3),
                          QString::number(level),
                          Num(LevelToDbm(level), 1),
                          Num(r.value(QStringLiteral("calc")).toDouble(), 3),
                          Num(r.value(QStringLiteral("test")).toDouble(), 3),
                          Num(rowDrive, 2),
                          Num(db, 2)};
        // The power column exists for all rows once any power record exists. A row without one
        // gets an empty cell.
        if (!power.isEmpty()) {
            const QJsonObject p = power.value(r.value(QStringLiteral("row")).toInt());
            cells << (p.isEmpty() ? QString()
                                  : Num(p.value(QStringLiteral("fwd_db")).toDouble(), 2));
        }
        cells << verdict;
        rows += Row(cells, mark == 2);
    }
    b += QStringLiteral("<h2>Итог</h2>");
    // With no saturated rows, the conclusion depends on whether the run completed. A partial run
    // only vouches for the frequencies it checked.
    b += Facts(
        {{QStringLiteral("Вывод"),
          compressed ? QStringLiteral("усилитель насыщается %1").arg(AtFrequencies(compressed))
          : j.endResult == QLatin1String("complete")
              ? QStringLiteral("насыщения не обнаружено")
              : QStringLiteral(
                    "на проверенных частотах насыщения не обнаружено; проверка не завершена")}});
    // The band shades the acceptable drop region behind the line.
    out->images.insert(QStringLiteral("saturation.png"),
                       Chart(QStringLiteral("Снижение, дБ"),
                             {{QStringLiteral("db"), drop, Qt::darkBlue}}, band.low, band.high));
    b += Img(QStringLiteral("saturation.png"));
    QStringList head{QStringLiteral("Частота, МГц"),   QStringLiteral("Уровень"),
                     QStringLiteral("Выход, дБм"),     QStringLiteral("FieldCalc, В/м"),
                     QStringLiteral("FieldTest, В/м"), QStringLiteral("Шаг, дБ"),
                     QStringLiteral("Спад поля, дБ")};
    // The header adds the power column under the same condition as the cells.
    if (!power.isEmpty()) head << QStringLiteral("Спад прямой, дБ");
    head << QStringLiteral("Вывод");
    b += Head(head) + rows + QStringLiteral("</tbody></table>");
    out->html = Document(out->title, lab, b, QStringLiteral("Проверку провёл"));
    return true;
}

namespace {

bool HasPowerRecords(const Journal& j) {
    for (const QJsonObject& r : j.records)
        if (r.value(QStringLiteral("e")).toString() == QLatin1String("power")) return true;
    return false;
}

// Whether and how the test was leveled on forward power.
QString PowerLevelingWords(const Journal& j) {
    const QJsonObject s = j.header.value(QStringLiteral("settings")).toObject();
    // Without power leveling, the row is filled only if power was measured. Otherwise the empty
    // string makes Facts drop the row.
    if (!s.value(QStringLiteral("level_on_power")).toBool())
        return HasPowerRecords(j) ? QStringLiteral("нет (по уровням файла; мощность измерялась)")
                                  : QString();  // a stand without a meter: nothing to say
    const double cal = s.value(QStringLiteral("cal_field_vm")).toDouble();
    const double test = s.value(QStringLiteral("test_field_vm")).toDouble();
    // The shift is the test field relative to the calibration field in dB. For example, 20 V/m
    // over 10 V/m gives +6.02. It is 0 if either field is missing or not positive.
    const double shift = cal > 0 && test > 0 ? 20 * std::log10(test / cal) : 0;
    return QStringLiteral(
               "да: уровень испытания %1 В/м при калибровке %2 В/м, прямая мощность "
               "калибровки %3 дБ; допуск ±%4 дБ")
        .arg(Num(test, 2), Num(cal, 2),
             (shift >= 0 ? QStringLiteral("+") : QString()) + Num(shift, 2))
        .arg(Num(kPowerToleranceDb, 1));
}

// Forward and reflected power per row, as the meter read it.
QString PowerPart(const Journal& j) {
    struct RowPowerWords {
        double mhz = 0;
        QString target, leveled, readings;
        double lo = 0, hi = 0, ref = std::nan("");
        bool any = false;
    };
    // A QMap keyed by row number, so the table comes out in row order whatever the order of the
    // records.
    QMap<int, RowPowerWords> rows;
    for (const QJsonObject& r : j.records) {
        if (r.value(QStringLiteral("e")).toString() != QLatin1String("power")) continue;
        RowPowerWords& w = rows[r.value(QStringLiteral("row")).toInt()];
        w.mhz = r.value(QStringLiteral("mhz")).toDouble();
        const double fwd = r.value(QStringLiteral("fwd")).toDouble();
        // Only the leveling phase sets target, leveled power and reading count. When there are
        // several, the last one wins.
        if (r.value(QStringLiteral("phase")).toString() == QLatin1String("level")) {
            if (r.contains(QStringLiteral("target")))
                w.target = Num(r.value(QStringLiteral("target")).toDouble(), 2);
            w.leveled = Num(fwd, 2);
            w.readings = QString::number(r.value(QStringLiteral("readings")).toInt());
        }
        // The minimum and maximum cover every power record of the row, leveling and dwell alike.
        // `any` marks whether the first value has been seen.
        w.lo = w.any ? std::min(w.lo, fwd) : fwd;
        w.hi = w.any ? std::max(w.hi, fwd) : fwd;
        w.any = true;
        if (r.contains(QStringLiteral("ref"))) {
            const double ref = r.value(QStringLiteral("ref")).toDouble();
            // The reflected value keeps the largest reading. It stays NaN, and prints empty, when
            // the row has none.
            w.ref = std::isnan(w.ref) ? ref : std::max(w.ref, ref);
        }
    }
    // No power records means no section at all, heading included.
    if (rows.isEmpty()) return {};
    QString body;
    for (auto it = rows.begin(); it != rows.end(); ++it) {
        const RowPowerWords& w = it.value();
        body += Row({Num(w.mhz, 3), w.target, w.leveled, w.readings, Num(w.lo, 2), Num(w.hi, 2),
                     std::isnan(w.ref) ? QString() : Num(w.ref, 2)});
    }
    return QStringLiteral("<h2>Прямая и отражённая мощность</h2>") +
           QStringLiteral(
               "<p>Мощность на направленном ответвителе по измерителю мощности, дБм: "
               "цель подстройки, прямая после подстройки (и число измерений), "
               "наименьшая и наибольшая прямая за выдержку, наибольшая "
               "отражённая.</p>") +
           Head({QStringLiteral("Частота, МГц"), QStringLiteral("Цель"), QStringLiteral("Прямая"),
                 QStringLiteral("Измерений"), QStringLiteral("Прямая мин."),
                 QStringLiteral("Прямая макс."), QStringLiteral("Отражённая макс.")}) +
           body + QStringLiteral("</tbody></table>");
}

}  // namespace

bool TestReport(const Journal& j, const LabDetails& lab, Report* out, QString* error) {
    if (j.kind != JournalKind::ImmunityTest) {
        *error = QStringLiteral("not an immunity test journal");
        return false;
    }
    const QJsonObject s = j.header.value(QStringLiteral("settings")).toObject();
    const QJsonObject fh = j.header.value(QStringLiteral("file_header")).toObject();
    const EutDetails eut = EutDetails::FromJson(j.header.value(QStringLiteral("eut")).toObject());
    // EutDetails is read even when the key is absent, giving empty fields. `eutStated` is what
    // tells the report to say the details were not recorded.
    const bool eutStated = j.header.contains(QStringLiteral("eut"));
    const TestExposure exposure = ExposureOf(j);
    const int dwellMs = s.value(QStringLiteral("dwell_ms")).toInt();
    out->title = QStringLiteral(
        "Отчёт об испытании на устойчивость к радиочастотному электромагнитному полю");
    out->number = lab.number;
    out->images.clear();
    auto notStated = [](const QString& v) {
        return v.isEmpty() ? QStringLiteral("не указано") : v;
    };
    QString b = SkippedPart(j);
    b += QStringLiteral("<h2>Испытуемое изделие</h2>");
    if (!eutStated)
        b += QStringLiteral("<p>Сведения об изделии в журнале испытания не записаны.</p>");
    b += Facts({{QStringLiteral("Изделие"), notStated(eut.name)},
                {QStringLiteral("Режим работы"), notStated(eut.mode)},
                {QStringLiteral("Критерий качества функционирования"), notStated(eut.criterion)},
                {QStringLiteral("Поляризация антенны"), PolarizationWords(eut.polarization)},
                {QStringLiteral("Облучаемая сторона"), EutFaceWords(eut.face)},
                {QStringLiteral("Отклонения от методики"),
                 eut.deviations.isEmpty() ? QStringLiteral("нет") : eut.deviations}});
    b += QStringLiteral("<h2>Методика и условия</h2>");
    const int planned = exposure.planned;
    // With power leveling, the test field comes from the settings. Otherwise it is the calibration
    // file's field, or a note that the file header is missing.
    b += Facts(
        {{QStringLiteral("Стандарт"), StandardWords(lab)},
         {QStringLiteral("Испытательный уровень"),
          // Leveled on forward power the run played its own test field.
          s.value(QStringLiteral("level_on_power")).toBool()
              ? QStringLiteral("%1 В/м (по прямой мощности калибровки на %2 В/м)")
                    .arg(Num(s.value(QStringLiteral("test_field_vm")).toDouble(), 2),
                         Num(s.value(QStringLiteral("cal_field_vm")).toDouble(), 2))
          : fh.isEmpty() ? QStringLiteral("не записан (нет заголовка файла калибровки)")
                         : QStringLiteral("%1 В/м (напряжённость калибровки файла)")
                               .arg(fh.value(QStringLiteral("limit")).toInt())},
         {QStringLiteral("Диапазон"),
          fh.isEmpty()
              ? QString()
              : QStringLiteral("%1 – %2 МГц, шаг %3 %4")
                    .arg(fh.value(QStringLiteral("start")).toDouble())
                    .arg(fh.value(QStringLiteral("end")).toDouble())
                    .arg(fh.value(QStringLiteral("step")).toInt())
                    .arg(fh.value(QStringLiteral("percent")).toBool() ? QStringLiteral("%")
                                                                      : QStringLiteral("МГц"))},
         {QStringLiteral("Частот"), QString::number(planned)},
         {QStringLiteral("Модуляция"), ModulationText(s.value(QStringLiteral("modulation")).toInt(),
                                                      s.value(QStringLiteral("depth")).toInt())},
         {QStringLiteral("Выдержка"),
          QStringLiteral("%1 с на частоте").arg(Num(dwellMs / 1000.0, 1))},
         {QStringLiteral("Компенсация модуляции"),
          s.value(QStringLiteral("compensate")).toBool()
              ? QStringLiteral("+%1 уровней").arg(s.value(QStringLiteral("compensation")).toInt())
              : QStringLiteral("нет")},
         {QStringLiteral("Файл калибровки"),
          QFileInfo(j.header.value(QStringLiteral("file")).toString()).fileName()},
         {QStringLiteral("Примечание файла"), fh.value(QStringLiteral("note")).toString()},
         {QStringLiteral("Уровень по мощности"), PowerLevelingWords(j)},
         {QStringLiteral("Начало"), When(j.started)},
         {QStringLiteral("Конец"), When(j.started.addMSecs(LastMs(j)))},
         {QStringLiteral("Журнал"), QFileInfo(j.path).fileName()}});
    b += EquipmentPart(j);

    // Where and why the run ended.
    QString ending = StateWords(j);
    // The last "end" record decides the ending. Its specific reasons replace the generic state
    // words, and a record with no known reason or result leaves them as they are.
    for (const QJsonObject& r : j.records) {
        if (r.value(QStringLiteral("e")).toString() != QLatin1String("end")) continue;
        const QString reason = r.value(QStringLiteral("reason")).toString();
        // Rows are stored from 0 and shown from 1.
        const QString where = r.contains(QStringLiteral("row"))
                                  ? QStringLiteral(" на строке %1 (%2 МГц)")
                                        .arg(r.value(QStringLiteral("row")).toInt() + 1)
                                        .arg(Num(r.value(QStringLiteral("mhz")).toDouble(), 3))
                                  : QString();
        // The text after the prefix is kept as the detail of the lost link.
        if (reason.startsWith(QLatin1String("generator link lost: ")))
            ending = QStringLiteral("прервано: потеряна связь с генератором%1 (%2)")
                         .arg(where, reason.mid(QStringLiteral("generator link lost: ").size()));
        else if (reason == QLatin1String("generator error"))
            ending = QStringLiteral("прервано: ошибка генератора%1").arg(where);
        else if (r.value(QStringLiteral("result")).toString() == QLatin1String("stopped"))
            ending = QStringLiteral("остановлено оператором%1").arg(where);
        else if (r.value(QStringLiteral("result")).toString() == QLatin1String("failed"))
            ending =
                QStringLiteral("завершено со сбоем%1%2")
                    .arg(where, reason.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(reason));
    }

    // Stops, pauses and effects, as they happened.
    QHash<int, QStringList> stops;
    QHash<int, QStringList> effects;
    QStringList events;
    for (const QJsonObject& r : j.records) {
        const QString e = r.value(QStringLiteral("e")).toString();
        // Records without a row use −1. Their events print no place, and their stops and effects
        // are filed under −1, which no table row shows.
        const int row = r.value(QStringLiteral("row")).toInt(-1);
        const QString at =
            When(j.started.addMSecs(qint64(r.value(QStringLiteral("ms")).toDouble())));
        const QString where = row >= 0 ? QStringLiteral("строка %1, %2 МГц")
                                             .arg(row + 1)
                                             .arg(Num(r.value(QStringLiteral("mhz")).toDouble(), 3))
                                       : QString();
        // Stops and effects are collected per row for the table and also listed in time order in
        // the course of the test.
        if (e == QLatin1String("stop-answered")) {
            const QString text =
                QStringLiteral("остановка, ответ через %1 с")
                    .arg(Num(r.value(QStringLiteral("waited_ms")).toDouble() / 1000.0, 1));
            stops[row] << text;
            events << QStringLiteral("%1 — %2: %3").arg(at, where, text);
        } else if (e == QLatin1String("pause")) {
            events << QStringLiteral("%1 — пауза%2")
                          .arg(at, where.isEmpty() ? QString() : QStringLiteral(", ") + where);
        } else if (e == QLatin1String("resume")) {
            events << QStringLiteral("%1 — продолжено").arg(at);
        } else if (e == QLatin1String("effect")) {
            const QString text = r.value(QStringLiteral("text")).toString();
            effects[row] << text;
            events << QStringLiteral("%1 — %2: реакция ИО «%3»").arg(at, where, text);
        }
    }
    QString rows;
    qint64 exposed = 0;
    QSet<int> seen;
    // Each "row" record gets a table line, so a repeated row appears more than once.
    for (const QJsonObject& r : j.records) {
        if (r.value(QStringLiteral("e")).toString() != QLatin1String("row")) continue;
        const int row = r.value(QStringLiteral("row")).toInt();
        // The same exposure the verdict is checked against.
        const qint64 onMs = RowOnMs(r);
        const QDateTime on =
            QDateTime::fromString(r.value(QStringLiteral("on_at")).toString(), Qt::ISODateWithMs);
        const QDateTime off =
            QDateTime::fromString(r.value(QStringLiteral("off_at")).toString(), Qt::ISODateWithMs);
        // Exposure is summed only for the first record of each row number, so a repeated row adds
        // its time once.
        if (!seen.contains(row)) exposed += onMs;
        seen.insert(row);
        const int level = r.value(QStringLiteral("level")).toInt();
        // A row whose on-time is shorter than the set dwell is red. Only the stop and effect text
        // (columns 6 and 7) may wrap.
        rows += Row({Num(r.value(QStringLiteral("mhz")).toDouble(), 3), QString::number(level),
                     Num(LevelToDbm(level), 1), on.toString(QStringLiteral("hh:mm:ss.zzz")),
                     off.toString(QStringLiteral("hh:mm:ss.zzz")), Num(onMs / 1000.0, 1),
                     stops.value(row).join(QStringLiteral("; ")),
                     effects.value(row).join(QStringLiteral("; "))},
                    onMs < dwellMs, {6, 7});
    }
    // The conclusion is the run's own, and only a whole exposure conforms.
    const QJsonObject v = LastVerdict(j);
    const QString said = v.value(QStringLiteral("verdict")).toString();
    QString verdict;
    // "Conforms" is printed only when the whole exposure was delivered. Otherwise the run's
    // "conforms" becomes a statement that no conclusion can be given, with the reason. "Fails" is
    // printed whatever the exposure.
    if (said == QLatin1String("conforms") && exposure.Whole())
        verdict = QStringLiteral("Соответствует (критерий %1)").arg(notStated(eut.criterion));
    else if (said == QLatin1String("conforms"))
        verdict = QStringLiteral("не может быть вынесено: %1").arg(exposure.why);
    else if (said == QLatin1String("fails"))
        verdict = QStringLiteral("Не соответствует (критерий %1)").arg(notStated(eut.criterion));
    else if (!exposure.Whole())
        verdict = QStringLiteral("не вынесено; «соответствует» невозможно: %1").arg(exposure.why);
    else
        verdict = QStringLiteral("не вынесено");
    b += QStringLiteral("<h2>Итог</h2>");
    b += Facts({{QStringLiteral("Состояние"), ending},
                {QStringLiteral("Выполнено строк"),
                 QStringLiteral("%1 из %2").arg(exposure.played).arg(planned)},
                {QStringLiteral("Строк с выдержкой короче заданной"),
                 exposure.shortRows ? QString::number(exposure.shortRows) : QString()},
                {QStringLiteral("Общее время воздействия"),
                 QStringLiteral("%1 с (%2)").arg(Num(exposed / 1000.0, 1), Duration(exposed))},
                {QStringLiteral("Наблюдаемые реакции"),
                 v.value(QStringLiteral("effects")).toString().isEmpty()
                     ? (effects.isEmpty() ? QStringLiteral("не отмечены") : QString())
                     : v.value(QStringLiteral("effects")).toString()},
                {QStringLiteral("Заключение"), verdict},
                {QStringLiteral("Заключение вынес"), v.value(QStringLiteral("by")).toString()}});
    if (!events.isEmpty()) {
        b += QStringLiteral("<h2>Ход испытания</h2><p>");
        for (const QString& e : events) b += Esc(e) + QStringLiteral("<br>");
        b += QStringLiteral("</p>");
    }
    b += QStringLiteral("<h2>По частотам</h2>");
    b += QStringLiteral(
        "<p>Уровень — уровень генератора и его выход в дБм; время — сколько уровень был "
        "включён на частоте (красным — меньше выдержки).</p>");
    b += Head({QStringLiteral("Частота, МГц"), QStringLiteral("Уровень"),
               QStringLiteral("Выход, дБм"), QStringLiteral("Включён"), QStringLiteral("Выключен"),
               QStringLiteral("Время, с"), QStringLiteral("Остановка"),
               QStringLiteral("Реакция ИО")}) +
         rows + QStringLiteral("</tbody></table>");
    // The power section comes last in the body and is absent when nothing was metered.
    b += PowerPart(j);
    out->html = Document(out->title, lab, b, QStringLiteral("Испытание провёл"));
    return true;
}

namespace {
// The report's text, font and charts in a document.
void Load(QTextDocument& doc, const Report& report) {
    // The same font is used by the preview and the PDF, so both break pages at the same points for
    // a given resolution.
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(8.5);
    doc.setDefaultFont(font);
    // A word is never broken inside: a cell too narrow for it grows.
    QTextOption option = doc.defaultTextOption();
    option.setWrapMode(QTextOption::WordWrap);
    doc.setDefaultTextOption(option);
    // The chart images are registered under the names the img tags use, so the document paints
    // them without reading any file.
    for (auto it = report.images.begin(); it != report.images.end(); ++it)
        doc.addResource(QTextDocument::ImageResource, QUrl(it.key()), it.value());
    doc.setHtml(report.html);
}

// A4 with 15 mm margins; the last 8 mm of the text area hold the footer.
constexpr double kPageWidthMm = 210, kPageHeightMm = 297, kMarginMm = 15, kFooterMm = 8;

// Lays the document out in pages `dpi` dots per inch.
QSizeF BodySize(double dpi) {
    // At 96 dpi, one mm is about 3.78 px. The body is then 180 mm by 259 mm, about 680 by 979 px,
    // with the footer's 8 mm taken off the height.
    const double mm = dpi / 25.4;
    return QSizeF((kPageWidthMm - 2 * kMarginMm) * mm,
                  (kPageHeightMm - 2 * kMarginMm - kFooterMm) * mm);
}

// One page of the laid-out document at the painter's origin, with its
// footer ("Отчёт № …   стр. N из M"; without "из M" when `pages` is 0).
void PaintPage(QPainter& p, QTextDocument& doc, const Report& report, int page, int pages,
               double dpi) {
    const QSizeF body = doc.pageSize();
    p.save();
    // The layout is one long page strip. Shifting up by whole page heights and clipping to one
    // page's slice draws just that page at the origin.
    p.translate(0, -page * body.height());
    doc.drawContents(&p, QRectF(0, page * body.height(), body.width(), body.height()));
    p.restore();
    const double mm = dpi / 25.4;
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPointSizeF(7.5);
    p.setFont(f);
    p.setPen(Qt::black);
    // The footer starts 2 mm below the body, with a rule and 6 mm of text. The left side shows the
    // report number, or the title when there is none.
    const QRectF footer(0, body.height() + 2 * mm, body.width(), kFooterMm * mm - 2 * mm);
    p.drawLine(QPointF(0, footer.top()), QPointF(body.width(), footer.top()));
    const QString left =
        report.number.isEmpty() ? report.title : QStringLiteral("Отчёт № %1").arg(report.number);
    const QString right = pages > 0 ? QStringLiteral("стр. %1 из %2").arg(page + 1).arg(pages)
                                    : QStringLiteral("стр. %1").arg(page + 1);
    p.drawText(footer, Qt::AlignLeft | Qt::AlignVCenter, left);
    p.drawText(footer, Qt::AlignRight | Qt::AlignVCenter, right);
}
// Table rows in document order: the tables depth first, as their HTML
// opens them.
void TablesInOrder(QTextFrame* frame, QList<QTextTable*>* out) {
    // Tables are listed depth-first in pre-order, the same order in which their "<table" tags open
    // in the HTML. RowAt relies on that to find the same table by index.
    for (QTextFrame* child : frame->childFrames()) {
        if (auto* t = qobject_cast<QTextTable*>(child)) out->append(t);
        TablesInOrder(child, out);
    }
}

// The first table row (table index, row) that the layout parts across two
// pages, being no taller than a page; {-1, -1} when there is none.
QPair<int, int> FirstPartedRow(QTextDocument& doc) {
    const double pageHeight = doc.pageSize().height();
    QList<QTextTable*> tables;
    TablesInOrder(doc.rootFrame(), &tables);
    QAbstractTextDocumentLayout* layout = doc.documentLayout();
    for (int t = 0; t < tables.size(); ++t) {
        QTextTable* table = tables[t];
        for (int r = 0; r < table->rows(); ++r) {
            // A row spans from the top of its first cell's first block to the bottom of the last
            // block of any of its cells. Invalid (spanned) cells are skipped.
            double top = std::numeric_limits<double>::max(), bottom = 0;
            for (int c = 0; c < table->columns(); ++c) {
                const QTextTableCell cell = table->cellAt(r, c);
                if (!cell.isValid()) continue;
                top =
                    qMin(top, layout->blockBoundingRect(cell.firstCursorPosition().block()).top());
                bottom = qMax(
                    bottom, layout->blockBoundingRect(cell.lastCursorPosition().block()).bottom());
            }
            // Rows that are degenerate or take 90% of a page or more are ignored, because moving
            // them would not keep them whole.
            if (top >= bottom || bottom - top >= pageHeight * 0.9) continue;
            // A row is parted when its top and its last pixel fall on different pages. For
            // example, with a page height of 979, top 950 and bottom 1000 fall on pages 0 and 1.
            if (int(top / pageHeight) != int((bottom - 1) / pageHeight)) return {t, r};
        }
    }
    return {-1, -1};
}

// Where the `row`th row of the `table`th table opens in `html` (-1: not
// found), and where the table itself does.
int RowAt(const QString& html, int table, int row, int* tableAt) {
    int at = -1;
    // Counts every "<table" tag, nested ones included, to match TablesInOrder.
    for (int i = 0; i <= table; ++i) {
        at = html.indexOf(QLatin1String("<table"), at + 1);
        if (at < 0) return -1;
    }
    *tableAt = at;
    // Only rows at depth 1 are counted, so a nested table's rows do not shift the index. The thead
    // row counts as row 0, as it does in QTextTable.
    int depth = 0, rows = -1;
    for (int i = at; i < html.size(); ++i) {
        if (html.at(i) != QLatin1Char('<')) continue;
        if (QStringView(html).mid(i).startsWith(QLatin1String("<table")))
            ++depth;
        else if (QStringView(html).mid(i).startsWith(QLatin1String("</table"))) {
            // The table closed before reaching the row, so the layout and the HTML disagree and
            // nothing is changed.
            if (--depth == 0) return -1;
        } else if (depth == 1 && QStringView(html).mid(i).startsWith(QLatin1String("<tr")) &&
                   ++rows == row)
            return i;
    }
    return -1;
}

// A row parted across two pages goes whole onto the next: its table is
// closed before it and opened again (with its header) on a new page. Rows
// with wrapped text are few, so a few passes of the layout do.
void KeepRowsWhole(QTextDocument& doc, Report report, const std::function<void()>& layOut) {
    // `report` is a copy whose HTML is rewritten on each pass. Each pass fixes one parted row,
    // relays out through the caller's `layOut`, and looks again. The loop stops when no row is
    // parted, when the row cannot be found, or after 200 passes.
    for (int pass = 0; pass < 200; ++pass) {
        const QPair<int, int> parted = FirstPartedRow(doc);
        if (parted.first < 0) return;
        int tableAt = -1;
        const int rowAt = RowAt(report.html, parted.first, parted.second, &tableAt);
        if (rowAt < 0) return;
        // The table's own opening tag, with its attributes, so that the reopened table looks the
        // same.
        const QString opening =
            report.html.mid(tableAt, report.html.indexOf(QLatin1Char('>'), tableAt) - tableAt + 1);
        const int headAt = report.html.indexOf(QLatin1String("<thead>"), tableAt);
        const bool head = headAt >= 0 && headAt < rowAt;
        const QString pageBreak =
            QStringLiteral("<p style=\"page-break-before:always; margin:0\"></p>");
        // When the parted row is the first row, or the first after a header, splitting would leave
        // at most a header behind. A page break is then put before the whole table instead.
        if (parted.second <= (head ? 1 : 0)) {
            report.html.insert(tableAt, pageBreak);
        } else {
            // The header is copied with its closing tag, whose 8 characters the +8 covers.
            const QString header =
                head ? report.html.mid(
                           headAt,
                           report.html.indexOf(QLatin1String("</thead>"), headAt) + 8 - headAt)
                     : QString();
            report.html.insert(rowAt, QStringLiteral("</tbody></table>") + pageBreak + opening +
                                          header + QStringLiteral("<tbody>"));
        }
        // The table's original closing tags now close the reopened table. The caller's callback
        // runs after setHtml so that the next FirstPartedRow sees a layout with its page size
        // applied.
        doc.setHtml(report.html);
        layOut();
    }
}
}  // namespace

QImage FirstPage(const Report& report, int width) {
    QTextDocument doc;
    // Laid out on A4 at 96 dpi, then scaled to the width asked for.
    Load(doc, report);
    // A preview at 96 dpi on a full A4 page image (about 793 × 1122 px), with the margins applied
    // by translating the painter.
    const double dpi = 96, mm = dpi / 25.4;
    doc.setPageSize(BodySize(dpi));
    KeepRowsWhole(doc, report, [&] { doc.setPageSize(BodySize(dpi)); });
    // The page count is passed, so the preview footer reads "стр. 1 из N".
    QImage page(int(kPageWidthMm * mm), int(kPageHeightMm * mm), QImage::Format_RGB32);
    page.fill(Qt::white);
    {
        QPainter p(&page);
        p.translate(kMarginMm * mm, kMarginMm * mm);
        PaintPage(p, doc, report, 0, doc.pageCount(), dpi);
    }
    // Smooth scaling to the requested width keeps the A4 proportions.
    return page.scaledToWidth(width, Qt::SmoothTransformation);
}

bool WriteReport(const Report& report, const QString& path, QString* error) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("html") || suffix == QLatin1String("htm")) {
        // Each image is inlined as a base64 PNG data URI in place of its name, so the saved file
        // needs no side files.
        QString body = report.html;
        for (auto it = report.images.begin(); it != report.images.end(); ++it) {
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            it.value().save(&buffer, "PNG");
            body.replace(QStringLiteral("src=\"%1\"").arg(it.key()),
                         QStringLiteral("src=\"data:image/png;base64,%1\"")
                             .arg(QString::fromLatin1(png.toBase64())));
        }
        const QString html =
            QStringLiteral(
                "<!DOCTYPE html>\n<html lang=\"ru\"><head><meta charset=\"utf-8\">"
                "<title>%1</title><style>body{font-family:'DejaVu Sans',sans-serif;"
                "font-size:10pt} table.grid{border-collapse:collapse} "
                "th{background:#e8e8f0}</style></head><body>%2</body></html>\n")
                .arg(Esc(report.title), body);
        QFile f(path);
        // errno is cleared first, so that FileErrorText sees only a failure from this open, write
        // or flush.
        errno = 0;
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(html.toUtf8()) < 0 ||
            !f.flush()) {
            *error =
                QStringLiteral("не удалось записать %1: %2").arg(path, FileErrorText(f, errno));
            return false;
        }
        return true;
    }
    if (suffix != QLatin1String("pdf")) {
        *error = QStringLiteral("%1: the report is written as .pdf or .html").arg(path);
        return false;
    }
    {
        // The target is opened once to turn a path that cannot be written into a message. This
        // truncates an existing file before the PDF is written.
        QFile probe(path);
        if (!probe.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            *error =
                QStringLiteral("не удалось записать %1: %2").arg(path, FileErrorText(probe, errno));
            return false;
        }
    }
    QTextDocument doc;
    {
        QPdfWriter pdf(path);
        pdf.setPageSize(QPageSize(QPageSize::A4));
        pdf.setPageMargins(QMarginsF(kMarginMm, kMarginMm, kMarginMm, kMarginMm),
                           QPageLayout::Millimeter);
        pdf.setTitle(report.number.isEmpty()
                         ? report.title
                         : QStringLiteral("%1 № %2").arg(report.title, report.number));
        pdf.setCreator(QStringLiteral("ZUVA"));
        // Laid out for the PDF itself (fonts and images at its resolution),
        // then painted page by page, each with its number.
        doc.documentLayout()->setPaintDevice(&pdf);
        // The layout's paint device is the writer before the HTML is loaded, so text is measured
        // at the PDF's resolution and the page breaks match what is printed.
        Load(doc, report);
        // The page size in dots follows from the writer's resolution, so the same A4 body is used
        // at any dpi.
        const double dpi = pdf.resolution();
        doc.setPageSize(BodySize(dpi));
        KeepRowsWhole(doc, report, [&] { doc.setPageSize(BodySize(dpi)); });
        const int pages = doc.pageCount();
        QPainter p(&pdf);
        for (int page = 0; page < pages; ++page) {
            // Each page after the first starts a new PDF page. The one painter draws them all.
            if (page > 0) pdf.newPage();
            PaintPage(p, doc, report, page, pages, dpi);
        }
    }
    // The writer has been destroyed by this point, so the file is complete. An empty file means
    // nothing was written.
    if (QFileInfo(path).size() == 0) {
        *error = QStringLiteral("cannot write %1").arg(path);
        return false;
    }
    return true;
}

}  // namespace zuva
