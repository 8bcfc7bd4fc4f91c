/*
 * Builds the phone server's settings rows once and then keeps them in step with the server. The
 * constructor makes the widgets, wires the buttons and switches to calls on the server, and ends
 * with a first refresh(). From then on the server's changed signal and the legal model's
 * acceptance signal both lead to refresh(), which reads the whole state again, shows or hides
 * whole groups of rows and rebuilds the address list. No copy of the server's state is kept here,
 * so a control shows what the server reports and not what was last clicked. Each refresh ends with
 * rowsChanged(), since the height may differ.
 */
#include "shell/PhoneSettingsSection.h"

#include "server/MediaServer.h"
#include "shell/LegalAcceptanceModel.h"
#include "sharedui/OlvexButton.h"
#include "sharedui/OlvexFonts.h"
#include "sharedui/OlvexTheme.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QProcess>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace varnel {
namespace {

using namespace olvex;

// Makes a wrapped label in the given colour. Plain text format matters because one of these labels
// shows the server's error message, where characters such as "<" must appear as they are and not
// be taken for markup. The colour goes into the label's own palette when it is made.
QLabel* textLabel(const QString& text, QWidget* parent, const QColor& colour, OlvexTextStyle style = OlvexTextStyle::caption)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(textStyleFont(style));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

// The colour is looked up through the parent, so the parent has to exist before its notes are
// made.
QLabel* note(const QString& text, QWidget* parent)
{
    return textLabel(text, parent, OlvexTheme::textSecondary(parent));
}

// Adds a row with the title at the left and a bare check box at the right, and returns the check
// box unconnected. The title is a separate label, so the check box has no text of its own and is
// given the title as its accessible name for screen readers.
QCheckBox* switchRow(const QString& title, QVBoxLayout* layout, QWidget* parent)
{
    auto* row = new QHBoxLayout;
    auto* label = new QLabel(title, parent);
    label->setTextFormat(Qt::PlainText);
    auto* toggle = new QCheckBox(parent);
    toggle->setAccessibleName(title);
    row->addWidget(label);
    row->addStretch(1);
    row->addWidget(toggle);
    layout->addLayout(row);
    return toggle;
}

// Both texts are UTF-8 literals with curly quotes and dashes, so they are decoded with fromUtf8
// when shown; Latin-1 would garble them.
struct Step {
    const char* title;
    const char* detail;
};

// Linux firewalls: the two desktop tools, or ufw by hand.
constexpr Step kFirewallSteps[] = {
    {"Open your firewall's settings",
     "Use Firewall Configuration (firewall-config) or Gufw, or run “sudo ufw allow 8787/tcp” in a terminal."},
    {"Allow incoming connections on port 8787", "Allow TCP port 8787 from your home network."},
    {"Turn the server off and on again here", "The address will then answer from the phone."},
};
// Three steps, the count that buildAwayFromHome() passes to addSteps(); change both together, as
// the array's length is not carried along.
constexpr Step kMeshSteps[] = {
    {"Install Tailscale on this computer",
     "Free for personal use. It creates a private network between your own devices — nothing is published to the "
     "internet."},
    {"Install Tailscale on the iPhone",
     "From the App Store, signed into the same account. The two devices then see each other from any network."},
    {"Come back here",
     "Varnel will show a second address starting 100. — that's the one that works away from home. Pair once with the "
     "code and it stays paired."},
};
// Shown as bullets in place of the steps once the server has a mesh address.
constexpr const char* kMeshNotes[] = {
    "This computer must be awake and running Varnel. Varnel holds off idle sleep while the server is on, but closing the lid "
    "still sleeps it — that's Linux, not a setting.",
    "Video is roughly 1–2 GB an hour. On a large mobile plan that's a couple of hundred hours a month; on a small one, "
    "keep an eye on it.",
    "Files the computer has to convert as they play are the slowest over a mesh. Prepare them in Convert first and they "
    "stream straight through.",
};

// Adds a numbered bold title and a note for each step, counting from 1, so index 0 becomes "1. …".
// `count` must not exceed the array's length, because only the pointer arrives here and nothing
// can check it. The title is filled in last, so a percent sign in it could not be mistaken for a
// placeholder.
void addSteps(const Step* steps, int count, QVBoxLayout* layout, QWidget* parent)
{
    for (int index = 0; index < count; ++index) {
        auto* title = new QLabel(QStringLiteral("%1. %2").arg(index + 1).arg(QString::fromUtf8(steps[index].title)), parent);
        title->setTextFormat(Qt::PlainText);
        title->setFont(olvexFont(12, QFont::DemiBold));
        layout->addWidget(title);
        layout->addWidget(note(QString::fromUtf8(steps[index].detail), parent));
    }
}

// The desktop's firewall tool, when one is installed.
QString firewallTool()
{
    // The first one found wins: with both installed, firewall-config is opened. Only these two
    // exact paths are tried, so a tool installed elsewhere counts as absent and gives an empty
    // string.
    for (const char* tool : {"/usr/bin/firewall-config", "/usr/bin/gufw"})
        if (QFile::exists(QString::fromLatin1(tool)))
            return QString::fromLatin1(tool);
    return {};
}

} // namespace

