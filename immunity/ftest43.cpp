#include "ftest43.h"

#include "app/formutil.h"
#include "app/numberedit.h"
#include "app/propbind.h"
#include "instruments/modulation.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

using namespace zuva;

TfmTest43* fmTest43 = nullptr;

TfmTest43::TfmTest43(QWidget* parent)
    : TPage(QStringLiteral("fmTest43"),
            QStringLiteral("Проведение испытания на устойчивость к электромагнитному полу (F8)"),
            parent) {
    BuildControls();
    BindStoredProperties();
    cbModChange();
}

TfmTest43::~TfmTest43() {
    if (fmTest43 == this) fmTest43 = nullptr;
}

void TfmTest43::BuildControls() {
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

    GroupFile = MakeGroup(GroupParams, "GroupFile", QStringLiteral("Файл калибровки"));
    auto* gfile = new QHBoxLayout(GroupFile);
    fileTestTable = new QLineEdit(GroupFile);
    fileTestTable->setObjectName(QStringLiteral("fileTestTable"));
    fileTestTable->setReadOnly(true);
    gfile->addWidget(fileTestTable);

    GroupFreq = MakeGroup(GroupParams, "GroupFreq", QStringLiteral("Параметры испытания"));
    auto* gf = new QGridLayout(GroupFreq);
    cbMod = MakeList(GroupFreq, "cbMod", ModulationNames(), 0);
    ceDEPT = new TNumberEdit(1, 100, 1, GroupFreq);
    ceDEPT->setObjectName(QStringLiteral("ceDEPT"));
    ceDEPT->SetDisplay(0, 1, QStringLiteral("%"));
    ceDEPT->setValue(80);
    cbKompMod = new QCheckBox(QStringLiteral("Компенсация"), GroupFreq);
    cbKompMod->setObjectName(QStringLiteral("cbKompMod"));
    edKompMod = new TIntEdit(0, 255, GroupFreq);
    edKompMod->setObjectName(QStringLiteral("edKompMod"));
    edKompMod->setValue(12);
    edUpdatePeriod = MakeList(GroupFreq, "edUpdatePeriod",
                              {"200", "300", "500", "1000", "2000", "3000", "5000", "10000"}, 3);
    gf->addWidget(MakeLabel(GroupFreq, QStringLiteral("Время измерения")), 0, 0);
    gf->addWidget(edUpdatePeriod, 0, 1);
    gf->addWidget(MakeLabel(GroupFreq, QStringLiteral("Тип")), 1, 0);
    gf->addWidget(cbMod, 1, 1);
    gf->addWidget(MakeLabel(GroupFreq, QStringLiteral("Глубина")), 2, 0);
    gf->addWidget(ceDEPT, 2, 1);
    gf->addWidget(cbKompMod, 3, 0);
    gf->addWidget(edKompMod, 3, 1);
    connect(cbMod, &QComboBox::currentIndexChanged, this, &TfmTest43::cbModChange);

    params->addWidget(GroupFile);
    params->addWidget(GroupFreq);
    params->addStretch(1);
    GroupParams->setFixedWidth(260);
    chartLayout->addWidget(GroupParams);
    chartLayout->addStretch(1);
}

void TfmTest43::BindStoredProperties() {
    CPropStorage& s = CreateStorage(QStringLiteral("TestTable"));
    s.AfterLoadProps = [this] { PropStorageEh1AfterLoadProps(); };
    const QString p = QStringLiteral("GroupChart.GroupParams.");
    BindText(s, p + "GroupFile.fileTestTable.<P>.Text", fileTestTable);
    BindChecked(s, p + "GroupFreq.cbKompMod.<P>.Checked", cbKompMod);
    BindItemIndex(s, p + "GroupFreq.cbMod.<P>.ItemIndex", cbMod);
    BindValue(s, p + "GroupFreq.ceDEPT.<P>.Value", ceDEPT);
    BindValue(s, p + "GroupFreq.edKompMod.<P>.Value", edKompMod);
    BindItemIndex(s, p + "GroupFreq.edUpdatePeriod.<P>.ItemIndex", edUpdatePeriod);
}

void TfmTest43::cbModChange() {
    const bool enable = cbMod->currentIndex() != 0;
    cbKompMod->setEnabled(enable);
    edKompMod->setEnabled(enable);
}

void TfmTest43::PropStorageEh1AfterLoadProps() { cbModChange(); }
