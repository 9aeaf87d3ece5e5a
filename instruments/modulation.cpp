/*
 * Lists the display names of the twelve modulation entries in the index order that
 * ModulationCommands takes: 0 is off, 1–4 are amplitude modulation and 5–11 are pulse modulation.
 */
#include "modulation.h"

namespace zuva {

QStringList ModulationNames() {
    return {QStringLiteral("Выкл"),
            QStringLiteral("АМ 1 кГц"),
            QStringLiteral("АМ 400 Гц"),
            QStringLiteral("АМ 50 Гц"),
            QStringLiteral("АМ 2 Гц"),
            QStringLiteral("Импульс 1 Гц"),
            QStringLiteral("Импульс 100 Гц 1/2"),
            QStringLiteral("Импульс 100 Гц 1/24"),
            QStringLiteral("Импульс 200 Гц"),
            QStringLiteral("Импульс 200 Гц 1/8"),
            QStringLiteral("Импульс 217 Гц 1/8"),
            QStringLiteral("Импульс 1 кГц 1/2")};
}

}  // namespace zuva
