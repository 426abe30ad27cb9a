// The tool bar's pictures and the program's picture are drawn for the
// display's scale, not scaled up from small bitmaps.
#include <QImage>

#include "main_form_fixture.h"
#include "program_icon.h"

namespace partiva::gui_test {
namespace {

// Checks that the tool buttons' icons and the program's own picture come at full pixel size for
// the scale asked for, and are not blank. An empty pixmap can still have the right size, which is
// why HasInk looks for one pixel that is not fully transparent.
bool HasInk(const QPixmap& pixmap) {
  QImage image = pixmap.toImage();
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (image.pixelColor(x, y).alpha() > 0) return true;
    }
  }
  return false;
}

TEST_F(MainFormTest, ToolPicturesAreSharpAtEveryScale) {
  for (const char* name : {"SplitPageButton", "JoinPageButton", "LogPageButton", "ReadMeButton", "AboutButton"}) {
    QIcon icon = Tool(name)->icon();
    QSize logical = Tool(name)->iconSize();
    for (qreal scale : {1.0, 2.0}) {
      QPixmap pixmap = icon.pixmap(logical, scale);
      EXPECT_EQ(pixmap.size(), logical * scale) << name << " at " << scale;
      EXPECT_TRUE(HasInk(pixmap)) << name << " at " << scale;
    }
  }
}

TEST_F(MainFormTest, TheWindowShowsTheProgramsPicture) {
  // QIcon has no equality operator, so both icons are rendered at one size and their pixels
  // compared.
  EXPECT_EQ(form->windowIcon().pixmap(QSize(32, 32)).toImage(), PartivaIcon().pixmap(QSize(32, 32)).toImage());
}

TEST(ProgramPictureTest, DrawnAtTheScaleAskedFor) {
  QPixmap picture = PartivaPicture(32, 2.0);
  // 32 logical pixels at scale 2 are 64 device pixels.
  EXPECT_EQ(picture.size(), QSize(64, 64));
  EXPECT_EQ(picture.devicePixelRatio(), 2.0);
  EXPECT_TRUE(HasInk(picture));
  EXPECT_EQ(PartivaIcon().pixmap(QSize(48, 48), 2.0).size(), QSize(96, 96));
}

}  // namespace
}  // namespace partiva::gui_test
