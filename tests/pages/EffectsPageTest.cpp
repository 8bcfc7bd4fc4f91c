/*
 * Checks the effects page from its number texts up to its saved settings. The first tests call
 * static functions and need no page; the later ones work the page's widgets and read the outcome
 * from the player's effects, or change the effects and read the page. Each of those gets its own
 * ShellHarness and page. The last test takes these down by hand, because what it checks is written
 * only by the time they are gone.
 */
#include "PagesTestSupport.h"
#include "pages/EffectsPage.h"
#include "pages/VerticalGainSlider.h"
#include "playback/PlaybackDefaultsKeys.h"
#include "sharedui/OlvexTheme.h"
#include "support/TestTools.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGraphicsOpacityEffect>
#include <QLocale>
#include <QMenu>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <clocale>

using namespace varnel;
using namespace varnel::test;

namespace {

struct TextCase {
    double value;
    const char* text;
};

// Halves round to the even neighbour: 1.5 and 2.5 both give 2, and -11.5 gives -12. The sign
// follows the value before rounding, so 0.5 reads "+0" and -0.5 reads "-0"; only an exact 0 has no
// sign.
TEST(EffectsTexts, GainsHalvesGoToTheEvenNeighbour)
{
    for (const TextCase& c : {TextCase{0, "0"}, TextCase{3, "+3"}, TextCase{-3, "-3"}, TextCase{0.5, "+0"}, TextCase{-0.5, "-0"},
                              TextCase{1.5, "+2"}, TextCase{2.5, "+2"}, TextCase{12, "+12"}, TextCase{-11.5, "-12"}})
        EXPECT_EQ(EffectsPage::gainText(c.value), QString::fromLatin1(c.text)) << c.value;
}

TEST(EffectsTexts, BandLabelsSpeedPitchAndAmount)
{
    QStringList labels;
    for (const EQBandPlan& band : EQBandPlan::tenBand())
        labels << EffectsPage::bandLabel(band.frequency);
    EXPECT_EQ(labels, (QStringList{"32", "64", "125", "250", "500", "1k", "2k", "4k", "8k", "16k"}));

    EXPECT_EQ(EffectsPage::speedText(1), QStringLiteral("1.00×"));
    EXPECT_EQ(EffectsPage::speedText(1.05), QStringLiteral("1.05×"));
    EXPECT_EQ(EffectsPage::speedText(0.5), QStringLiteral("0.50×"));

    // Cents are cut towards zero to whole semitones: 150 gives +1, -150 gives -1, and -99 gives 0
    // rather than -1. Unlike the gains, the sign follows the cut value, so a pitch that ends at 0
    // shows none.
    for (const TextCase& c : {TextCase{1200, "+12 st"}, TextCase{-1200, "-12 st"}, TextCase{150, "+1 st"}, TextCase{-150, "-1 st"},
                              TextCase{99, "0 st"}, TextCase{-99, "0 st"}, TextCase{0, "0 st"}})
        EXPECT_EQ(EffectsPage::pitchText(c.value), QString::fromUtf8(c.text)) << c.value;
    EXPECT_EQ(EffectsPage::amountText(30), QStringLiteral("30%"));
    // The percentage is cut as well, not rounded, so 97.9 stays at 97%.
    EXPECT_EQ(EffectsPage::amountText(97.9), QStringLiteral("97%"));
}

// Qt's default locale and the C library's numeric locale are separate settings, so both are
// switched to German. Both are put back at the end, since they are global to the process and would
// reach later tests. Where the system has no de_DE.UTF-8, setlocale changes nothing and only the
// Qt half is exercised.
TEST(EffectsTexts, TheNumbersReadTheSameInALocaleWithADecimalComma)
{
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    EXPECT_EQ(EffectsPage::speedText(1.05), QStringLiteral("1.05×"));
    EXPECT_EQ(EffectsPage::gainText(2.5), QStringLiteral("+2"));
    std::setlocale(LC_NUMERIC, "C");
    QLocale::setDefault(before);
}

TEST(VerticalGainSliderMapping, MapsThePointerAndSnapsToHalfDecibels)
{
    // Positions beyond either end are held at the limit, so -30 gives 12 and 160 gives -12. The
    // pair near the middle sits just past the snapping border: 12 - 48.9583 × 0.24 is slightly
    // over 0.25 and goes to 0.5, while y = 49.5 gives 0.12 and falls back to 0.
    struct Case {
        double y;
        double expected;
    };
    // 100 high over -12…12: the middle is 0 dB, one pixel is 0.24 dB.
    for (const Case& c : {Case{-30, 12}, Case{0, 12}, Case{100, -12}, Case{160, -12}, Case{50, 0}, Case{25, 6},
                          Case{48.9583, 0.5}, Case{51.0417, -0.5}, Case{49.5, 0}})
        EXPECT_EQ(VerticalGainSlider::valueAt(c.y, 100, -12, 12), c.expected) << c.y;
}

class EffectsPageTest : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, so policy, signature and theme are in place
    // before a page is built.
    static void SetUpTestSuite()
    {
        olvex::OlvexAppearance::setPolicy(olvex::OlvexAppearancePolicy::darkOnly);
        olvex::OlvexTheme::setSignature(olvex::OlvexSignature::gold);
        olvex::OlvexTheme::apply(*qApp);
    }
    void SetUp() override
    {
        page = std::make_unique<EffectsPage>(*shell.player);
        // The mouse tests take their points from the sliders' width and height, so the page gets a
        // fixed size and is shown first.
        page->resize(900, 820);
        page->show();
    }
    // Goes through the menu's own actions, as a user's choice would. A name that matches nothing
    // triggers nothing, and the caller's next expectation then fails.
    void choosePreset(const QString& name)
    {
        for (QAction* action : page->presetMenu()->menu()->actions()) {
            if (action->text() == name)
                action->trigger();
        }
    }
    // A widget without an opacity effect counts as fully opaque, so callers needn't care whether
    // the page removes the effect or sets it to 1.
    static double opacityOf(QWidget* widget)
    {
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect());
        return effect ? effect->opacity() : 1.0;
    }

    ShellHarness shell;
    // Declared after the shell so that it is destroyed first: the page is built on the shell's
    // player.
    std::unique_ptr<EffectsPage> page;
};

