// The pictures of the tool bar's buttons, drawn in code so the program needs
// no image files beside it.
#pragma once

#include <QIcon>

QIcon SplitIcon();
QIcon JoinIcon();
QIcon LogIcon();
QIcon ReadMeIcon();
QIcon AboutIcon();