// Creates the rows from top to bottom, then connects them, then fills them. refresh() touches
// nearly every member widget, so it has to come after all of them exist. The order of creation
// also decides the order of visibleTexts(), which walks the child widgets.
PhoneSettingsSection::PhoneSettingsSection(MediaServer& server, LegalAcceptanceModel& legal, QWidget* parent)
    : QWidget(parent)
    , m_server(server)
    , m_legal(legal)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    m_serve = switchRow(QString::fromUtf8(kServeSwitch), layout, this);
    m_stoppedNote = note(QString::fromUtf8(kStoppedNote), this);
    layout->addWidget(m_stoppedNote);

    // Everything that makes sense only while the server runs sits in this one container, so
    // refresh() can show or hide it with a single call.
    m_running = new QWidget(this);
    auto* running = new QVBoxLayout(m_running);
    running->setContentsMargins(0, 0, 0, 0);
    running->setSpacing(8);
    // The addresses get a container and layout of their own, so refresh() can empty and refill
    // them without disturbing the rows around them.
    m_addressRows = new QWidget(m_running);
    auto* addressLayout = new QVBoxLayout(m_addressRows);
    addressLayout->setContentsMargins(0, 0, 0, 0);
    running->addWidget(m_addressRows);
    auto* codeRow = new QHBoxLayout;
    auto* codeTitle = new QLabel(QStringLiteral("Pairing code"), m_running);
    m_pairingCode = new QLabel(m_running);
    m_pairingCode->setTextFormat(Qt::PlainText);
    m_pairingCode->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont codeFont = olvexFont(textStyleSize(OlvexTextStyle::title3), QFont::Normal, OlvexFontDesign::monospaced);
    codeFont.setLetterSpacing(QFont::AbsoluteSpacing, 4);
    m_pairingCode->setFont(codeFont);
    QPalette codePalette = m_pairingCode->palette();
    codePalette.setColor(QPalette::WindowText, OlvexTheme::accent(m_running));
    m_pairingCode->setPalette(codePalette);
    codeRow->addWidget(codeTitle);
    codeRow->addStretch(1);
    codeRow->addWidget(m_pairingCode, 0, Qt::AlignVCenter);
    running->addLayout(codeRow);
    running->addWidget(note(QString::fromUtf8(kPhoneNote), m_running));
    // Both builders append to the same layout, so the place of these calls puts their rows between
    // the phone note and the keep-awake switch. They also parent their widgets to m_running, which
    // must exist by now.
    buildFirewallWarning(running);
    buildAwayFromHome(running);
    m_keepAwake = switchRow(QString::fromUtf8(kKeepAwakeSwitch), running, m_running);
    m_keepAwakeNote = note(QString(), m_running);
    running->addWidget(m_keepAwakeNote);

    m_paired = new QWidget(m_running);
    auto* paired = new QVBoxLayout(m_paired);
    paired->setContentsMargins(0, 0, 0, 0);
    auto* pairedRow = new QHBoxLayout;
    m_pairedCount = note(QString(), m_paired);
    m_forgetAll = new OlvexButton(QStringLiteral("Forget All"), OlvexButtonStyle::secondary, m_paired);
    pairedRow->addWidget(m_pairedCount);
    pairedRow->addStretch(1);
    pairedRow->addWidget(m_forgetAll, 0, Qt::AlignVCenter);
    paired->addLayout(pairedRow);
    paired->addWidget(note(QString::fromUtf8(kPairedNote), m_paired));
    running->addWidget(m_paired);
    layout->addWidget(m_running);

    m_error = textLabel(QString(), this, OlvexTheme::warning(this));
    layout->addWidget(m_error);
    layout->addWidget(note(QString::fromUtf8(kLimitsNote), this));

    // Acceptance is tested again here although refresh() greys the switch out without it, because
    // setChecked() from code works on a disabled check box too. Turning the switch on without
    // acceptance therefore ends in stop(), and refresh() then shows the server's real state.
    connect(m_serve, &QCheckBox::toggled, this, [this](bool on) {
        if (on && m_legal.hasAcceptedCurrent())
            m_server.start();
        else
            m_server.stop();
        refresh(); // a start that failed turns the switch back off
    });
    connect(m_keepAwake, &QCheckBox::toggled, this, [this](bool on) { m_server.setKeepsMacAwake(on); });
    connect(m_forgetAll, &QAbstractButton::clicked, this, [this] { m_server.forgetAllPairings(); });
    // With `this` as the receiver, these connections end when the section is destroyed, so the
    // longer-lived server and legal model never call into a deleted widget.
    connect(&m_server, &MediaServer::changed, this, &PhoneSettingsSection::refresh);
    connect(&m_legal, &LegalAcceptanceModel::hasAcceptedCurrentChanged, this, &PhoneSettingsSection::refresh);
    // Nobody can be connected to rowsChanged() yet, so the signal from this first call is not
    // heard; SettingsView fits its height at the end of its own constructor.
    refresh();
}

