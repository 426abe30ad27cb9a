// The program's picture (icons/partiva.svg, the same file the desktop menu
// shows), sharp at every scale.
#pragma once

#include <QIcon>
#include <QPixmap>

// For window icons.
QIcon PartivaIcon();
// side x side logical pixels drawn for a screen of the given pixel ratio.
QPixmap PartivaPicture(int side, qreal device_pixel_ratio);
