/*
 * Turns a symbol name into a tinted bitmap: the name is looked up in kSymbolFiles, its SVG is
 * rasterised at device pixels, recoloured and cached for later calls with the same inputs. paint()
 * goes through render(), and render() through resourcePath(), so the table is the one source of
 * names. The cache and the set of warned names are unguarded statics, which is why calls must stay
 * on one thread.
 */
#include "sharedui/OlvexIcons.h"

#include <QHash>
#include <QPaintDevice>
#include <QPainter>
#include <QSet>
#include <QSvgRenderer>

namespace olvex::OlvexIcons {

namespace {

// Counts images, not bytes. An insert that finds 512 entries empties the whole cache first.
constexpr int kMaxCachedImages = 512;

QHash<QString, QImage>& imageCache()
{
    static QHash<QString, QImage> cache;
    return cache;
}

} // namespace

bool contains(const QString& symbol) { return !resourcePath(symbol).isEmpty(); }

QString resourcePath(const QString& symbol)
{
    const QByteArray name = symbol.toLatin1();
    for (const OlvexSymbolFile& entry : kSymbolFiles) {
        if (entry.symbol == std::string_view(name.constData(), size_t(name.size())))
            return QStringLiteral(":/icons/%1.svg")
                .arg(QLatin1StringView(entry.file.data(), qsizetype(entry.file.size())));
    }
    return {};
}

QStringList symbolNames()
{
    QStringList names;
    for (const OlvexSymbolFile& entry : kSymbolFiles)
        names << QString::fromLatin1(entry.symbol.data(), qsizetype(entry.symbol.size()));
    return names;
}

QImage render(const QString& symbol, const QSizeF& sizePx, const QColor& tint, qreal devicePixelRatio)
{
    QString path = resourcePath(symbol);
    if (path.isEmpty()) {
        static QSet<QString> warned;
        if (!warned.contains(symbol)) {
            warned.insert(symbol);
            qWarning("olvex: no icon for symbol \"%s\"", qUtf8Printable(symbol));
        }
        // OlvexSymbol checks this name during compilation, so the fallback path cannot be empty.
        path = resourcePath(OlvexSymbol("questionmark"));
    }
    // Rounded to whole device pixels: 15 at ratio 1.25 is 18.75 and becomes 19.
    const QSize pixels = (sizePx * devicePixelRatio).toSize();
    // The path stands for the symbol, so names that share an SVG share an image. The ratio is
    // needed besides the pixel size: 16 px at ratio 2 and 32 px at ratio 1 are both 32 pixels, but
    // the returned images carry different ratios.
    const QString key = QStringLiteral("%1|%2x%3|%4|%5")
                            .arg(path)
                            .arg(pixels.width())
                            .arg(pixels.height())
                            .arg(tint.name(QColor::HexArgb))
                            .arg(devicePixelRatio);
    QHash<QString, QImage>& cache = imageCache();
    if (const auto found = cache.constFind(key); found != cache.constEnd())
        return *found;

    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QSvgRenderer renderer(path);
    if (renderer.isValid() && !pixels.isEmpty()) {
        QSizeF fitted = renderer.defaultSize();
        fitted.scale(QSizeF(pixels), Qt::KeepAspectRatio);
        // Centres the drawing: a square one in 40 by 20 pixels becomes 20 by 20 with its left edge
        // at 10.
        const QRectF target((pixels.width() - fitted.width()) / 2, (pixels.height() - fitted.height()) / 2,
                            fitted.width(), fitted.height());
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, target);
        // The SVGs draw in one colour; keep their coverage and take the tint.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), tint);
    }
    // Set after drawing, because a painter on an image with a ratio scales by it, and `target` is
    // already in device pixels.
    image.setDevicePixelRatio(devicePixelRatio);
    if (cache.size() >= kMaxCachedImages)
        cache.clear();
    cache.insert(key, image);
    return image;
}

void paint(QPainter& painter, const QRectF& rect, const QString& symbol, const QColor& tint)
{
    // An inactive painter has no device, so the ratio falls back to 1.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QImage image = render(symbol, rect.size(), tint, ratio);
    painter.drawImage(rect.topLeft(), image);
}

} // namespace olvex::OlvexIcons
