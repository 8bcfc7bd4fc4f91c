/*
 * Lays out the settings window as a column of titled cards in a scroll area, with a save warning
 * fixed above it, and sizes the window to fit them. The refresh methods and applyAcceptance() each
 * bring one part in line with its model; they run in the constructor and again on the models'
 * signals. Changes that can alter the height end in fitHeight(), which limits the window to the
 * screen and leaves the rest to scrolling. Showing the window rereads what may have changed
 * meanwhile and starts a timer for the update status, and hiding stops it. The window's frame is
 * known only after its first expose event, so an event filter fits the height once more then.
 */
#include "shell/SettingsView.h"

#include "mediatools/ConvertedCopyStore.h"
#include "platform/UserDefaults.h"
#include "shell/AppUpdater.h"
#include "secure/SecureVault.h"
#include "shell/LegalAcceptanceModel.h"
#include "shell/PhoneSettingsSection.h"
#include "shell/SettingsSaveProblem.h"
#include "shell/ShellLinks.h"
#include "shell/VaultSettingsSection.h"
#include "sharedui/OlvexButton.h"
#include "sharedui/OlvexCard.h"
#include "sharedui/OlvexFonts.h"
#include "sharedui/OlvexFormat.h"
#include "sharedui/OlvexText.h"
#include "sharedui/OlvexTheme.h"
#include "sharedui/OlvexWindowFit.h"
#include "sharedui/OlvexWrappedText.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

namespace varnel {
namespace {

using namespace olvex;

// How often the update status line is read again while the window is showing.
constexpr int kStatusRefreshMs = 30 * 1000;

constexpr const char* kConvertedNote =
    "Includes the old VideoCache on your boot drive, which earlier versions kept but never counted. MKV, AVI and the "
    "rest are converted once and kept next to your media on the same disk — the first play pays, every later play is "
    "instant. Right-click a folder in Library → Folders to prepare a whole series in the background, or to convert and "
    "replace the originals (the old files move to a hidden archive, never straight to deletion).";
constexpr const char* kDeleteNote = "Frees the space; anything you play again is converted again.";

// A note row: caption type in the secondary colour, wrapped.
QLabel* note(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(textStyleFont(OlvexTextStyle::caption));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, OlvexTheme::textSecondary(parent));
    label->setPalette(palette);
    return label;
}

// A labelled row: the label at the leading edge, the value (or control) at the trailing edge.
QHBoxLayout* labelledRow(const QString& label, QWidget* value, QWidget* parent)
{
    auto* row = new QHBoxLayout;
    auto* title = new QLabel(label, parent);
    title->setTextFormat(Qt::PlainText);
    row->addWidget(title);
    row->addStretch(1);
    row->addWidget(value);
    return row;
}

// Starts empty; the refresh methods fill it in. Plain text keeps the updater's status from being
// read as markup.
QLabel* valueLabel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, OlvexTheme::textSecondary(parent));
    label->setPalette(palette);
    return label;
}

} // namespace

// Zero and negative counts both read "0 bytes"; only positive ones reach the shared formatter.
QString convertedSizeText(qint64 byteCount)
{
    if (byteCount <= 0)
        return QStringLiteral("0 bytes");
    return olvex::OlvexFormat::bytes(byteCount);
}

