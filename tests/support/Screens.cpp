/*
 * Renders a widget to a PNG after checking that the picture isn't blank. The blank check doesn't
 * stop the save, so a suspicious picture can still be looked at.
 */
#include "support/Screens.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <gtest/gtest.h>

namespace varnel::test {

void saveScreen(QWidget& widget, const QString& name)
{
    widget.show();
    QCoreApplication::processEvents();
    const QPixmap shot = widget.grab();
    ASSERT_FALSE(shot.isNull()) << name.toStdString();
    const QImage image = shot.toImage();
    // Not a single flat colour: something was drawn over the backdrop.
    int differing = 0;
    // Every third pixel each way is compared with the one at (1, 1); a 300x300 image gives 10000
    // samples.
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3)
            differing += image.pixel(x, y) != image.pixel(1, 1) ? 1 : 0;
    EXPECT_GT(differing, 100) << name.toStdString();
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screens");
    QDir().mkpath(folder);
    EXPECT_TRUE(shot.save(folder + QLatin1Char('/') + name + QStringLiteral(".png"))) << name.toStdString();
}

} // namespace varnel::test
