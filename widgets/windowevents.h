#pragma once

namespace zuva {

// Lets a blocking wait handle the window system's events other than the
// operator's input (windows get mapped, exposed and painted), straight from
// the window system's queue. Installed once the application object exists.
void InstallWindowEventPump();

}  // namespace zuva
