/*
 * Tests the settings section that turns the phone media server on and off, using a real server
 * with an in-memory keychain and a temporary defaults file. Clicks on the section's controls act
 * on the server, and changes made on the server directly must show up in the section's texts and
 * switch. Most checks compare the list of visible texts, so they cover what appears, what is
 * hidden and in which order. Serving needs recorded acceptance of the terms, so tests that start
 * the server call accept() first.
 */
#include "platform/InMemoryKeychain.h"
#include "platform/UserDefaults.h"
#include "server/MediaServer.h"
#include "shell/LegalAcceptanceModel.h"
#include "shell/PhoneSettingsSection.h"
#include "sharedui/OlvexTheme.h"
#include "support/Screens.h"
#include "support/TempDir.h"
#include "support/TestTools.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QTcpServer>

#include <gtest/gtest.h>

namespace varnel {
namespace {

// The section over a real server on a port the kernel picks, with its own defaults.
class PhoneSettingsSectionTest : public ::testing::Test {
protected:
    // The body runs after the members are built, so the pointers to the keychain and defaults are
    // valid. Both are declared before m_server and are therefore destroyed after it.
    PhoneSettingsSectionTest()
    {
        MediaServer::Options options;
        options.port = 0;
        options.keychain = &m_keychain;
        options.defaults = &m_defaults;
        m_server = std::make_unique<MediaServer>(options);
    }
    // A failed ASSERT here leaves only this helper; the calling test goes on.
    void accept() { ASSERT_TRUE(m_legal.record(LegalAcceptance::Action::AcceptAndContinue, true, true)); }

    test::TempDir m_dir;
    UserDefaults m_defaults{m_dir.file(QStringLiteral("defaults.json"))};
    LegalAcceptanceModel m_legal{m_defaults};
    InMemoryKeychain m_keychain;
    std::unique_ptr<MediaServer> m_server;
};

TEST_F(PhoneSettingsSectionTest, TheSwitchServesOnlyOnceTheTermsAreAccepted)
{
    PhoneSettingsSection section(*m_server, m_legal);
    EXPECT_FALSE(section.serveSwitch()->isEnabled());
    // setChecked changes the switch even while it is disabled, which a click can't do. The section
    // has to turn it back by itself and leave the server stopped.
    section.serveSwitch()->setChecked(true); // as a change without acceptance would
    EXPECT_FALSE(m_server->isRunning());
    EXPECT_FALSE(section.serveSwitch()->isChecked());
    EXPECT_TRUE(section.visibleTexts().contains(PhoneSettingsSection::kStoppedNote));

    accept();
    // The section was built before acceptance, so it has to follow the model while it is open.
    EXPECT_TRUE(section.serveSwitch()->isEnabled());
    section.serveSwitch()->click();
    ASSERT_TRUE(m_server->isRunning());
    const QStringList texts = section.visibleTexts();
    EXPECT_FALSE(texts.contains(PhoneSettingsSection::kStoppedNote));
    EXPECT_TRUE(texts.contains("Pairing code"));
    EXPECT_TRUE(texts.contains(m_server->pairingCode()));
    EXPECT_TRUE(texts.contains(QString::fromUtf8(PhoneSettingsSection::kAwakeNote)));
    EXPECT_FALSE(texts.contains(QString::fromUtf8(PhoneSettingsSection::kPairedNote))); // nobody paired
    // The limits note closes the section, whatever else is shown above it.
    EXPECT_EQ(texts.last(), QString::fromUtf8(PhoneSettingsSection::kLimitsNote));

    // Keeping the computer awake is on at first, as the awake note above shows, so this click
    // turns it off and swaps the note.
    section.keepAwakeSwitch()->click();
    EXPECT_FALSE(m_server->keepsMacAwake());
    EXPECT_TRUE(section.visibleTexts().contains(PhoneSettingsSection::kMaySleepNote));

    section.serveSwitch()->click();
    EXPECT_FALSE(m_server->isRunning());
    EXPECT_TRUE(section.visibleTexts().contains(PhoneSettingsSection::kStoppedNote));
}

// Another program holding the port on IPv4 alone, as "python3 -m http.server" does: the
// addresses shown would lead phones to it, so the switch turns back off with the reason and
// neither an address nor a pairing code shows.
TEST_F(PhoneSettingsSectionTest, APortHeldOnIPv4KeepsTheServerOffWithTheReason)
{
    QTcpServer holder;
    // Port 0 lets the system pick a free port, and the server is then given that same number. The
    // holder stays in scope for the whole test, so the port remains taken.
    ASSERT_TRUE(holder.listen(QHostAddress::AnyIPv4, 0));
    MediaServer::Options options;
    options.port = holder.serverPort();
    options.keychain = &m_keychain;
    options.defaults = &m_defaults;
    // Replaces the fixture's server before the section is built, since the section works on the
    // server it is given.
    m_server = std::make_unique<MediaServer>(options);
    accept();
    PhoneSettingsSection section(*m_server, m_legal);
    section.serveSwitch()->click();

    EXPECT_FALSE(m_server->isRunning());
    EXPECT_FALSE(section.serveSwitch()->isChecked());
    const QStringList texts = section.visibleTexts();
    EXPECT_TRUE(texts.contains(QStringLiteral("Port %1 is in use by another program. Quit that program, then turn the "
                                              "server on again.").arg(holder.serverPort())))
        << texts.join(u'|').toStdString();
    EXPECT_TRUE(texts.contains(PhoneSettingsSection::kStoppedNote));
    EXPECT_FALSE(texts.contains("Pairing code"));
    EXPECT_FALSE(texts.contains(m_server->pairingCode()));
    EXPECT_FALSE(texts.join(u' ').contains(QStringLiteral("http://")));
}

TEST_F(PhoneSettingsSectionTest, ErrorsStayAfterStoppingAndForgetAllEmptiesThePairings)
{
    // Two tokens in the stored list make the "2 device(s) paired." text below. The fixture's
    // server already exists at this point, so the count has to come from a read of the keychain
    // after its construction.
    m_keychain.save(QStringLiteral("[\"0000\",\"1111\"]"), QStringLiteral("paired-devices"));
    accept();
    PhoneSettingsSection section(*m_server, m_legal);
    section.serveSwitch()->click();
    ASSERT_TRUE(m_server->isRunning());
    EXPECT_TRUE(section.visibleTexts().contains("2 device(s) paired."));
    section.forgetAllButton()->click();
    EXPECT_EQ(m_server->pairedDevices(), 0);
    EXPECT_FALSE(section.visibleTexts().contains(QString::fromUtf8(PhoneSettingsSection::kPairedNote)));
    // Forgetting everyone removes the keychain item itself and doesn't leave an empty list behind.
    EXPECT_EQ(m_keychain.itemCount(), 0);

    // The server is stopped directly here and not through the switch, so the section must pick up
    // both the new state and the reason.
    m_server->stop(QStringLiteral("The computer went to sleep."));
    EXPECT_TRUE(section.visibleTexts().contains("The computer went to sleep."));
    EXPECT_FALSE(section.serveSwitch()->isChecked());
}

} // namespace
} // namespace varnel

