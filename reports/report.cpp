#include "report.h"

#include "calibration/autotable.h"
#include "calibration/caljournal.h"
#include "calibration/cfindbestvalue.h"
#include "instruments/modulation.h"
#include "tables/cfiledata.h"
#include "platform/errortext.h"
#include "immunity/saturation.h"
#include "instruments/generatorvkg.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QTextDocument>

#include <cerrno>
#include <cmath>
#include <limits>

namespace zuva {

namespace {

QString Esc(const QString& s) {
    return s.toHtmlEscaped();
}

QString Num(double v, int decimals) {
    return QString::number(v, 'f', decimals);
}

QString When(const QDateTime& t) {
    return t.isValid() ? t.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")) : QStringLiteral("—");
}

QString Duration(qint64 ms) {
    const qint64 s = ms / 1000;
    return QStringLiteral("%1:%2:%3")
        .arg(s / 3600, 2, 10, QLatin1Char('0'))
        .arg((s / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}

// "complete" -> the words a report states.
QString StateWords(const Journal& j) {
    if (j.Interrupted()) return QStringLiteral("прервано (сбой или закрытие программы)");
    if (j.endResult == QLatin1String("complete")) return QStringLiteral("завершено полностью");
    if (j.endResult == QLatin1String("stopped")) return QStringLiteral("остановлено оператором");
    return QStringLiteral("завершено со сбоем");
}

qint64 LastMs(const Journal& j) {
    qint64 ms = 0;
    for (const QJsonObject& r : j.records) ms = qMax(ms, qint64(r.value(QStringLiteral("ms")).toDouble()));
    return ms;
}

// A table of label/value rows.
QString Facts(const QList<QPair<QString, QString>>& rows) {
    QString h = QStringLiteral("<table class=\"facts\" cellspacing=\"0\" cellpadding=\"3\">");
    for (const auto& r : rows)
        if (!r.second.isEmpty())
            h += QStringLiteral("<tr><td><b>%1</b></td><td>%2</td></tr>").arg(Esc(r.first), Esc(r.second));
    return h + QStringLiteral("</table>");
}

// A journal's lines that could not be taken as records of a run: said, so
// that nobody takes the report for the whole run without them.
QString SkippedPart(const Journal& j) {
    if (j.damagedLines <= 0) return {};
    return QStringLiteral("<p><b>Записей журнала пропущено как нечитаемые: %1.</b> "
                          "Отчёт составлен без них.</p>")
        .arg(j.damagedLines);
}

QString LabPart(const LabDetails& lab) {
    return Facts({{QStringLiteral("Лаборатория"), lab.lab},
                  {QStringLiteral("Стенд"), lab.stand},
                  {QStringLiteral("Оператор"), lab.operatorName},
                  {QStringLiteral("Испытуемое изделие"), lab.eut},
                  {QStringLiteral("Примечания"), lab.notes}});
}

QString Head(const QStringList& columns) {
    QString h = QStringLiteral(
        "<table class=\"grid\" border=\"1\" cellspacing=\"0\" cellpadding=\"2\" width=\"100%\">"
        "<thead><tr>");
    for (const QString& c : columns) h += QStringLiteral("<th>%1</th>").arg(Esc(c));
    return h + QStringLiteral("</tr></thead><tbody>");
}

QString Row(const QStringList& cells, bool red = false) {
    QString h = QStringLiteral("<tr>");
    for (const QString& c : cells)
        h += red ? QStringLiteral("<td><font color=\"#c00000\">%1</font></td>").arg(Esc(c))
                 : QStringLiteral("<td>%1</td>").arg(Esc(c));
    return h + QStringLiteral("</tr>");
}

// A line chart: each series a colour, optional horizontal band.
struct Series {
    QString name;
    QList<QPointF> points;
    QColor colour;
};

QImage Chart(const QString& yLabel, const QList<Series>& series, double bandLow = NAN,
             double bandHigh = NAN) {
    const int w = 1600, h = 600, left = 110, right = 30, top = 30, bottom = 70;
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::white);
    double x0 = std::numeric_limits<double>::max(), x1 = -x0, y0 = x0, y1 = -x0;
    for (const Series& s : series)
        for (const QPointF& p : s.points) {
            x0 = qMin(x0, p.x()), x1 = qMax(x1, p.x());
            y0 = qMin(y0, p.y()), y1 = qMax(y1, p.y());
        }
    if (!std::isnan(bandLow)) y0 = qMin(y0, bandLow), y1 = qMax(y1, bandHigh);
    if (x0 > x1) x0 = 0, x1 = 1, y0 = 0, y1 = 1;
    if (x1 - x0 < 1e-9) x1 = x0 + 1;
    if (y1 - y0 < 1e-9) y0 -= 1, y1 += 1;
    const double pad = (y1 - y0) * 0.05;
    y0 -= pad, y1 += pad;
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(22);
    p.setFont(f);
    const QRectF plot(left, top, w - left - right, h - top - bottom);
    auto map = [&](QPointF v) {
        return QPointF(plot.left() + (v.x() - x0) / (x1 - x0) * plot.width(),
                       plot.bottom() - (v.y() - y0) / (y1 - y0) * plot.height());
    };
    if (!std::isnan(bandLow)) {
        p.fillRect(QRectF(map({x0, bandHigh}), map({x1, bandLow})), QColor(220, 240, 220));
    }
    p.setPen(QPen(QColor(200, 200, 200), 1));
    for (int i = 0; i <= 5; ++i) {
        const double y = y0 + (y1 - y0) * i / 5;
        p.drawLine(map({x0, y}), map({x1, y}));
        p.setPen(Qt::black);
        p.drawText(QRectF(0, map({x0, y}).y() - 14, left - 8, 28), Qt::AlignRight | Qt::AlignVCenter,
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
    p.translate(24, plot.center().y());
    p.rotate(-90);
    p.drawText(QRectF(-200, -20, 400, 30), Qt::AlignCenter, yLabel);
    p.restore();
    for (const Series& s : series) {
        if (s.points.isEmpty()) continue;
        // More points than pixel columns draw nothing more: each column keeps
        // its lowest and highest value, in order.
        QPolygonF line;
        line.reserve(qMin(s.points.size(), qsizetype(2 * plot.width() + 2)));
        int column = -1;
        QPointF low, high;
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
            if (c != column) {
                flush();
                column = c;
                low = high = m;
            } else {
                if (m.y() > low.y()) low = m;   // screen y grows downwards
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
    if (series.size() > 1) {
        const int perRow = 8;
        for (int i = 0; i < series.size(); ++i) {
            const QPointF at(plot.left() + 10 + (i % perRow) * 175, plot.top() + 8 + (i / perRow) * 28);
            p.fillRect(QRectF(at.x(), at.y() + 6, 24, 10), series[i].colour);
            p.setPen(Qt::black);
            p.drawText(QRectF(at.x() + 30, at.y(), 140, 24), Qt::AlignLeft | Qt::AlignVCenter,
                       series[i].name);
        }
    }
    return img;
}

QColor PointColour(int k) {
    static const QColor colours[] = {Qt::red,     Qt::darkGreen, Qt::blue,     Qt::magenta,
                                     Qt::darkCyan, QColor(255, 140, 0), Qt::darkRed, Qt::darkBlue,
                                     Qt::darkMagenta, Qt::darkYellow, QColor(0, 160, 80),
                                     QColor(120, 60, 200), QColor(200, 120, 0), Qt::gray,
                                     QColor(0, 120, 200), Qt::black};
    return colours[(k - 1) % 16];
}

QString Document(const QString& title, const QString& body) {
    return QStringLiteral("<h1>%1</h1>%2").arg(Esc(title), body);
}

QString Img(const QString& name) {
    return QStringLiteral("<p><img src=\"%1\" width=\"640\"></p>").arg(name);
}

QString Instruments(const QJsonObject& h) {
    const QJsonObject i = h.value(QStringLiteral("instruments")).toObject();
    QString s = i.value(QStringLiteral("generator")).toString();
    const QString probe = i.value(QStringLiteral("probe_serial")).toString();
    if (!probe.isEmpty()) s += QStringLiteral("; датчик поля EP-600, № %1").arg(probe);
    return s;
}

QString ModulationText(int index, int depth) {
    const QStringList names = ModulationNames();
    if (index <= 0) return QStringLiteral("нет");
    return names.value(index, QString::number(index)) + QStringLiteral(", глубина %1 %").arg(depth);
}

}  // namespace

bool CalibrationReport(const Journal& j, const LabDetails& lab, Report* out, QString* error) {
    CDataSet table(AutoTableFields());
    RebuiltCalibration rebuilt;
    if (!RebuildCalibration(j, table, &rebuilt, error)) return false;
    const RunSettings& s = rebuilt.settings;
    const bool field = s.method == CalibrationMethod::ConstField;
    out->title = QStringLiteral("Отчёт о калибровке однородного поля");
    out->images.clear();
    QString b = LabPart(lab) + SkippedPart(j);
    b += QStringLiteral("<h2>Стенд и параметры</h2>");
    b += Facts({
        {QStringLiteral("Приборы"), Instruments(j.header)},
        {QStringLiteral("Диапазон"), QStringLiteral("%1 – %2 МГц, шаг %3 %4")
                                         .arg(s.start)
                                         .arg(s.end)
                                         .arg(s.step)
                                         .arg(s.inPercent ? QStringLiteral("%") : QStringLiteral("МГц"))},
        {QStringLiteral("Точек"), QString::number(s.points)},
        {QStringLiteral("Метод"), field ? QStringLiteral("постоянное поле") : QStringLiteral("постоянная мощность")},
        {QStringLiteral("Окно однородности"),
         QStringLiteral("6 дБ%1%2")
             .arg(s.oneWindow ? QStringLiteral(", метод одного окна") : QString(),
                  s.tolerantRounding ? QStringLiteral(", мат. округление") : QString())},
        {QStringLiteral("Лимит поля"), QStringLiteral("%1 В/м%2").arg(s.limit).arg(
                                           s.fieldFactor > 1.0f ? QStringLiteral(" × 1.8") : QString())},
        {QStringLiteral("Модуляция"), ModulationText(s.modulation, s.depth)},
        {QStringLiteral("Время измерения"), QStringLiteral("%1 мс").arg(s.periodMs)},
        {QStringLiteral("Регулировка"), s.fastLevel ? QStringLiteral("быстрая") : QStringLiteral("пошаговая")},
        {QStringLiteral("Начало"), When(j.started)},
        {QStringLiteral("Конец"), When(j.started.addMSecs(LastMs(j)))},
        {QStringLiteral("Длительность"), Duration(LastMs(j))},
        {QStringLiteral("Состояние"), StateWords(j)},
        {QStringLiteral("Журнал"), QFileInfo(j.path).fileName()},
    });
    // Every frequency explained.
    int found = 0, kept = 0, taken = 0;
    QStringList missing;
    QString rows;
    QList<QPointF> levelLine;
    QList<Series> points;
    for (int k = 1; k <= s.points; ++k)
        points.append({QStringLiteral("Точка %1").arg(k), {}, PointColour(k)});
    for (int r = 0; r < table.RecordCount(); ++r) {
        const EvaluationRow row = ReadEvaluationRow(table, r, s.points);
        const double mhz = table.Value(r, QStringLiteral("frequency")).toDouble();
        bool complete = true;
        for (int k = 0; k < s.points; ++k) {
            if (std::isnan(row.points[k])) {
                complete = false;
            } else {
                ++taken;
                points[k].points.append({mhz, row.points[k]});
            }
        }
        const EvaluationResult e =
            EvaluateRow(row, s.method, s.oneWindow, 6, s.tolerantRounding,
                        CGeneratorVKG::DbPerLevel());
        // A large group is told by the points it leaves out.
        QStringList group;
        if (e.group.size() > s.points / 2 && e.group.size() < s.points) {
            QStringList out;
            for (int k = 1; k <= s.points; ++k)
                if (!e.group.contains(k)) out << QString::number(k);
            group << QStringLiteral("все, кроме ") + out.join(QStringLiteral(", "));
        } else if (e.group.size() == s.points) {
            group << QStringLiteral("все");
        } else {
            for (int k : e.group) group << QString::number(k);
        }
        QString verdict;
        if (!complete)
            verdict = QStringLiteral("неполно");
        else if (e.group.isEmpty())
            verdict = QStringLiteral("неоднородно");
        else
            verdict = QStringLiteral("однородно");
        if (complete && !e.group.isEmpty()) {
            ++found;
            kept += int(e.group.size());
            levelLine.append({mhz, double(e.level)});
        } else {
            missing << Num(mhz, 3);
        }
        rows += Row({Num(mhz, 3), group.join(QStringLiteral(", ")),
                     e.group.isEmpty() ? QString() : Num(e.spreadDb, 2),
                     e.group.isEmpty() ? QString() : Num(e.marginDb, 2),
                     e.group.isEmpty() ? QString() : QString::number(e.level),
                     e.best ? QString::number(e.best) : QString(), verdict},
                    verdict != QStringLiteral("однородно"));
    }
    const int rowsCount = table.RecordCount();
    b += QStringLiteral("<h2>Итог</h2>");
    b += Facts({{QStringLiteral("Однородная группа найдена"),
                 QStringLiteral("на %1 частотах из %2").arg(found).arg(rowsCount)},
                {QStringLiteral("Не найдена"), missing.isEmpty() ? QStringLiteral("нет")
                                                                 : missing.join(QStringLiteral(", "))},
                {QStringLiteral("Точек в группах"),
                 taken ? QStringLiteral("%1 из %2 (%3 %)").arg(kept).arg(taken).arg(Num(100.0 * kept / taken, 1))
                       : QStringLiteral("нет показаний")}});
    b += QStringLiteral("<h2>Графики</h2>");
    out->images.insert(QStringLiteral("level.png"),
                       Chart(field ? QStringLiteral("Уровень") : QStringLiteral("Уровень"),
                             {{QStringLiteral("level"), levelLine, Qt::darkBlue}}));
    b += QStringLiteral("<p>Уровень по частоте</p>") + Img(QStringLiteral("level.png"));
    out->images.insert(QStringLiteral("points.png"),
                       Chart(field ? QStringLiteral("Уровень в точке") : QStringLiteral("Поле, В/м"), points));
    b += QStringLiteral("<p>%1 в каждой точке по частоте</p>")
             .arg(field ? QStringLiteral("Уровень") : QStringLiteral("Поле"));
    b += Img(QStringLiteral("points.png"));
    b += QStringLiteral("<h2>По частотам</h2>");
    b += QStringLiteral(
        "<p>Группа — точки однородной группы; разброс — их разброс в дБ; запас — что "
        "осталось от окна 6 дБ. Вывод: «однородно» — группа найдена; «неоднородно» — "
        "группы нет (красным); «неполно» — не хватает показаний.</p>");
    b += Head({QStringLiteral("Частота, МГц"), QStringLiteral("Группа"), QStringLiteral("Разброс, дБ"),
               QStringLiteral("Запас, дБ"), field ? QStringLiteral("Уровень") : QStringLiteral("Уровень"),
               QStringLiteral("Лучшая точка"), QStringLiteral("Вывод")});
    b += rows + QStringLiteral("</tbody></table>");
    out->html = Document(out->title, b);
    return true;
}

bool CalibrationFileReport(const QString& path, const LabDetails& lab, Report* out,
                           QString* error) {
    CFileData file;
    file.SetFileName(path);
    const bool whole = file.Load();
    if (!file.LoadError().isEmpty() || !whole) {
        *error = file.LoadError().isEmpty() ? QStringLiteral("%1 is not a whole calibration file").arg(path)
                                            : file.LoadError();
        return false;
    }
    out->title = QStringLiteral("Отчёт о калибровке однородного поля (по файлу)");
    out->images.clear();
    QString b = LabPart(lab);
    b += Facts({{QStringLiteral("Файл"), QFileInfo(path).fileName()},
                {QStringLiteral("Диапазон"), QStringLiteral("%1 – %2 МГц").arg(file.Header.StartFreq).arg(file.Header.EndFreq)},
                {QStringLiteral("Лимит поля"), QStringLiteral("%1 В/м").arg(file.Header.DefLevel)},
                {QStringLiteral("Строк"), QString::number(file.Rows.size())}});
    b += QStringLiteral("<p>Показания датчика, группы и время калибровки в файле не хранятся.</p>");
    QList<QPointF> line;
    QString rows;
    for (const ZUVS_DATA& r : file.Rows) {
        line.append({double(r.Frequency), double(r.Level)});
        rows += Row({Num(r.Frequency, 3), QString::number(r.Level)});
    }
    out->images.insert(QStringLiteral("level.png"), Chart(QStringLiteral("Уровень"), {{QStringLiteral("level"), line, Qt::darkBlue}}));
    b += Img(QStringLiteral("level.png"));
    b += Head({QStringLiteral("Частота, МГц"), QStringLiteral("Уровень")}) + rows +
         QStringLiteral("</tbody></table>");
    out->html = Document(out->title, b);
    return true;
}

bool SaturationReport(const Journal& j, const LabDetails& lab, Report* out, QString* error) {
    if (j.kind != JournalKind::Saturation) {
        *error = QStringLiteral("not a saturation journal");
        return false;
    }
    out->title = QStringLiteral("Отчёт о проверке насыщения усилителя");
    out->images.clear();
    const int planned = int(j.header.value(QStringLiteral("rows")).toArray().size());
    // The step the run took and the band it judged in. A journal from before
    // the journal said so took 20 levels and judged in 3.0..5.0 dB.
    const int levelDrop = j.header.value(QStringLiteral("level_drop")).toInt(20);
    const double dbPerLevel = j.header.value(QStringLiteral("db_per_level")).toDouble(0.25);
    const double driveDb = levelDrop * dbPerLevel;
    const SaturationBand band = SaturationBandFor(driveDb);
    QString b = LabPart(lab) + SkippedPart(j);
    b += Facts({{QStringLiteral("Время измерения"), QStringLiteral("%1 мс").arg(j.header.value(QStringLiteral("measure_ms")).toInt())},
                {QStringLiteral("Начало"), When(j.started)},
                {QStringLiteral("Длительность"), Duration(LastMs(j))},
                {QStringLiteral("Состояние"), StateWords(j)},
                {QStringLiteral("Строк"), QStringLiteral("%1 из %2").arg(j.Count(QStringLiteral("row"))).arg(planned)},
                {QStringLiteral("Шаг"), QStringLiteral("уровень генератора ниже на %1 (%2 дБ)")
                                            .arg(levelDrop)
                                            .arg(Num(driveDb, 2))},
                {QStringLiteral("Допуск"),
                 QStringLiteral("спад поля от %1 до %2 дБ (шаг минус 2 дБ … шаг); ниже — насыщение")
                     .arg(Num(band.low, 2), Num(band.high, 2))}});
    QList<QPointF> drop;
    QString rows;
    int compressed = 0;
    for (const QJsonObject& r : j.records) {
        if (r.value(QStringLiteral("e")).toString() != QLatin1String("row")) continue;
        const double mhz = r.value(QStringLiteral("mhz")).toDouble();
        const double db = r.value(QStringLiteral("db")).toDouble();
        const int mark = r.value(QStringLiteral("mark")).toInt();
        const QString verdict = mark == 2 ? QStringLiteral("насыщение")
                                : mark == 1 ? QStringLiteral("выше допуска")
                                            : QStringLiteral("в норме");
        compressed += mark == 2 ? 1 : 0;
        drop.append({mhz, db});
        const int level = r.value(QStringLiteral("level")).toInt();
        // A row near level 0 drops less than the whole step.
        const double rowDrive = r.value(QStringLiteral("drive_db")).toDouble(driveDb);
        rows += Row({Num(mhz, 3), QString::number(level), Num(LevelToDbm(level), 1),
                     Num(r.value(QStringLiteral("calc")).toDouble(), 3),
                     Num(r.value(QStringLiteral("test")).toDouble(), 3), Num(rowDrive, 2), Num(db, 2),
                     verdict},
                    mark == 2);
    }
    b += Facts({{QStringLiteral("Вывод"), compressed ? QStringLiteral("усилитель насыщается на %1 частотах").arg(compressed)
                                                     : QStringLiteral("насыщения не обнаружено")}});
    out->images.insert(QStringLiteral("saturation.png"),
                       Chart(QStringLiteral("Снижение, дБ"), {{QStringLiteral("db"), drop, Qt::darkBlue}},
                             band.low, band.high));
    b += Img(QStringLiteral("saturation.png"));
    b += Head({QStringLiteral("Частота, МГц"), QStringLiteral("Уровень"), QStringLiteral("Выход, дБм"),
               QStringLiteral("FieldCalc, В/м"), QStringLiteral("FieldTest, В/м"),
               QStringLiteral("Шаг, дБ"), QStringLiteral("Спад поля, дБ"), QStringLiteral("Вывод")}) +
         rows + QStringLiteral("</tbody></table>");
    out->html = Document(out->title, b);
    return true;
}

bool TestReport(const Journal& j, const LabDetails& lab, Report* out, QString* error) {
    if (j.kind != JournalKind::ImmunityTest) {
        *error = QStringLiteral("not an immunity test journal");
        return false;
    }
    const QJsonObject s = j.header.value(QStringLiteral("settings")).toObject();
    const QJsonObject fh = j.header.value(QStringLiteral("file_header")).toObject();
    const QString fileHeader =
        fh.isEmpty() ? QString()
                     : QStringLiteral("%1 – %2 МГц, шаг %3 %4, лимит %5 В/м")
                           .arg(fh.value(QStringLiteral("start")).toDouble())
                           .arg(fh.value(QStringLiteral("end")).toDouble())
                           .arg(fh.value(QStringLiteral("step")).toInt())
                           .arg(fh.value(QStringLiteral("percent")).toBool() ? QStringLiteral("%")
                                                                            : QStringLiteral("МГц"))
                           .arg(fh.value(QStringLiteral("limit")).toInt());
    const int planned = int(j.header.value(QStringLiteral("rows")).toArray().size());
    out->title = QStringLiteral("Отчёт об испытании на устойчивость к радиочастотному полю");
    out->images.clear();
    QString b = LabPart(lab) + SkippedPart(j);
    b += QStringLiteral("<h2>Условия</h2>");
    b += Facts({{QStringLiteral("Стандарт"), QStringLiteral("ГОСТ Р 51317.4.3 (IEC 61000-4-3)")},
                {QStringLiteral("Файл калибровки"), QFileInfo(j.header.value(QStringLiteral("file")).toString()).fileName()},
                {QStringLiteral("Заголовок файла"), fileHeader},
                {QStringLiteral("Примечание файла"), fh.value(QStringLiteral("note")).toString()},
                {QStringLiteral("Модуляция"), ModulationText(s.value(QStringLiteral("modulation")).toInt(),
                                                            s.value(QStringLiteral("depth")).toInt())},
                {QStringLiteral("Выдержка"), QStringLiteral("%1 мс").arg(s.value(QStringLiteral("dwell_ms")).toInt())},
                {QStringLiteral("Компенсация"), s.value(QStringLiteral("compensate")).toBool()
                                                   ? QStringLiteral("%1 уровней").arg(s.value(QStringLiteral("compensation")).toInt())
                                                   : QStringLiteral("нет")},
                {QStringLiteral("Режим работы ИО"), lab.eutMode},
                {QStringLiteral("Расположение"), lab.arrangement},
                {QStringLiteral("Критерий качества функционирования"), lab.criterion},
                {QStringLiteral("Начало"), When(j.started)},
                {QStringLiteral("Конец"), When(j.started.addMSecs(LastMs(j)))},
                {QStringLiteral("Состояние"), StateWords(j)}});
    QString rows;
    qint64 exposure = 0;
    int played = 0;
    QHash<int, QString> stops;
    QHash<int, QStringList> effects;
    QStringList allEffects;
    for (const QJsonObject& r : j.records) {
        const QString e = r.value(QStringLiteral("e")).toString();
        const int row = r.value(QStringLiteral("row")).toInt();
        if (e == QLatin1String("stop-answered"))
            stops.insert(row, QStringLiteral("остановка, ответ через %1 с")
                                  .arg(Num(r.value(QStringLiteral("waited_ms")).toDouble() / 1000.0, 1)));
        if (e == QLatin1String("effect")) {
            effects[row] << r.value(QStringLiteral("text")).toString();
            allEffects << QStringLiteral("%1 МГц: %2")
                              .arg(Num(r.value(QStringLiteral("mhz")).toDouble(), 3),
                                   r.value(QStringLiteral("text")).toString());
        }
    }
    for (const QJsonObject& r : j.records) {
        if (r.value(QStringLiteral("e")).toString() != QLatin1String("row")) continue;
        ++played;
        const qint64 on = qint64(r.value(QStringLiteral("on_ms")).toDouble());
        exposure += on;
        const auto at = [&](const char* key) {
            return QDateTime::fromString(r.value(QLatin1String(key)).toString(), Qt::ISODateWithMs)
                .toString(QStringLiteral("hh:mm:ss.zzz"));
        };
        rows += Row({Num(r.value(QStringLiteral("mhz")).toDouble(), 3),
                     QString::number(r.value(QStringLiteral("level")).toInt()), at("on_at"), at("off_at"),
                     Num(on / 1000.0, 1), stops.value(r.value(QStringLiteral("row")).toInt()),
                     effects.value(r.value(QStringLiteral("row")).toInt()).join(QStringLiteral("; "))});
    }
    b += QStringLiteral("<h2>Итог</h2>");
    b += Facts({{QStringLiteral("Выполнено строк"), QStringLiteral("%1 из %2").arg(played).arg(planned)},
                {QStringLiteral("Общее время воздействия"),
                 QStringLiteral("%1 с (%2)").arg(Num(exposure / 1000.0, 1), Duration(exposure))},
                {QStringLiteral("Наблюдаемые реакции"), lab.effects},
                {QStringLiteral("Отмечено во время испытания"), allEffects.join(QStringLiteral("; "))},
                {QStringLiteral("Заключение"), lab.verdict}});
    b += QStringLiteral("<h2>По частотам</h2>");
    b += Head({QStringLiteral("Частота, МГц"), QStringLiteral("Уровень"), QStringLiteral("Начало"),
               QStringLiteral("Конец"), QStringLiteral("Время, с"), QStringLiteral("Остановка"),
               QStringLiteral("Реакция ИО")}) +
         rows + QStringLiteral("</tbody></table>");
    out->html = Document(out->title, b);
    return true;
}

namespace {
// The report's text, font and charts in a document.
void Load(QTextDocument& doc, const Report& report) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(8.5);
    doc.setDefaultFont(font);
    for (auto it = report.images.begin(); it != report.images.end(); ++it)
        doc.addResource(QTextDocument::ImageResource, QUrl(it.key()), it.value());
    doc.setHtml(report.html);
}
}  // namespace

QImage FirstPage(const Report& report, int width) {
    QTextDocument doc;
    // Laid out on A4 with 15 mm margins at 96 dpi, then scaled to the width
    // asked for.
    Load(doc, report);
    const double mm = 96 / 25.4;
    doc.setPageSize(QSizeF((210 - 30) * mm, (297 - 30) * mm));
    QImage page(int(210 * mm), int(297 * mm), QImage::Format_RGB32);
    page.fill(Qt::white);
    {
        QPainter p(&page);
        p.translate(15 * mm, 15 * mm);
        doc.drawContents(&p, QRectF(QPointF(0, 0), doc.pageSize()));
    }
    return page.scaledToWidth(width, Qt::SmoothTransformation);
}

bool WriteReport(const Report& report, const QString& path, QString* error) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("html") || suffix == QLatin1String("htm")) {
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
            QStringLiteral("<!DOCTYPE html>\n<html lang=\"ru\"><head><meta charset=\"utf-8\">"
                           "<title>%1</title><style>body{font-family:'DejaVu Sans',sans-serif;"
                           "font-size:10pt} table.grid{border-collapse:collapse} "
                           "th{background:#e8e8f0}</style></head><body>%2</body></html>\n")
                .arg(Esc(report.title), body);
        QFile f(path);
        errno = 0;
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(html.toUtf8()) < 0 ||
            !f.flush()) {
            *error = QStringLiteral("не удалось записать %1: %2").arg(path, FileErrorText(f, errno));
            return false;
        }
        return true;
    }
    if (suffix != QLatin1String("pdf")) {
        *error = QStringLiteral("%1: the report is written as .pdf or .html").arg(path);
        return false;
    }
    {
        QFile probe(path);
        if (!probe.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            *error = QStringLiteral("не удалось записать %1: %2")
                         .arg(path, FileErrorText(probe, errno));
            return false;
        }
    }
    QTextDocument doc;
    Load(doc, report);
    {
        QPdfWriter pdf(path);
        pdf.setPageSize(QPageSize(QPageSize::A4));
        pdf.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
        pdf.setTitle(report.title);
        pdf.setCreator(QStringLiteral("ZUVA"));
        doc.print(&pdf);
    }
    if (QFileInfo(path).size() == 0) {
        *error = QStringLiteral("cannot write %1").arg(path);
        return false;
    }
    return true;
}

}  // namespace zuva
