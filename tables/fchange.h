#pragma once

#include <QDialog>

// Dialog of the manual table: replace equal levels by another value.
class TfmChange : public QDialog {
    Q_OBJECT
public:
    explicit TfmChange(QWidget* parent = nullptr);
    ~TfmChange() override;
};

extern TfmChange* fmChange;
