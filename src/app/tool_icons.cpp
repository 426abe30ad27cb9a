#include "tool_icons.h"

#include <QString>

namespace {

// Qt's SVG icon engine draws the picture afresh at every size and display
// scale, so it stays sharp at 2x.
QIcon Picture(const char* name) { return QIcon(QString(":/icons/%1.svg").arg(name)); }

}  // namespace

QIcon SplitIcon() { return Picture("split"); }
QIcon JoinIcon() { return Picture("join"); }
QIcon LogIcon() { return Picture("log"); }
QIcon ReadMeIcon() { return Picture("readme"); }
QIcon AboutIcon() { return Picture("about"); }