namespace varnel {
namespace {

TEST_F(PhoneSettingsSectionTest, AddressesShowByReachWithTheMeshNotesOrTheSetupSteps)
{
    // The variable supplies interface=address pairs, which makes the addresses shown independent
    // of the machine's own network. It is set before the server starts, so the first list already
    // uses it.
    test::ScopedEnv env("VARNEL_TEST_INTERFACES", QStringLiteral("eth0=127.0.0.2"));
    accept();
    PhoneSettingsSection section(*m_server, m_legal);
    section.serveSwitch()->click();
    ASSERT_TRUE(m_server->isRunning());
    const QString home = QStringLiteral("http://127.0.0.2:%1").arg(m_server->port());
    QStringList texts = section.visibleTexts();
    EXPECT_LT(texts.indexOf("At home (this Wi-Fi)"), texts.indexOf("Pairing code"));
    EXPECT_TRUE(texts.contains(home));
    EXPECT_FALSE(texts.contains("Anywhere (private mesh)"));
    EXPECT_FALSE(texts.join('\n').contains("• This computer must be awake"));
    EXPECT_FALSE(texts.contains(QString::fromUtf8(PhoneSettingsSection::kAwayNote))); // collapsed

    env.set("VARNEL_TEST_INTERFACES", QStringLiteral("eth0=127.0.0.2,tailscale0=100.101.1.2"));
    // Changing the variable alone isn't relied on to update anything; the running server is told
    // to look again, and the section then shows the new address without a restart.
    m_server->refreshAddresses();
    texts = section.visibleTexts();
    // A distance of two leaves room for exactly one text between the headings, the home address,
    // so the mesh group follows it directly.
    EXPECT_EQ(texts.indexOf("Anywhere (private mesh)"), texts.indexOf("At home (this Wi-Fi)") + 2);
    EXPECT_TRUE(texts.join('\n').contains("• This computer must be awake"));
    EXPECT_TRUE(texts.join('\n').contains("closing the lid still sleeps it — that's Linux, not a setting."));
    EXPECT_FALSE(texts.join('\n').contains("macOS"));
    EXPECT_FALSE(texts.contains(QString::fromUtf8(PhoneSettingsSection::kFirewallWarning)));
}

} // namespace
} // namespace varnel

namespace varnel {
namespace {

// The section in each state, written to <build>/tests/shell/screens/phone-settings-<state>.png
// for review; the checks only catch an empty render.
void saveShot(QWidget& section, const QString& state)
{
    // The size hint is read anew for each shot, so the image grows or shrinks with the texts of
    // that state while the width stays the same.
    section.resize(560, section.sizeHint().height());
    test::saveScreen(section, QStringLiteral("phone-settings-") + state);
}

TEST_F(PhoneSettingsSectionTest, ScreenshotsOfEachState)
{
    // The appearance and theme are set before the section is built, so every shot shows the dark
    // look.
    olvex::OlvexAppearance::setPolicy(olvex::OlvexAppearancePolicy::darkOnly);
    olvex::OlvexTheme::apply(*qApp);
    test::ScopedEnv env("VARNEL_TEST_INTERFACES", QStringLiteral("eth0=127.0.0.2,tailscale0=100.101.1.2"));
    PhoneSettingsSection section(*m_server, m_legal);
    // The shots follow one section through its life. This one has to come before accept(), as it
    // shows the switch still disabled.
    saveShot(section, QStringLiteral("before-terms"));

    accept();
    saveShot(section, QStringLiteral("stopped"));
    section.serveSwitch()->click();
    ASSERT_TRUE(m_server->isRunning());
    saveShot(section, QStringLiteral("serving"));

    // Stopping with a reason gives a different picture from the plain stopped state above, because
    // the reason stays visible.
    m_server->stop(QString::fromLatin1(MediaServer::kWentToSleep));
    saveShot(section, QStringLiteral("stopped-with-reason"));
}

} // namespace
} // namespace varnel