// Sections are created in the order they appear, then connected, then filled. The refresh calls
// come last because they use widgets from all over the window.
SettingsView::SettingsView(LegalAcceptanceModel& legal, AppUpdater& updater, std::function<QStringList()> watchedFolders,
                           UserDefaults& defaults, QWidget* parent)
    : OlvexBackdrop(parent)
    , m_legal(legal)
    , m_updater(updater)
    , m_watchedFolders(std::move(watchedFolders))
    , m_defaults(defaults)
{
    setWindowTitle(QString::fromLatin1(kWindowTitle));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // A failed save stands above the sections, in view whichever of them the user changed.
    m_saveProblem = new OlvexWrappedText(this);
    m_saveProblem->setFont(textStyleFont(OlvexTextStyle::caption));
    setTextColor(m_saveProblem, OlvexTheme::danger(this));
    m_saveProblem->setContentsMargins(16, 8, 16, 8);
    layout->addWidget(m_saveProblem);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The window's width is fixed and the notes wrap to it, so only the height can overflow.
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(true);
    m_scroll->viewport()->setAutoFillBackground(false); // the backdrop shows through
    layout->addWidget(m_scroll);
    m_content = new QWidget(m_scroll);
    m_content->setAutoFillBackground(false);
    m_contentLayout = new QVBoxLayout(m_content);
    m_contentLayout->setContentsMargins(8, 8, 8, 8);
    m_contentLayout->setSpacing(0);
    m_scroll->setWidget(m_content);

    // Both keys close the window. The shortcuts are its children and are deleted with it.
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)})
        connect(new QShortcut(keys, this), &QShortcut::activated, this, &QWidget::close);

    // The notice is added directly and not through addSection(), so sectionTitles() does not list
    // it.
    m_notice = new OlvexCard(QString(), m_content);
    m_notice->contentLayout()->addWidget(note(QString::fromUtf8(kAcceptNotice), m_notice));
    m_contentLayout->addWidget(m_notice);

    OlvexCard* vault = addSection(QStringLiteral("Secure Vault"));
    vault->contentLayout()->addWidget(new VaultSettingsSection(SecureVault::shared(), {}, &QDateTime::currentDateTime, vault));

    OlvexCard* subtitles = addSection(QStringLiteral("Subtitles"));
    subtitles->contentLayout()->addWidget(note(QString::fromUtf8(kSubtitlesNote), subtitles));

    OlvexCard* converted = addSection(QStringLiteral("Converted Videos"));
    m_convertedSize = valueLabel(converted);
    converted->contentLayout()->addLayout(labelledRow(QStringLiteral("Kept on disk"), m_convertedSize, converted));
    converted->contentLayout()->addWidget(note(QString::fromUtf8(kConvertedNote), converted));
    m_deleteConverted = new OlvexButton(QStringLiteral("Delete Converted Copies"), OlvexButtonStyle::secondary, converted);
    converted->contentLayout()->addWidget(m_deleteConverted, 0, Qt::AlignLeft);
    converted->contentLayout()->addWidget(note(QString::fromUtf8(kDeleteNote), converted));
    connect(m_deleteConverted, &QAbstractButton::clicked, this, &SettingsView::deleteConvertedCopies);

    // The phone server's section, before "Updates".
    if (MediaServer* server = ShellLinks::shared().server) {
        OlvexCard* phone = addSection(QStringLiteral("Phone & iPad"));
        auto* rows = new PhoneSettingsSection(*server, m_legal, phone);
        phone->contentLayout()->addWidget(rows);
        // The section has already refreshed itself in its constructor, before this connection.
        // Nothing is lost, because applyAcceptance() below fits the height once everything is in
        // place.
        connect(rows, &PhoneSettingsSection::rowsChanged, this, &SettingsView::fitHeight);
    }

    m_updates = addSection(QStringLiteral("Updates"));
    m_automaticChecks = new QCheckBox(m_updates);
    m_automaticChecks->setAccessibleName(QStringLiteral("Automatic checks"));
    m_updates->contentLayout()->addLayout(labelledRow(QStringLiteral("Automatic checks"), m_automaticChecks, m_updates));
    m_updateStatus = valueLabel(m_updates);
    m_updates->contentLayout()->addLayout(labelledRow(QStringLiteral("Status"), m_updateStatus, m_updates));
    m_checkForUpdates = new OlvexButton(QStringLiteral("Check for Updates…"), OlvexButtonStyle::secondary, m_updates);
    m_updates->contentLayout()->addWidget(m_checkForUpdates, 0, Qt::AlignLeft);

    // The switch writes through the updater, which ignores an unchanged value.
    connect(m_automaticChecks, &QCheckBox::toggled, this, [this](bool on) { m_updater.setAutomaticallyChecksForUpdates(on); });
    // Not gated on canCheckForUpdates: the updater itself ignores a press before it started.
    connect(m_checkForUpdates, &QAbstractButton::clicked, this, [this] { m_updater.checkForUpdates(); });
    // A change made elsewhere comes back through refreshUpdates(), which blocks the switch's
    // signal, so it is not written to the updater a second time.
    connect(&m_updater, &AppUpdater::automaticallyChecksForUpdatesChanged, this, &SettingsView::refreshUpdates);
    connect(&m_updater, &AppUpdater::lastCheckDateChanged, this, &SettingsView::refreshUpdates);
    connect(&m_legal, &LegalAcceptanceModel::hasAcceptedCurrentChanged, this, &SettingsView::applyAcceptance);
    m_statusTimer.setInterval(kStatusRefreshMs);
    // Only connected here; showEvent() starts the timer and hideEvent() stops it.
    connect(&m_statusTimer, &QTimer::timeout, this, &SettingsView::refreshUpdates);
    // Each write announces its key; the store's reason is read after it.
    connect(&m_defaults, &UserDefaults::valueChanged, this, &SettingsView::refreshSaveProblem);

    // The height calculations use the same kWidth, so the wrapped notes take up exactly the lines
    // that were counted for them.
    setFixedWidth(kWidth);
    refreshUpdates();
    refreshConvertedSize();
    refreshSaveProblem();
    // Last, because it ends in fitHeight() and the texts set above affect the height.
    applyAcceptance();
}

