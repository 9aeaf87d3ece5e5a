#include "fmanualecal.h"

#include "app/formutil.h"
#include "app/numberedit.h"
#include "app/propbind.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

using namespace zuva;

TfmManualeCal* fmManualeCal = nullptr;

TfmManualeCal::TfmManualeCal(QWidget* parent)
    : TPage(QStringLiteral("fmManualeCal"), QStringLiteral("Ручная калибровка поля (F6)"), parent) {
    BuildControls();
    BindStoredProperties();
}

TfmManualeCal::~TfmManualeCal() {
    if (fmManualeCal == this) fmManualeCal = nullptr;
}

void TfmManualeCal::BuildControls() {
    auto* layout = new QHBoxLayout(this);
    GroupChart = new QWidget(this);
    GroupChart->setObjectName(QStringLiteral("GroupChart"));
    layout->addWidget(GroupChart);
    auto* chartLayout = new QHBoxLayout(GroupChart);
    chartLayout->setContentsMargins(0, 0, 0, 0);
    GroupParams = new QWidget(GroupChart);
    GroupParams->setObjectName(QStringLiteral("GroupParams"));
    auto* params = new QVBoxLayout(GroupParams);
    params->setContentsMargins(0, 0, 0, 0);

    GroupFile = MakeGroup(GroupParams, "GroupFile", QStringLiteral("Работа с файл параметров поля"));
    auto* gfile = new QHBoxLayout(GroupFile);
    fileManualeTable = new QLineEdit(GroupFile);
    fileManualeTable->setObjectName(QStringLiteral("fileManualeTable"));
    fileManualeTableBrowse = new QToolButton(GroupFile);
    fileManualeTableBrowse->setText(QStringLiteral("…"));
    gfile->addWidget(fileManualeTable, 1);
    gfile->addWidget(fileManualeTableBrowse);

    GroupFreq = MakeGroup(GroupParams, "GroupFreq", QStringLiteral("Параметры таблицы"));
    auto* gf = new QGridLayout(GroupFreq);
    cbTypeStep = new QCheckBox(QStringLiteral("Шаг в процентах"), GroupFreq);
    cbTypeStep->setObjectName(QStringLiteral("cbTypeStep"));
    cbTypeStep->setChecked(true);
    edDefLevel = new TNumberEdit(1, 1500, 3, GroupFreq);
    edDefLevel->setObjectName(QStringLiteral("edDefLevel"));
    edDefLevel->SetDisplay(0, 3, QStringLiteral("В/м"));
    edDefLevel->setValue(10);
    edStartFreq = new TNumberEdit(30, 6000, 3, GroupFreq);
    edStartFreq->setObjectName(QStringLiteral("edStartFreq"));
    edStartFreq->SetDisplay(0, 3, QStringLiteral("МГц"));
    edStartFreq->setValue(80);
    edEndFreq = new TNumberEdit(30, 6000, 3, GroupFreq);
    edEndFreq->setObjectName(QStringLiteral("edEndFreq"));
    edEndFreq->SetDisplay(0, 3, QStringLiteral("МГц"));
    edEndFreq->setValue(100);
    edStep = new TNumberEdit(0.001, 100, 3, GroupFreq);
    edStep->setObjectName(QStringLiteral("edStep"));
    edStep->SetDisplay(0, 3, QString());
    edStep->setValue(1);
    gf->addWidget(MakeLabel(GroupFreq, QStringLiteral("Уровень поля")), 0, 0);
    gf->addWidget(edDefLevel, 0, 1);
    gf->addWidget(MakeLabel(GroupFreq, QStringLiteral("Начальная")), 1, 0);
    gf->addWidget(edStartFreq, 1, 1);
    gf->addWidget(MakeLabel(GroupFreq, QStringLiteral("Конечная")), 2, 0);
    gf->addWidget(edEndFreq, 2, 1);
    gf->addWidget(MakeLabel(GroupFreq, QStringLiteral("Шаг")), 3, 0);
    gf->addWidget(edStep, 3, 1);
    gf->addWidget(cbTypeStep, 4, 0, 1, 2);

    params->addWidget(GroupFile);
    params->addWidget(GroupFreq);
    params->addStretch(1);
    GroupParams->setFixedWidth(260);
    chartLayout->addWidget(GroupParams);
    chartLayout->addStretch(1);
}

void TfmManualeCal::BindStoredProperties() {
    CPropStorage& s = CreateStorage(QStringLiteral("ManualeTable"));
    const QString p = QStringLiteral("GroupChart.GroupParams.");
    BindText(s, p + "GroupFile.fileManualeTable.<P>.Text", fileManualeTable);
    BindChecked(s, p + "GroupFreq.cbTypeStep.<P>.Checked", cbTypeStep);
    BindValue(s, p + "GroupFreq.edDefLevel.<P>.Value", edDefLevel);
    BindValue(s, p + "GroupFreq.edEndFreq.<P>.Value", edEndFreq);
    BindValue(s, p + "GroupFreq.edStartFreq.<P>.Value", edStartFreq);
    BindValue(s, p + "GroupFreq.edStep.<P>.Value", edStep);
}
