/*
 * Checks the text-valued serial settings: parity and flow control must exactly match one of the
 * listed lowercase words, with no case folding.
 */
#include "serialsettings.h"

namespace zuva {

bool SerialSettings::ValidParity(const QString& v) {
    return v == QLatin1String("none") || v == QLatin1String("even") || v == QLatin1String("odd") ||
           v == QLatin1String("mark") || v == QLatin1String("space");
}

bool SerialSettings::ValidFlowControl(const QString& v) {
    return v == QLatin1String("hardware") || v == QLatin1String("software") ||
           v == QLatin1String("none");
}

// A port name is 1 to 255 characters. Code points below 0x20 and DEL fail, while all other
// characters pass, including non-ASCII ones.
bool SerialSettings::ValidPort(const QString& v) {
    if (v.isEmpty() || v.size() > 255) return false;
    for (QChar c : v)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) return false;
    return true;
}

}  // namespace zuva
