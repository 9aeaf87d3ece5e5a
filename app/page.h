#pragma once

#include <QWidget>

// A page form of the program: created once at start-up, docked as a tab while
// its side-bar section is current, floating and hidden otherwise, destroyed at
// exit. "Shown" here is the page's own state (docked and visible in its
// section), not whether its tab happens to be the active one.
class TPage : public QWidget {
    Q_OBJECT
public:
    TPage(const QString& objectName, const QString& caption, QWidget* parent = nullptr);

    bool PageShown() const { return shown_; }

    // Marks the page shown and runs its show handler (once per showing).
    void ShowForm();
    // Closes (hides) the page after its close handler.
    void CloseForm();

signals:
    void pageShown();
    void pageClosed();

protected:
    // The form's own show and close handlers.
    virtual void FormShow() {}
    virtual void FormClose() {}

private:
    bool shown_ = false;
};
