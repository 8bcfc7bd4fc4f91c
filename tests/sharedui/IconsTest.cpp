// The symbol registry: every registered name has its SVG and draws in the tint.

#include "KitTestSupport.h"

#include "sharedui/OlvexIcons.h"

#include "support/TempDir.h"

#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QSvgRenderer>

namespace olvex {
namespace {

// Counts pixels close to `tint` and any pixel of another colour.
std::pair<int, int> tintedCoverage(const QImage& image, const QColor& tint)
{
    int tinted = 0;
    int other = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor colour = image.pixelColor(x, y);
            // Soft edges and the empty background are passed over, so both counts cover nearly
            // opaque pixels.
            if (colour.alpha() < 200)
                continue;
            if (test::colorNear(colour, tint, 2))
                ++tinted;
            else
                ++other;
        }
    }
    return {tinted, other};
}

TEST(OlvexIconsTest, EveryRegisteredSymbolHasADrawableSvg)
{
    const QColor tint(0x3e, 0xa0, 0xff);
    for (const QString& symbol : OlvexIcons::symbolNames()) {
        SCOPED_TRACE(symbol.toStdString());
        const QString path = OlvexIcons::resourcePath(symbol);
        // A missing file ends the test here, since nothing after it could be drawn; the later
        // checks let the loop go on to the next symbol.
        ASSERT_TRUE(QFile::exists(path)) << path.toStdString();
        EXPECT_TRUE(QSvgRenderer(path).isValid());
        const auto [tinted, other] = tintedCoverage(OlvexIcons::render(symbol, QSizeF(24, 24), tint), tint);
        // A valid SVG can still draw nothing, which the validity check above would not notice. The
        // zero below then proves that no shape keeps a colour of its own instead of the tint.
        EXPECT_GT(tinted, 8);
        EXPECT_EQ(other, 0);
    }
}

TEST(OlvexIconsTest, UnknownSymbolDrawsTheQuestionMark)
{
    EXPECT_FALSE(OlvexIcons::contains(QStringLiteral("no.such.symbol")));
    EXPECT_TRUE(OlvexIcons::resourcePath(QStringLiteral("no.such.symbol")).isEmpty());
    // Both images need the same size and tint, because they are compared pixel by pixel.
    const QImage unknown = OlvexIcons::render(QStringLiteral("no.such.symbol"), QSizeF(20, 20), Qt::white);
    const QImage question = OlvexIcons::render(QStringLiteral("questionmark"), QSizeF(20, 20), Qt::white);
    EXPECT_EQ(unknown, question);
}

// Symbols named for a circle draw one: a ring through the left and right edge midpoints.
TEST(OlvexIconsTest, CircledSymbolsDrawTheirRing)
{
    for (const char* symbol : {"arrow.down.circle", "play.circle", "checkmark.circle", "info.circle"}) {
        SCOPED_TRACE(symbol);
        const QImage image = OlvexIcons::render(QString::fromLatin1(symbol), QSizeF(48, 48), Qt::white);
        // Columns 6 and 41 mirror each other in a 48 px image (47 - 6 = 41), and row 24 is its
        // middle.
        EXPECT_GT(image.pixelColor(6, 24).alpha(), 128);
        EXPECT_GT(image.pixelColor(41, 24).alpha(), 128);
    }
}

TEST(OlvexIconsTest, RendersAtTheDevicePixelRatio)
{
    const QImage image = OlvexIcons::render(QStringLiteral("play.fill"), QSizeF(18, 18), Qt::white, 2);
    // The size is in device pixels: 18 × 2 = 36. The ratio stored in the image keeps its logical
    // size at 18.
    EXPECT_EQ(image.size(), QSize(36, 36));
    EXPECT_EQ(image.devicePixelRatio(), 2);
}

// Symbol names as the sources write them: OlvexSymbol("…") anywhere, and any symbol-shaped
// literal on a line that hands a symbol to the kit (OlvexIcons calls, systemImage, a symbol).
QMap<QString, QString> symbolNamesInSources()
{
    // Takes whatever stands between the quotes, even capitals or nothing, so a misspelt name is
    // still collected and fails later.
    static const QRegularExpression wrapped(QStringLiteral(R"re(OlvexSymbol\("([^"]*)"\))re"));
    static const QRegularExpression symbolLine(QStringLiteral(R"re(OlvexIcons::|[sS]ystemImage|\b[sS]ymbol\b)re"));
    // Lower-case words and digits joined by dots. On a line matched by the pattern above, each
    // such literal counts as a symbol, so an unrelated one like "open" there would fail the test
    // too.
    static const QRegularExpression literal(QStringLiteral(R"re("([a-z0-9]+(?:\.[a-z0-9]+)*)")re"));
    QMap<QString, QString> found; // name → first file:line using it
    QDirIterator files(varnel::test::sourcePath(QStringLiteral("src")), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        if (path.endsWith(QLatin1String("sharedui/OlvexIcons.h")))
            continue; // the registry itself
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        for (qsizetype index = 0; index < lines.size(); ++index) {
            const QString& line = lines[index];
            QStringList names;
            for (const QRegularExpressionMatch& match : wrapped.globalMatch(line))
                names << match.captured(1);
            if (symbolLine.match(line).hasMatch()) {
                for (const QRegularExpressionMatch& match : literal.globalMatch(line))
                    names << match.captured(1);
            }
            // The lookup falls back to the current place only for a name not yet in the map, so
            // inserting again keeps the place met first. A hit at index 11 of src/sharedui/A.cpp
            // is recorded as "sharedui/A.cpp:12".
            for (const QString& name : names)
                found.insert(name, found.value(name, path.section(QLatin1Char('/'), -2) + QLatin1Char(':') + QString::number(index + 1)));
        }
    }
    return found;
}

TEST(OlvexIconsTest, EverySymbolNamedInTheSourcesResolves)
{
    const QMap<QString, QString> used = symbolNamesInSources();
    // An empty scan would let the loop below pass without checking anything, so one name known to
    // be in use must turn up first.
    ASSERT_TRUE(used.contains(QStringLiteral("macwindow"))) << "the scan missed the tray's symbols";
    for (auto it = used.cbegin(); it != used.cend(); ++it)
        EXPECT_TRUE(OlvexIcons::contains(it.key())) << "\"" << it.key().toStdString() << "\" at " << it.value().toStdString();
}

// Checked while compiling: the lookup must work in constant expressions, and a near miss in
// spelling must not count as known.
static_assert(isKnownSymbol("gearshape") && !isKnownSymbol("gear.shape"));

} // namespace
} // namespace olvex