// Builds the warning, its steps and its two buttons in one container. refresh() decides when it
// shows, by whether the server reports a block.
void PhoneSettingsSection::buildFirewallWarning(QVBoxLayout* layout)
{
    m_firewall = new QWidget(m_running);
    auto* warning = new QVBoxLayout(m_firewall);
    warning->setContentsMargins(0, 0, 0, 0);
    warning->setSpacing(8);
    warning->addWidget(textLabel(QString::fromUtf8(kFirewallWarning), m_firewall, OlvexTheme::warning(m_firewall)));
    addSteps(kFirewallSteps, 3, warning, m_firewall);
    auto* buttons = new QHBoxLayout;
    m_firewallSettings = new OlvexButton(QStringLiteral("Open Firewall Settings"), OlvexButtonStyle::secondary, m_firewall);
    m_checkAgain = new OlvexButton(QStringLiteral("Check Again"), OlvexButtonStyle::secondary, m_firewall);
    buttons->addWidget(m_firewallSettings);
    buttons->addWidget(m_checkAgain);
    buttons->addStretch(1);
    warning->addLayout(buttons);
    layout->addWidget(m_firewall);
    // Visibility is decided once, when the section is built, while the click looks the tool up
    // again.
    m_firewallSettings->setVisible(!firewallTool().isEmpty());
    connect(m_firewallSettings, &QAbstractButton::clicked, this, [] { QProcess::startDetached(firewallTool(), {}); });
    connect(m_checkAgain, &QAbstractButton::clicked, this, [this] { m_server.checkReachability(); });
}

// Builds two alternatives of which refresh() shows one: the notes when the server has a mesh
// address, and the foldable set-up steps when it has none.
void PhoneSettingsSection::buildAwayFromHome(QVBoxLayout* layout)
{
    m_meshNotes = new QWidget(m_running);
    auto* notes = new QVBoxLayout(m_meshNotes);
    notes->setContentsMargins(0, 0, 0, 0);
    notes->setSpacing(4);
    for (const char* text : kMeshNotes)
        notes->addWidget(note(QStringLiteral("• ") + QString::fromUtf8(text), m_meshNotes));
    layout->addWidget(m_meshNotes);

    // A disclosure group, collapsed each time it comes into view.
    m_awayGroup = new QWidget(m_running);
    auto* group = new QVBoxLayout(m_awayGroup);
    group->setContentsMargins(0, 0, 0, 0);
    auto* disclosure = new QToolButton(m_awayGroup);
    disclosure->setText(QStringLiteral("Watch away from home"));
    disclosure->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    disclosure->setArrowType(Qt::RightArrow);
    disclosure->setCheckable(true);
    disclosure->setAutoRaise(true);
    disclosure->setFont(textStyleFont(OlvexTextStyle::caption));
    group->addWidget(disclosure);
    m_awayContent = new QWidget(m_awayGroup);
    auto* content = new QVBoxLayout(m_awayContent);
    content->setContentsMargins(0, 4, 0, 0);
    content->setSpacing(8);
    content->addWidget(note(QString::fromUtf8(kAwayNote), m_awayContent));
    addSteps(kMeshSteps, 3, content, m_awayContent);
    auto* buttons = new QHBoxLayout;
    auto* site = new OlvexButton(QStringLiteral("Open Tailscale's Site"), OlvexButtonStyle::secondary, m_awayContent);
    auto* installed = new OlvexButton(QStringLiteral("I've Installed It"), OlvexButtonStyle::secondary, m_awayContent);
    buttons->addWidget(site);
    buttons->addWidget(installed);
    buttons->addStretch(1);
    content->addLayout(buttons);
    group->addWidget(m_awayContent);
    // Hidden by hand to match the unchecked button and its right-pointing arrow: toggled fires
    // only on a change, so the handler below would not hide it at the start.
    m_awayContent->hide();
    layout->addWidget(m_awayGroup);
    // Runs for a click and also when refresh() unchecks the button, so arrow and content cannot
    // drift apart. Folding changes the height without any change in the server, hence the signal
    // from here.
    connect(disclosure, &QToolButton::toggled, this, [this, disclosure](bool open) {
        disclosure->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        m_awayContent->setVisible(open);
        emit rowsChanged();
    });
    connect(site, &QAbstractButton::clicked, this, [] { QDesktopServices::openUrl(QUrl(QString::fromLatin1(kTailscaleSite))); });
    connect(installed, &QAbstractButton::clicked, this, [this] { m_server.refreshAddresses(); });
}

