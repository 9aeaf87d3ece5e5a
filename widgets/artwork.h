#pragma once

#include <QIcon>
#include <QList>
#include <QPixmap>

// The program's own pictures, drawn at run time.
namespace artwork {

// The ten side-bar icons (ElImageListMain), indices 0 to 9: wiring diagram,
// field probe, generator, amplifier, automatic calibration, manual
// calibration, saturation check, immunity test, report, help.
QList<QIcon> SideBarIcons();
QPixmap SideBarIcon(int index, int size = 32);

// The splash picture, 515 x 254: logo, name and version.
QPixmap SplashPicture(const QString& version);

// The wiring diagram of the stand, 700 x 430.
QPixmap WiringDiagram();

// The probe positions of the uniform field area for 4, 5, 9 or 16 points,
// 171 x 162 (scaled by `scale`). Frame 0: idle (numbered points); frame k:
// points before k done (green), k being measured (orange), k + 1 next (yellow).
QPixmap PointPicture(int points, int frame, double scale = 1.0);

// The application icon.
QIcon AppIcon();

}  // namespace artwork