TEST_F(EffectsPageTest, PresetsNameTheGainsAndCustomTakesOverWhenABandMoves)
{
    EXPECT_EQ(page->presetMenu()->text(), QStringLiteral("Flat"));
    EXPECT_FALSE(page->equalizerReset()->isEnabled());
    EXPECT_FALSE(page->equalizerSwitch()->isChecked());
    EXPECT_DOUBLE_EQ(opacityOf(page->bandRow()), 0.45);

    choosePreset(QStringLiteral("Rock"));
    // Choosing a preset sets its gains and also turns on the equaliser, which was off until here.
    EXPECT_EQ(shell.player->effects().eqGains, EffectsSettings::presets()[1].gainsDb);
    EXPECT_TRUE(shell.player->effects().eqEnabled);
    EXPECT_EQ(page->presetMenu()->text(), QStringLiteral("Rock"));
    EXPECT_TRUE(page->equalizerReset()->isEnabled());
    EXPECT_TRUE(page->equalizerSwitch()->isChecked());
    EXPECT_DOUBLE_EQ(opacityOf(page->bandRow()), 1.0);
    EXPECT_EQ(page->bandGainText(0), QStringLiteral("+5"));

    VerticalGainSlider* band = page->bandSlider(0);
    // Half the height is the middle of the scale, so the click puts the band at 0 dB after
    // snapping.
    QTest::mouseClick(band, Qt::LeftButton, {}, QPoint(band->width() / 2, band->height() / 2));
    EXPECT_EQ(page->presetMenu()->text(), QStringLiteral("Custom"));
    EXPECT_EQ(shell.player->effects().eqGains[0], 0);
    EXPECT_EQ(page->bandGainText(0), QStringLiteral("0"));

    // Back to the preset's gain restores its name.
    EffectsSettings settings = shell.player->effects();
    // 5 is the gain Rock gives band 0. The name comes from comparing gains, not from remembering
    // the last choice, so a change made through the player brings it back too.
    settings.eqGains[0] = 5;
    shell.player->setEffects(settings);
    EXPECT_EQ(page->presetMenu()->text(), QStringLiteral("Rock"));

    // Reset leaves the switch as it is.
    page->equalizerSwitch()->click();
    ASSERT_FALSE(shell.player->effects().eqEnabled);
    page->equalizerReset()->click();
    EXPECT_EQ(page->presetMenu()->text(), QStringLiteral("Flat"));
    EXPECT_FALSE(shell.player->effects().eqEnabled);
}

// The drag leaves the slider by 40 pixels at both ends and the gain stays at the limit, 12 or -12.
// The player is checked during the drag, so the moves must take effect before the release.
TEST_F(EffectsPageTest, BandsFollowThePointerAboveAndBelowAndADoubleClickSetsZero)
{
    VerticalGainSlider* band = page->bandSlider(4);
    const int x = band->width() / 2;
    QTest::mousePress(band, Qt::LeftButton, {}, QPoint(x, band->height() / 2));
    QTest::mouseMove(band, QPoint(x, -40));
    EXPECT_EQ(shell.player->effects().eqGains[4], 12);
    QTest::mouseMove(band, QPoint(x, band->height() + 40));
    EXPECT_EQ(shell.player->effects().eqGains[4], -12);
    QTest::mouseRelease(band, Qt::LeftButton, {}, QPoint(x, band->height() + 40));
    EXPECT_EQ(band->value(), -12);

    // With the equaliser off the row is dimmed but still works.
    ASSERT_FALSE(shell.player->effects().eqEnabled);
    // The point is near the top, where a plain click would give a high gain, so 0 can only come
    // from the double click.
    QTest::mouseDClick(band, Qt::LeftButton, {}, QPoint(x, 2));
    EXPECT_EQ(shell.player->effects().eqGains[4], 0);
    EXPECT_EQ(band->value(), 0);
}

