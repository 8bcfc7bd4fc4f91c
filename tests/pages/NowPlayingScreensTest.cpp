// Renders the Now Playing page (music and video layouts) and the Effects page for review.
// The PNGs go to <build>/tests/pages/screens/.
#include "PagesTestSupport.h"
#include "pages/ArtworkCache.h"
#include "pages/ArtworkView.h"
#include "pages/EffectsPage.h"
#include "pages/NowPlayingPage.h"
#include "pages/NowPlayingVideoSource.h"
#include "sharedui/OlvexTheme.h"
#include "support/TestTools.h"

#include <QBuffer>
#include <QDir>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QSet>
#include <QTest>

#include <gtest/gtest.h>

using namespace varnel;
using namespace varnel::test;

namespace {

void saveAndCheck(QWidget& widget, const QString& name)
{
    const QImage image = widget.grab().toImage();
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screens");
    QDir().mkpath(folder);
    ASSERT_TRUE(image.save(folder + QLatin1Char('/') + name));
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 7) {
        for (int x = 0; x < image.width(); x += 7)
            colours.insert(image.pixel(x, y));
    }
    EXPECT_GT(colours.size(), 40) << name.toStdString() << " looks blank";
}

// Returns encoded PNG bytes rather than an image, because that is what the artwork cache's loader
// hands back. The gradient covers the whole picture, which matters as a new QImage starts with
// undefined pixels.
QByteArray coverArt()
{
    QImage image(600, 600, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 600, 600);
    gradient.setColorAt(0, QColor(20, 40, 110));
    gradient.setColorAt(1, QColor(232, 194, 90));
    painter.fillRect(image.rect(), gradient);
    // Ends painting before the image is encoded, since the painter would otherwise stay active on
    // it until the function returns.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Reports a loaded, playing video without decoding anything. Tests set the public fields before
// they build the page. queue() returns a reference into this object, so it must outlive the page
// that uses it.
class PlayingVideo final : public NowPlayingVideoSource {
public:
    PlaybackQueue<Track> folder;
    PlaybackPresentation presentationValue = PlaybackPresentation::inlinePresentation();
    PlaybackPresentation presentation() const override { return presentationValue; }
    bool hasPlayer() const override { return true; }
    bool isPlaying() const override { return true; }
    const PlaybackQueue<Track>& queue() const override { return folder; }
    QWidget* createSurface(QWidget* parent) override
    {
        auto* surface = new QWidget(parent);
        // A plain child widget paints its palette's window brush only with this switched on;
        // without it the gradient would not appear.
        surface->setAutoFillBackground(true);
        QPalette palette = surface->palette();
        QLinearGradient gradient(0, 0, 640, 360);
        gradient.setColorAt(0, QColor(30, 60, 120));
        gradient.setColorAt(1, QColor(200, 120, 40));
        palette.setBrush(QPalette::Window, gradient);
        surface->setPalette(palette);
        return surface;
    }
};

class NowPlayingScreens : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        olvex::OlvexAppearance::setPolicy(olvex::OlvexAppearancePolicy::darkOnly);
        olvex::OlvexTheme::setSignature(olvex::OlvexSignature::gold);
        olvex::OlvexTheme::apply(*qApp);
    }
    // The page gets pointers to the fixture's members and to the video source, so it has to be
    // destroyed before them. Tests ensure this by declaring the source first and keeping the page
    // in a local variable.
    std::unique_ptr<NowPlayingPage> makePage(NowPlayingVideoSource& video)
    {
        NowPlayingPage::Models models;
        models.player = shell.player.get();
        models.bookmarks = &shell.bookmarks;
        models.library = &shell.library;
        models.history = &shell.history;
        models.hub = shell.hub.get();
        models.secure = &SecureMode::shared();
        models.secureLink = &shell.secure;
        models.artwork = &artwork;
        models.video = &video;
        auto page = std::make_unique<NowPlayingPage>(std::move(models));
        page->resize(1180, 760);
        page->show();
        return page;
    }

    ShellHarness shell;
    // The loader ignores the requested path and gives every track the same cover, so the generated
    // songs need no embedded picture.
    ArtworkCache artwork{[](const QString&) { return coverArt(); }};
};

