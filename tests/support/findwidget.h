#pragma once

// A page's widget by its object name (the name its settings are stored
// under): how the page objects reach what a page keeps to itself.

#include <QObject>
#include <QString>

#include <cstdlib>
#include <cstdio>

template <typename T>
T* FindWidget(const QObject* page, const char* name) {
    T* w = page->findChild<T*>(QString::fromLatin1(name));
    if (!w) {
        std::fprintf(stderr, "%s has no %s\n", qPrintable(page->objectName()), name);
        std::abort();
    }
    return w;
}
