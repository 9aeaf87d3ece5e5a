/*
 * Shows the equipment register as an editable table and saves every edit straight to the register.
 * Fill rebuilds all rows from register_: a kind combo box, text cells for model, serial number and
 * the two dates, and a check cell for on-stand. Due dates that PastDue reports for today are
 * coloured. Cell edits arrive in CellChanged, which updates the matching item and calls Store. The
 * filling_ flag stops the cellChanged signals raised by Fill itself from being taken as edits. Add
 * and Remove change the item list, store it, then rebuild the whole table.
 */
#include "fequipment.h"

#include "platform/platform.h"
#include "widgets/formutil.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace zuva;

TfmEquipment* fmEquipment = nullptr;

namespace {
// Column indexes in table order; kColumns is their count and sizes the table.
enum Column { kKind, kModel, kSerial, kCalibrated, kDue, kOnStand, kColumns };
// The one pattern used both to show and to parse dates, so a date shown in a cell reads back
// unchanged.
const char* const kDateShown = "dd.MM.yyyy";
}  // namespace

TfmEquipment::TfmEquipment(QWidget* parent)
    : CPage(QStringLiteral("fmEquipment"), QStringLiteral("Реестр оборудования (F11)"), parent) {
    auto* layout = new QVBoxLayout(this);
    auto* title = MakeLabel(this, QStringLiteral("Оборудование лаборатории и стенда"));
    QFont tf = title->font();
    tf.setBold(true);
    tf.setPointSizeF(tf.pointSizeF() * 1.2);
    title->setFont(tf);
    layout->addWidget(title);
    auto* hint = MakeLabel(
        this, QStringLiteral("Отметьте «На стенде» у приборов этого стенда: журнал каждого прогона "
                             "и отчёт перечисляют их. Даты — ДД.ММ.ГГГГ. Прогон с прибором, срок "
                             "поверки которого истёк, начинается только после вопроса."));
    hint->setWordWrap(true);
    layout->addWidget(hint);
    // Starts with no rows; Fill sets the row count from the register.
    tbEquipment = new QTableWidget(0, kColumns, this);
    tbEquipment->setObjectName(QStringLiteral("tbEquipment"));
    tbEquipment->setHorizontalHeaderLabels(
        {QStringLiteral("Вид"), QStringLiteral("Модель"), QStringLiteral("Заводской №"),
         QStringLiteral("Поверен"), QStringLiteral("Действителен до"),
         QStringLiteral("На стенде")});
    tbEquipment->horizontalHeader()->setSectionResizeMode(kModel, QHeaderView::Stretch);
    tbEquipment->setColumnWidth(kKind, 190);
    tbEquipment->setColumnWidth(kSerial, 130);
    tbEquipment->setColumnWidth(kCalibrated, 100);
    tbEquipment->setColumnWidth(kDue, 120);
    layout->addWidget(tbEquipment, 1);
    auto* bar = new QHBoxLayout;
    btAdd = MakeButton(this, "btAdd", QStringLiteral("Добавить прибор"));
    btRemove = MakeButton(this, "btRemove", QStringLiteral("Удалить"));
    lbState = MakeLabel(this, QString(), "lbState");
    bar->addWidget(btAdd);
    bar->addWidget(btRemove);
    bar->addWidget(lbState, 1);
    layout->addLayout(bar);
    connect(btAdd, &QPushButton::clicked, this, [this] {
        EquipmentItem i;
        // New items cycle through the kind list by position: with 4 kinds and 5 items already
        // present, 5 % 4 = 1, so the new item gets the second kind.
        i.kind = EquipmentKinds().value(register_.items.size() % EquipmentKinds().size());
        i.onStand = true;
        register_.items.append(i);
        Store();
        Fill();
        // Puts the cursor on the model cell of the new last row, ready for typing.
        tbEquipment->setCurrentCell(tbEquipment->rowCount() - 1, kModel);
    });
    connect(btRemove, &QPushButton::clicked, this, [this] {
        const int row = tbEquipment->currentRow();
        // No current row, or a row past the item list, does nothing.
        if (row < 0 || row >= register_.items.size()) return;
        // Removal goes ahead only on an explicit Yes; any other answer leaves the register
        // untouched.
        if (Prompter().message(
                MsgIcon::Question, QStringLiteral("Внимание!"),
                QStringLiteral("Удалить из реестра: %1?").arg(register_.items[row].Words()),
                MsgYes | MsgNo) != MsgYes)
            return;
        register_.items.removeAt(row);
        Store();
        Fill();
    });
    connect(tbEquipment, &QTableWidget::cellChanged, this, &TfmEquipment::CellChanged);
}

TfmEquipment::~TfmEquipment() {
    if (fmEquipment == this) fmEquipment = nullptr;
}