TEST_F(NowPlayingScreens, MusicLayout)
{
    ASSERT_TRUE(pagesMedia().made);
    std::vector<Track> queue;
    const QStringList titles{"Blue Hour", "Copper Sky", "Driftwood", "Ember Lane", "Fable", "Glasswing"};
    for (int index = 0; index < titles.size(); ++index) {
        Track track = makeTrack(pagesMedia().songs[index], titles[index], QStringLiteral("The Test Tones"), QStringLiteral("Signals"));
        // Gives each track a different length, from 180 seconds for the first to 265 for the
        // sixth, although the generated files last one second.
        track.durationSeconds = 180 + 17 * index;
        queue.push_back(track);
    }
    NowPlayingVideoSource noVideo;
    auto page = makePage(noVideo);
    shell.player->play(queue, 1);
    shell.player->setCrossfadeSeconds(6);
    settle();
    // The cover has to be in place before the grab, or the picture could be saved without it.
    ASSERT_TRUE(waitFor([&] { return !page->artwork()->image().isNull(); }));
    saveAndCheck(*page, QStringLiteral("now-playing-music.png"));
}

TEST_F(NowPlayingScreens, VideoLayout)
{
    PlayingVideo video;
    for (int index = 0; index < 12; ++index)
        video.folder.items.push_back(makeTrack(QStringLiteral("/films/Holiday %1.mp4").arg(index + 1), QString()));
    // Indexes start at 0, so this selects "Holiday 3.mp4", with entries on both sides of it in the
    // queue.
    video.folder.currentIndex = 2;
    auto page = makePage(video);
    shell.hub->claim(NowPlayingHubCore::Source::Video);
    saveAndCheck(*page, QStringLiteral("now-playing-video.png"));
}

// The away card while the picture plays in the separate window: its line is shown whole.
TEST_F(NowPlayingScreens, VideoAwayCard)
{
    PlayingVideo video;
    video.presentationValue = PlaybackPresentation::poppedOut();
    auto page = makePage(video);
    shell.hub->claim(NowPlayingHubCore::Source::Video);
    settle();
    QLabel* away = nullptr;
    for (QLabel* label : page->findChildren<QLabel*>()) {
        // Requires visibility as well as the exact text, so a hidden label with the same words
        // does not count.
        if (label->text() == QStringLiteral("Playing in a separate window") && label->isVisible())
            away = label;
    }
    ASSERT_NE(away, nullptr);
    const QRect room = away->contentsRect();
    // Measures the wrapped text at the label's real width with 10000 pixels of height, in effect
    // unlimited, so the result is the height the text needs. The width check then catches a single
    // word too long to wrap.
    const QRect needed = away->fontMetrics().boundingRect(QRect(QPoint(0, 0), QSize(room.width(), 10000)),
                                                          int(away->alignment()) | Qt::TextWordWrap, away->text());
    EXPECT_LE(needed.width(), room.width());
    EXPECT_LE(needed.height(), room.height()) << "the text is cut";
    saveAndCheck(*page, QStringLiteral("now-playing-video-away.png"));
}

TEST_F(NowPlayingScreens, EffectsPage)
{
    // Starts from the player's current settings, so fields not set here keep their values. They
    // are applied before the page is built.
    EffectsSettings settings = shell.player->effects();
    settings.eqEnabled = true;
    settings.eqGains = EffectsSettings::presets()[1].gainsDb;
    settings.speed = 1.05;
    shell.player->setEffects(settings);
    EffectsPage page(*shell.player);
    page.resize(900, 820);
    page.show();
    saveAndCheck(page, QStringLiteral("effects.png"));
}

} // namespace
