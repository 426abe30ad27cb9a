// The pictures of the tool bar's buttons: SVG files in the program's
// resources (icons/*.svg).
#pragma once

#include <QIcon>

QIcon SplitIcon();
QIcon JoinIcon();
QIcon LogIcon();
QIcon ReadMeIcon();
QIcon AboutIcon();