// Brings every row in line with the server and the legal model. It can be called at any time and
// repeatedly, as it only reads their state and writes to the widgets.
void PhoneSettingsSection::refresh()
{
    {
        // Without the blockers, setChecked() would emit toggled as if the user had clicked: a
        // server that stopped by itself would be sent stop(), and its handler would call refresh()
        // again inside this one. They are released at the end of this inner block.
        const QSignalBlocker serveBlocker(m_serve);
        const QSignalBlocker awakeBlocker(m_keepAwake);
        m_serve->setChecked(m_server.isRunning());
        m_keepAwake->setChecked(m_server.keepsMacAwake());
    }
    m_serve->setEnabled(m_legal.hasAcceptedCurrent());
    m_stoppedNote->setVisible(!m_server.isRunning());
    m_running->setVisible(m_server.isRunning());
    m_pairingCode->setText(m_server.pairingCode());
    QLayout* addressLayout = m_addressRows->layout();
    // Empties the list in full before refilling it. takeAt() hands over the layout item but a
    // layout does not own its widgets, so the labels in each row are deleted separately, or they
    // would stay on screen under the new ones. A stretch has no widget, and deleting null does
    // nothing. The row's layout is itself the item, so the last delete frees it.
    while (QLayoutItem* item = addressLayout->takeAt(0)) {
        if (QLayout* row = item->layout()) {
            while (QLayoutItem* part = row->takeAt(0)) {
                delete part->widget();
                delete part;
            }
        }
        delete item->widget();
        delete item;
    }
    for (const RemoteAccess::Address& address : m_server.addresses()) {
        auto* row = new QHBoxLayout;
        const bool mesh = address.reach == RemoteAccess::Reach::mesh;
        auto* label = new QLabel(mesh ? QStringLiteral("Anywhere (private mesh)") : QStringLiteral("At home (this Wi-Fi)"),
                                 m_addressRows);
        auto* value = new QLabel(QStringLiteral("http://%1:%2").arg(address.host).arg(m_server.port()), m_addressRows);
        value->setTextFormat(Qt::PlainText);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        row->addWidget(label);
        row->addStretch(1);
        row->addWidget(value);
        // The cast holds because the constructor gives m_addressRows a QVBoxLayout; QLayout itself
        // has no addLayout(). The address layout takes ownership of the row.
        static_cast<QVBoxLayout*>(addressLayout)->addLayout(row);
    }
    m_firewall->setVisible(m_server.blockedByFirewall());
    m_checkAgain->setEnabled(!m_server.isCheckingReach());
    m_meshNotes->setVisible(m_server.hasMeshAddress());
    // True only when the group is about to change: hidden with no mesh address means it will
    // appear, shown with one means it will go. In the other two cases the steps stay as the user
    // left them, so an unrelated refresh does not fold them up mid-reading. isHidden() reads the
    // group's own flag and so works even while the section around it is hidden.
    if (m_awayGroup->isHidden() == !m_server.hasMeshAddress()) {
        // Comes into view (or leaves it): start collapsed.
        auto* disclosure = m_awayGroup->findChild<QToolButton*>();
        // If the steps were open, this fires the toggled handler, which hides them and turns the
        // arrow back. The button was found by its type alone, so a second QToolButton in the group
        // could be picked up in its place.
        disclosure->setChecked(false);
    }
    m_awayGroup->setVisible(!m_server.hasMeshAddress());
    m_keepAwakeNote->setText(QString::fromUtf8(m_server.keepsMacAwake() ? kAwakeNote : kMaySleepNote));
    m_paired->setVisible(m_server.pairedDevices() > 0);
    m_pairedCount->setText(QString::number(m_server.pairedDevices()) + QStringLiteral(" device(s) paired."));
    m_error->setText(m_server.lastError().value_or(QString()));
    m_error->setVisible(m_server.lastError().has_value());
    emit rowsChanged();
}

// isVisibleTo() asks whether a label would show if the section did, so the result is right even
// before the window is on screen. Labels inside a hidden container such as m_running are left out.
// findChildren() follows the order in which widgets were created, so new rows must be created in
// the order they are seen.
QStringList PhoneSettingsSection::visibleTexts() const
{
    QStringList texts;
    for (const QLabel* label : findChildren<QLabel*>()) {
        if (label->isVisibleTo(this) && !label->text().isEmpty())
            texts << label->text();
    }
    return texts;
}

} // namespace varnel
