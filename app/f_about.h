/*
 * Declares the splash window, with its child widgets as public fields so callers set them
 * directly, and the global fAbout pointing to its live instance.
 */
#pragma once

#include <QWidget>

class QLabel;
class QToolButton;

// The splash window shown while the program starts.
class TfAbout : public QWidget {
    Q_OBJECT
public:
    TfAbout(const QString& version, QWidget* owner);
    ~TfAbout() override;

    QLabel* Image1 = nullptr;
    QLabel* RxLabel1 = nullptr;
    QLabel* lbLoading = nullptr;
    QToolButton* sbClose = nullptr;

    void CloseClick();

protected:
    void closeEvent(QCloseEvent* event) override;
};

extern TfAbout* fAbout;
