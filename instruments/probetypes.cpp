/*
 * Formats a double in general notation with up to fifteen significant digits.
 */
#include "probetypes.h"

namespace zuva {

QString GeneralNumber(double v) {
    return QString::number(v, 'g', 15);
}

}  // namespace zuva
