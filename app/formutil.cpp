/*
 * Factory helpers that create a Qt widget under the given parent, give it an object name taken
 * from a Latin-1 C string and return it, plus CentrePanel, which positions a panel inside its
 * page.
 */
#include "formutil.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

namespace zuva {

QGroupBox* MakeGroup(QWidget* parent, const char* name, const QString& caption) {
    auto* g = new QGroupBox(caption, parent);
    g->setObjectName(QString::fromLatin1(name));
    return g;
}

QLabel* MakeLabel(QWidget* parent, const QString& text, const char* name) {
    auto* l = new QLabel(text, parent);
    // Only the label takes an optional name: a null pointer leaves its object name unset, while
    // the other helpers pass the name on unconditionally.
    if (name) l->setObjectName(QString::fromLatin1(name));
    return l;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

QComboBox* MakeList(QWidget* parent, const char* name, const QStringList& items, int index) {
    auto* c = new QComboBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    c->addItems(items);
    c->setCurrentIndex(index);
    return c;
}

void CentrePanel(QWidget* page, QWidget* panel) {
    const int left = (page->width() - panel->width()) / 2;
    const int top = (page->height() - panel->height() - 30) / 2;
    panel->move(qMax(0, left), qMax(0, top));
}

}  // namespace zuva