void TfmEquipment::Reload() {
    QString error;
    // On failure the status label shows the reason; the table is filled from register_ either way.
    if (!register_.Load(&error))
        lbState->setText(QStringLiteral("Реестр не прочитан: ") + error);
    else
        lbState->setText(QString());
    Fill();
}

void TfmEquipment::Fill() {
    // Set for the whole rebuild, because placing items raises cellChanged and CellChanged must
    // ignore those signals.
    filling_ = true;
    // The row count follows the item count, so rows of removed items disappear.
    tbEquipment->setRowCount(int(register_.items.size()));
    const QDate today = Clock().now().date();
    for (int r = 0; r < register_.items.size(); ++r) {
        const EquipmentItem& i = register_.items[r];
        // A fresh combo box is made for every row on each Fill, replacing the cell widget from the
        // previous fill.
        auto* kind = new QComboBox(tbEquipment);
        kind->addItems(EquipmentKinds());
        // A stored kind that is not in the standard list is added, so the combo shows and keeps it
        // instead of falling back to the first entry.
        if (kind->findText(i.kind) < 0) kind->addItem(i.kind);
        // Set before the signal is connected, so showing the stored kind does not trigger a Store.
        kind->setCurrentText(i.kind);
        // The row index is captured by value, and the size check guards against a shorter list.
        // Kind changes go straight to Store, not through CellChanged.
        connect(kind, &QComboBox::currentTextChanged, this, [this, r](const QString& text) {
            if (r < register_.items.size()) register_.items[r].kind = text;
            Store();
        });
        tbEquipment->setCellWidget(r, kKind, kind);
        tbEquipment->setItem(r, kModel, new QTableWidgetItem(i.model));
        tbEquipment->setItem(r, kSerial, new QTableWidgetItem(i.serial));
        tbEquipment->setItem(
            r, kCalibrated, new QTableWidgetItem(i.calibrated.toString(QLatin1String(kDateShown))));
        auto* due = new QTableWidgetItem(i.due.toString(QLatin1String(kDateShown)));
        // Colours and tooltip are set only for a past-due date; other due cells keep the default
        // look.
        if (i.PastDue(today)) {
            due->setBackground(QColor(255, 0, 0));
            due->setForeground(QColor(255, 255, 0));
            due->setToolTip(QStringLiteral("Срок поверки истёк"));
        }
        tbEquipment->setItem(r, kDue, due);
        auto* onStand = new QTableWidgetItem;
        // The flags leave out ItemIsEditable, so this cell can only be checked or unchecked.
        onStand->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        onStand->setCheckState(i.onStand ? Qt::Checked : Qt::Unchecked);
        tbEquipment->setItem(r, kOnStand, onStand);
    }
    filling_ = false;
}

void TfmEquipment::CellChanged(int row, int column) {
    // Ignores signals raised during Fill and rows that have no item.
    if (filling_ || row < 0 || row >= register_.items.size()) return;
    EquipmentItem& i = register_.items[row];
    // Trimmed, so surrounding spaces never end up in a model, a serial number or a parsed date.
    const QString text = tbEquipment->item(row, column)->text().trimmed();
    switch (column) {
        case kModel:
            i.model = text;
            break;
        case kSerial:
            i.serial = text;
            break;
        case kCalibrated:
        case kDue: {
            // Empty text gives an invalid date, which is stored and clears that date. Only
            // non-empty text that fails the pattern is refused.
            const QDate d = QDate::fromString(text, QLatin1String(kDateShown));
            if (!text.isEmpty() && !d.isValid()) {
                Prompter().message(
                    MsgIcon::Warning, QStringLiteral("Внимание!"),
                    QStringLiteral("Дата «%1» не прочитана: нужен вид ДД.ММ.ГГГГ.").arg(text),
                    MsgOk);
                // Refilling restores the cell from the unchanged item, undoing the bad text;
                // nothing is stored.
                Fill();
                return;
            }
            (column == kDue ? i.due : i.calibrated) = d;
            break;
        }
        case kOnStand:
            // The on-stand column takes its value from the check state, not the text.
            i.onStand = tbEquipment->item(row, column)->checkState() == Qt::Checked;
            break;
        default:
            return;
    }
    Store();
    if (column == kDue) Fill();  // the colour follows the date
}

void TfmEquipment::Store() {
    QString error;
    // On success the label shows the register's path. On failure the label shows the reason, a
    // dialog reports it too, and register_ still holds the edit in memory.
    if (register_.Save(&error)) {
        lbState->setText(QStringLiteral("Реестр сохранён: ") + CEquipmentRegister::DefaultPath());
        return;
    }
    lbState->setText(QStringLiteral("Реестр не сохранён: ") + error);
    Prompter().message(MsgIcon::Error, QStringLiteral("Ошибка"),
                       QStringLiteral("Реестр оборудования не сохранён: %1").arg(error), MsgOk);
}