// Appends a card at the bottom of the column and records it, so the order of calls is the order
// both on screen and in sectionTitles().
OlvexCard* SettingsView::addSection(const QString& title)
{
    auto* card = new OlvexCard(title, m_content);
    m_contentLayout->addWidget(card);
    m_sections.append(card);
    return card;
}

QStringList SettingsView::sectionTitles() const
{
    QStringList titles;
    for (const OlvexCard* card : m_sections)
        titles.append(card->title());
    return titles;
}

// isHidden() reads the notice's own flag; isVisible() would be false whenever the window itself is
// not showing.
bool SettingsView::isNoticeShown() const
{
    return !m_notice->isHidden();
}

bool SettingsView::isUpdatesEnabled() const
{
    return m_updates->isEnabled();
}

QString SettingsView::saveProblemText() const
{
    return m_saveProblem->isHidden() ? QString() : m_saveProblem->text();
}

// Shows, changes or removes the save warning.
void SettingsView::refreshSaveProblem()
{
    const std::optional<QString> problem = settingsSaveProblem(m_defaults);
    // This runs after every settings write, so it stops early when nothing changed. The second
    // test means "already in the right state": shown with a problem (false != true) or hidden
    // without one (true != false). Without it, a label that is visible but empty would pass as up
    // to date.
    if (problem.value_or(QString()) == m_saveProblem->text() && m_saveProblem->isHidden() != problem.has_value())
        return;
    m_saveProblem->setText(problem.value_or(QString()));
    m_saveProblem->setHidden(!problem.has_value());
    fitHeight();
}

// Asks for the folders each time, so folders added or removed since the last call are counted
// correctly. An empty callback stands for no folders, as calling it would throw.
void SettingsView::refreshConvertedSize()
{
    const QStringList folders = m_watchedFolders ? m_watchedFolders() : QStringList();
    m_convertedSize->setText(convertedSizeText(ConvertedCopyStore::totalSize(folders)));
}

void SettingsView::deleteConvertedCopies()
{
    const QStringList folders = m_watchedFolders ? m_watchedFolders() : QStringList();
    // The same folders are used here as for the size shown, so the figure and the deletion cover
    // the same places.
    ConvertedCopyStore::removeAll(folders);
    // Whatever could not be deleted is still counted.
    refreshConvertedSize();
}