TEST_F(EffectsPageTest, SpeedPitchAndReverbWriteExactValuesAndReset)
{
    EXPECT_EQ(page->speedLabelText(), QStringLiteral("1.00×"));
    EXPECT_FALSE(page->speedPitchReset()->isEnabled());
    // One slider step is 0.05, so 21 is 1.05. The comparison is exact, so a speed carrying a small
    // floating-point error would fail.
    page->speedSlider()->setValue(21);
    EXPECT_EQ(shell.player->effects().speed, 1.05);
    EXPECT_EQ(page->speedLabelText(), QStringLiteral("1.05×"));
    EXPECT_TRUE(page->speedPitchReset()->isEnabled());
    // The pitch slider counts semitones and the player cents, so -3 becomes -300.
    page->pitchSlider()->setValue(-3);
    EXPECT_EQ(shell.player->effects().pitchCents, -300);
    EXPECT_EQ(page->pitchLabelText(), QStringLiteral("-3 st"));
    page->speedPitchReset()->click();
    EXPECT_EQ(shell.player->effects().speed, 1);
    EXPECT_EQ(shell.player->effects().pitchCents, 0);
    EXPECT_EQ(page->pitchSlider()->value(), 0);
    EXPECT_FALSE(page->speedPitchReset()->isEnabled());

    EXPECT_DOUBLE_EQ(opacityOf(page->amountBlock()), 0.45);
    // One step is 5 percent, so 9 gives 45. Amount and space are set while reverb is off; the
    // click below ends with it on, so neither of them had turned it on.
    page->mixSlider()->setValue(9);
    EXPECT_EQ(shell.player->effects().reverbMix, 45);
    page->spaceMenu()->setCurrentIndex(6);
    EXPECT_EQ(shell.player->effects().reverbSpaceIndex, 6);
    EXPECT_EQ(page->spaceMenu()->currentText(), QStringLiteral("Cathedral"));
    page->reverbSwitch()->click();
    EXPECT_TRUE(shell.player->effects().reverbEnabled);
    EXPECT_DOUBLE_EQ(opacityOf(page->amountBlock()), 1.0);
}

TEST_F(EffectsPageTest, TheSleepCardShowsTheEndTimeAndCancels)
{
    QStringList labels;
    for (QAbstractButton* button : page->sleepButtons())
        labels << button->text();
    EXPECT_EQ(labels, (QStringList{"15m", "30m", "45m", "60m", "90m"}));
    EXPECT_FALSE(page->sleepTimerShowsRunning());

    page->sleepButtons().at(1)->click();
    ASSERT_TRUE(shell.player->sleepTimerEnd().has_value());
    EXPECT_TRUE(page->sleepTimerShowsRunning());
    // The expected text is built from the player's own end time in the current locale, as the
    // clock decides what it reads.
    const QDateTime end = *shell.player->sleepTimerEnd();
    EXPECT_EQ(page->sleepRunningText(), QStringLiteral("Music fades out ") + QLocale().toString(end.toLocalTime().time(), QLocale::ShortFormat));

    page->sleepCancel()->click();
    EXPECT_FALSE(shell.player->sleepTimerEnd().has_value());
    EXPECT_FALSE(page->sleepTimerShowsRunning());
}

TEST_F(EffectsPageTest, AHundredStepDragSavesAFewTimesAndTheLastValueIsOnDiskAfterQuit)
{
    QStringList writes;
    QObject::connect(&shell.defaults, &UserDefaults::valueChanged, [&](const QString& key) {
        if (key == QLatin1String(defaults_keys::kEffectsSettings))
            writes << key;
    });
    // The pointer goes down the whole slider in a hundred moves and ends at a quarter of its
    // height: 12 - 24 / 4 = 6 dB. The tolerance covers whole pixels and snapping.
    VerticalGainSlider* band = page->bandSlider(7);
    const int x = band->width() / 2;
    QTest::mousePress(band, Qt::LeftButton, {}, QPoint(x, 0));
    for (int step = 0; step < 100; ++step)
        QTest::mouseMove(band, QPoint(x, band->height() * step / 100));
    QTest::mouseMove(band, QPoint(x, band->height() / 4));
    QTest::mouseRelease(band, Qt::LeftButton, {}, QPoint(x, band->height() / 4));
    const double last = shell.player->effects().eqGains[7];
    EXPECT_NEAR(last, 6, 0.5);
    // So many changes may cause only a few writes, which means saving has to wait and combine
    // them.
    EXPECT_LE(writes.size(), 3);

    // Quitting writes what the quiet time has not yet written.
    page.reset();
    shell.hub.reset();
    shell.player.reset();
    // A second UserDefaults over the same file reads what is on disk, not what the first one holds
    // in memory.
    const auto stored = EffectsSettings::fromJson(UserDefaults(shell.defaults.filePath()).data(defaults_keys::kEffectsSettings));
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->eqGains[7], last);
}

} // namespace