// Switches the window between its states before and after the legal documents are accepted.
void SettingsView::applyAcceptance()
{
    const bool accepted = m_legal.hasAcceptedCurrent();
    m_notice->setHidden(accepted);
    // Qt keeps a child disabled while its parent is, whatever the child's own setting. Disabling
    // the card therefore overrides the two calls below, and the controls work only with both
    // acceptance and an enabled updater.
    m_updates->setEnabled(accepted);
    // A build without a feed can't check: its controls stay off, its status line says why.
    m_automaticChecks->setEnabled(m_updater.isEnabled());
    m_checkForUpdates->setEnabled(m_updater.isEnabled());
    fitHeight();
}

void SettingsView::refreshUpdates()
{
    // Without the blocker, setChecked() would write back to the updater. With checks unavailable
    // the switch is shown off even if the stored choice is on, and that choice would be
    // overwritten with off just by being displayed.
    const QSignalBlocker blocker(m_automaticChecks);
    m_automaticChecks->setChecked(m_updater.isEnabled() && m_updater.automaticallyChecksForUpdates());
    m_updateStatus->setText(m_updater.statusText());
}

// Asks the layout and not the widget's current size, because the notes wrap and their height
// follows from the width. The answer is right before the window has been shown.
int SettingsView::contentHeight() const
{
    return m_contentLayout->totalHeightForWidth(kWidth);
}

// The height at which nothing needs to scroll. A hidden warning takes no room and counts as 0.
int SettingsView::windowHeightWanted() const
{
    const int problem = m_saveProblem->isHidden() ? 0 : m_saveProblem->heightForWidth(kWidth);
    return problem + contentHeight();
}

// Sets the window to the height it wants, or to what the screen allows. Without a known screen the
// full height is used.
void SettingsView::fitHeight()
{
    int height = windowHeightWanted();
    const QScreen* shown = screen();
    if (shown) {
        // The window's frame (its title bar) stands on the screen too; it is known once shown.
        const int frame = std::max(0, frameGeometry().height() - geometry().height());
        // With 1200 pixels wanted, 1000 usable and a title bar of 30, the window becomes 970 high,
        // so window and frame together fill the 1000 and the remaining content scrolls.
        height = std::min(height, shown->availableGeometry().height() - frame);
    }
    // Fixes both the minimum and the maximum, so the user can't resize the window and every change
    // of height has to come through here.
    setFixedHeight(height);
    // Within the usable area, frame counted, wherever the window manager put it (the window
    // manager places it first).
    if (m_onScreen && isVisible())
        fitWindowToScreen(*this);
}

// Waits for the first expose after each showing. That event goes to the underlying QWindow and not
// to this widget, which is why a filter is needed.
bool SettingsView::eventFilter(QObject* watched, QEvent* event)
{
    // On screen: the frame the window manager put around the window is known now.
    if (watched == windowHandle() && event->type() == QEvent::Expose && windowHandle()->isExposed() && !m_onScreen) {
        // Set before fitHeight(), which moves the window only when this is true. It also makes
        // later exposes, such as uncovering the window, pass without another fit from here.
        m_onScreen = true;
        fitHeight();
    }
    // The event is passed on in every case, so watching it does not stop the window from painting.
    return OlvexBackdrop::eventFilter(watched, event);
}

void SettingsView::showEvent(QShowEvent* event)
{
    OlvexBackdrop::showEvent(event);
    // Each showing may bring a new place and frame, so the next expose has to fit the window
    // again.
    m_onScreen = false;
    // The native window may not exist earlier, so the filter is installed here and not in the
    // constructor. Installing it again on a later showing does not stack up, since Qt keeps a
    // filter object once per watched object.
    if (QWindow* handle = windowHandle())
        handle->installEventFilter(this);
    fitHeight(); // the screen it shows on is known now
    refreshUpdates();
    refreshSaveProblem();
    refreshConvertedSize(); // copies come and go while the window is hidden
    m_statusTimer.start();
}

// A hidden window needs no status updates; showEvent() refreshes the line itself before it starts
// the timer again.
void SettingsView::hideEvent(QHideEvent* event)
{
    OlvexBackdrop::hideEvent(event);
    m_statusTimer.stop();
}

} // namespace varnel
