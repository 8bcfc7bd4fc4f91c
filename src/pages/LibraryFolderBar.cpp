/*
 * Builds the strip's fixed widgets once, then fills, shows and hides them as the library and
 * Secure Mode change. rebuild() recreates the chips, picks the widgets that fit the mode and ends
 * in refreshStatus(), which handles the scan line and Rescan and also runs alone on scan signals
 * and each minute. Outside Secure Mode the folders and actions belong to LibraryModel; inside it
 * they go through hooks that may be unset. Picked paths go to the model, to the hooks or, once
 * confirmed, to a VaultMoveRun.
 */
#include "pages/LibraryFolderBar.h"

#include "library/LibraryDisplay.h"
#include "library/LibraryModel.h"
#include "pages/LibraryPageHooks.h"
#include "secure/SecureModeLink.h"
#include "sharedui/OlvexButton.h"
#include "sharedui/OlvexFilePicker.h"
#include "sharedui/OlvexFonts.h"
#include "sharedui/OlvexIcons.h"
#include "sharedui/OlvexPaint.h"
#include "sharedui/OlvexText.h"
#include "sharedui/OlvexTheme.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>

namespace varnel {

using namespace olvex;

namespace {

// The brown text on the gold capsules.
const QColor kOnGold = QColor::fromRgbF(0.25f, 0.17f, 0.02f);

// One folder: the symbol, its name and a remove button, on a white capsule (a watched folder)
// or a gold one (a private folder).
class FolderChip final : public QWidget {
public:
    // The chip changes no folder list itself: a click on its button just runs `onRemove`. Colours
    // and icons are fixed here for the current theme and pixel ratio, and stay so until rebuild()
    // makes new chips.
    FolderChip(const QString& path, bool gold, std::function<void()> onRemove, QWidget* parent)
        : QWidget(parent)
        , m_gold(gold)
    {
        setToolTip(plainToolTip(path));
        const QColor text = gold ? kOnGold : OlvexTheme::textPrimary(this);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(9, 5, 9, 5);
        row->setSpacing(5);
        auto* symbol = new QLabel(this);
        symbol->setPixmap(QPixmap::fromImage(OlvexIcons::render(gold ? OlvexSymbol("lock.fill") : OlvexSymbol("folder"),
                                                                QSizeF(10.5, 10.5), text, devicePixelRatio())));
        row->addWidget(symbol);
        // Only the part after the last slash is shown, so "/media/a/Music" and "/media/b/Music"
        // both read "Music"; the tooltip holding the full path tells them apart.
        m_name = plainLabel(QFileInfo(path).fileName(), olvexFont(12, QFont::Medium), text, this);
        row->addWidget(m_name);
        auto* remove = new QToolButton(this);
        remove->setAutoRaise(true);
        remove->setCursor(Qt::PointingHandCursor);
        remove->setIcon(QIcon(QPixmap::fromImage(OlvexIcons::render(OlvexSymbol("xmark.circle.fill"), QSizeF(10.5, 10.5),
                                                                    gold ? kOnGold : OlvexTheme::textSecondary(this),
                                                                    devicePixelRatio()))));
        remove->setIconSize(QSize(11, 11));
        remove->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; padding: 0; }"));
        remove->setToolTip(plainToolTip(QStringLiteral("Stop watching ") + path));
        remove->setAccessibleName(QStringLiteral("Stop watching folder"));
        connect(remove, &QToolButton::clicked, this, std::move(onRemove));
        row->addWidget(remove);
    }
    QString name() const { return m_name->text(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (!m_gold) {
            // A radius of half the height turns the ends into half circles: a chip 24 high gets
            // 12. The alpha is int(25.5), that is 25 of 255, a faint white wash.
            fillRoundedRect(painter, rect(), height() / 2.0, QColor(255, 255, 255, int(0.1 * 255)));
            return;
        }
        QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
        // Equal colours at 0 and 0.5 keep the first half of the diagonal plain gold; the shading
        // to the deeper gold happens in the second half. The vault badge's style sheet uses the
        // same stops.
        gradient.setColorAt(0, OlvexSemantic::gold.color(this));
        gradient.setColorAt(0.5, OlvexSemantic::gold.color(this));
        gradient.setColorAt(1, OlvexSemantic::goldDeep.color(this));
        fillRoundedRect(painter, rect(), height() / 2.0, gradient);
    }

private:
    QLabel* m_name;
    bool m_gold;
};

// The window-modal question before items move into the vault.
void askToMoveIn(QWidget* parent, const QStringList& items, std::function<void()> confirmed)
{
    // The box is shown with open(), so this returns before the user has answered, and the box
    // deletes itself once closed. `confirmed` is therefore kept by copy in the connection. With
    // `parent` as owner of the box and context of the connection, no answer arrives after the
    // parent is gone.
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Move into the Secure Vault?"),
                                QStringLiteral("Move into the Secure Vault?"), QMessageBox::NoButton, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setInformativeText(QStringLiteral("Selected files and folders move off the open disk into the encrypted vault. Outside "
                                           "Secure Mode they'll be invisible and unreadable."));
    QPushButton* move = box->addButton(QStringLiteral("Move %1 item(s) — they'll exist only inside the vault").arg(items.size()),
                                       QMessageBox::DestructiveRole);
    box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    // buttonClicked fires for Cancel too, so the pointer comparison is what lets only the move
    // button confirm.
    QObject::connect(box, &QMessageBox::buttonClicked, parent, [move, confirmed](QAbstractButton* button) {
        if (button == move)
            confirmed();
    });
    box->setWindowModality(Qt::WindowModal);
    box->open();
}

} // namespace

LibraryFolderBar::Picker LibraryFolderBar::defaultPicker()
{
    // exec() blocks until the dialog closes, so the caller gets its answer as a plain return
    // value. Cancelling gives an empty list, which the callers treat as nothing to do.
    return [](QWidget* parent, PickKind kind) {
        // The kit's picker: several items at once, folders returned rather than entered, and
        // nothing of what was browsed (private folders included) kept once it closes.
        OlvexFilePicker picker(kind == PickKind::folders ? QStringLiteral("Add Folders") : QStringLiteral("Move Files In"),
                               QString(),
                               kind == PickKind::folders ? OlvexFilePicker::Choice::folders
                                                         : OlvexFilePicker::Choice::filesAndFolders,
                               parent);
        if (picker.exec() != QDialog::Accepted)
            return QStringList();
        return picker.chosenPaths();
    };
}

// The order matters at the end: rebuild() touches nearly all the widgets, so it runs last, after
// they exist. `hooks` is kept by reference and read afresh on each rebuild, so a hook filled in
// later is seen at the next one.
LibraryFolderBar::LibraryFolderBar(LibraryModel& library, SecureModeLink& secure, const LibraryPageHooks& hooks, Picker picker,
                                   QWidget* parent, VaultConfirm confirmVault)
    : QWidget(parent)
    , m_library(library)
    , m_secure(secure)
    , m_hooks(hooks)
    , m_picker(std::move(picker))
    , m_confirmVault(std::move(confirmVault))
{
    // Without a confirmation from the caller, the message box is used, with the bar as its parent;
    // a caller that passes its own replaces the question entirely.
    if (!m_confirmVault)
        m_confirmVault = [this](const QStringList& items, std::function<void()> confirmed) {
            askToMoveIn(this, items, std::move(confirmed));
        };
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(10);

    m_vaultBadge = plainLabel(QStringLiteral("Secure Vault"), olvexFont(12, QFont::DemiBold), kOnGold, this);
    m_vaultBadge->setContentsMargins(9, 5, 9, 5);
    // One arg() call fills both places: %1, used twice, is the gold and %2 the deeper gold. They
    // are written into the sheet as colour names, so they are settled at construction.
    m_vaultBadge->setStyleSheet(QStringLiteral("QLabel { border-radius: 11px; background: qlineargradient(x1:0, y1:0, x2:1, y2:1, "
                                               "stop:0 %1, stop:0.5 %1, stop:1 %2); }")
                                    .arg(OlvexSemantic::gold.color(this).name(), OlvexSemantic::goldDeep.color(this).name()));
    row->addWidget(m_vaultBadge);
    m_vaultStatus = plainLabel(QString(), olvexFont(11), OlvexSemantic::gold.color(this), this);
    row->addWidget(m_vaultStatus);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // With both scroll bars off, chips that don't fit are clipped inside the area instead of
    // pushing the buttons aside.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    // Made without a parent because setWidget() below takes ownership. That call also turns on
    // background filling for the holder, which the transparent rule in the style sheet counters.
    m_chipsHolder = new QWidget;
    m_chips = new QHBoxLayout(m_chipsHolder);
    m_chips->setContentsMargins(0, 0, 0, 0);
    m_chips->setSpacing(6);
    scroll->setWidget(m_chipsHolder);
    scroll->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_chipsScroll = scroll;
    row->addWidget(scroll, 1);

    m_hint = plainLabel(QStringLiteral("No folders watched yet — add your music folders to build the library."), olvexFont(12),
                        OlvexTheme::textSecondary(this), this);
    row->addWidget(m_hint, 1);
    row->addSpacing(8);

    m_status = plainLabel(QString(), olvexFont(11), OlvexTheme::textSecondary(this), this);
    m_status->setToolTip(plainToolTip(
        QStringLiteral("Varnel reads the library from its database at launch. It only walks your folders when you add one, "
                       "when you press Rescan, or once a day.")));
    row->addWidget(m_status);
    m_moveIn = new OlvexButton(QStringLiteral("Move Files In…"), OlvexButtonStyle::secondary, this);
    m_moveIn->setToolTip(QStringLiteral("Pick files or folders to move INTO the encrypted vault — they leave the open disk"));
    connect(m_moveIn, &OlvexButton::clicked, this, &LibraryFolderBar::moveFilesIn);
    row->addWidget(m_moveIn);
    m_specialFolder = new OlvexButton(QStringLiteral("Special Folder…"), OlvexButtonStyle::secondary, this);
    m_specialFolder->setToolTip(
        QStringLiteral("Watch a folder in place — visible only in Secure Mode, but NOT encrypted (use Move Files In for that)"));
    connect(m_specialFolder, &OlvexButton::clicked, this, &LibraryFolderBar::addSpecialFolders);
    row->addWidget(m_specialFolder);
    m_rescan = new OlvexButton(QStringLiteral("Rescan"), OlvexButtonStyle::tertiary, this);
    // The mode is looked up at the click, not when connecting, so the one button serves both
    // modes.
    connect(m_rescan, &OlvexButton::clicked, this, [this] {
        if (!m_secure.isActive())
            m_library.rescan();
        else if (m_hooks.secureRescan)
            m_hooks.secureRescan();
    });
    row->addWidget(m_rescan);
    m_addFolders = new OlvexButton(QStringLiteral("Add Folders…"), OlvexButtonStyle::primary, this);
    connect(m_addFolders, &OlvexButton::clicked, this, &LibraryFolderBar::addFolders);
    row->addWidget(m_addFolders);

    // The status line is worked out against the present time, so it ages without any signal from
    // the library; the timer renews it every 60,000 ms.
    m_minuteTimer = new QTimer(this);
    m_minuteTimer->setInterval(60'000);
    connect(m_minuteTimer, &QTimer::timeout, this, &LibraryFolderBar::refreshStatus);
    m_minuteTimer->start();

    // Signals that can change the chips or the mode run the full rebuild(); scan and track changes
    // only touch the status, which spares the chips.
    connect(&m_library, &LibraryModel::watchedFoldersChanged, this, &LibraryFolderBar::rebuild);
    connect(&m_library, &LibraryModel::isScanningChanged, this, &LibraryFolderBar::refreshStatus);
    connect(&m_library, &LibraryModel::lastScanChanged, this, &LibraryFolderBar::refreshStatus);
    connect(&m_library, &LibraryModel::tracksChanged, this, &LibraryFolderBar::refreshStatus);
    connect(&m_secure, &SecureModeLink::changed, this, &LibraryFolderBar::rebuild);
    rebuild();
}

bool LibraryFolderBar::vaultMounted() const
{
    // The hook struct, its function and the function's result are tested in that order, so an
    // unset hook counts as not mounted and is never called.
    return m_hooks.vault && m_hooks.vault->mountPath && m_hooks.vault->mountPath();
}

void LibraryFolderBar::rebuild()
{
    while (QLayoutItem* item = m_chips->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const bool secure = m_secure.isActive();
    // An unwired hook gives no folders, so in Secure Mode no gold chip exists unless removeFolder
    // and the rest of the hook are wired.
    const QStringList folders = secure ? (m_hooks.secureFolders.isWired() ? m_hooks.secureFolders.folders() : QStringList())
                                       : m_library.watchedFolders();
    for (const QString& folder : folders) {
        m_chips->addWidget(new FolderChip(folder, secure,
                                          [this, folder, secure] {
                                              if (secure)
                                                  m_hooks.secureFolders.removeFolder(folder);
                                              else
                                                  m_library.removeFolder(folder);
                                              rebuild();
                                          },
                                          m_chipsHolder));
    }
    // The trailing stretch keeps the chips to the left. It is a layout item without a widget,
    // which chipNames() has to step over.
    m_chips->addStretch(1);
    // Exactly one of the chip area and the hint is visible, and each has stretch 1, so the buttons
    // stay at the right. In Secure Mode the chip area stays even when empty, as the hint speaks
    // only of watched folders.
    m_chipsScroll->setVisible(secure || !folders.isEmpty());
    m_hint->setVisible(!secure && folders.isEmpty());
    m_addFolders->setVisible(!secure);
    m_specialFolder->setVisible(secure && m_hooks.secureFolders.isWired());
    m_moveIn->setVisible(secure && vaultMounted());
    m_vaultBadge->setVisible(secure && vaultMounted());
    if (m_hooks.secureFolders.vaultHelp)
        m_vaultBadge->setToolTip(plainToolTip(m_hooks.secureFolders.vaultHelp()));
    // The status text stands in for the badge: it is asked for only in Secure Mode while the vault
    // isn't mounted, and a missing value hides the label.
    const std::optional<QString> status =
        secure && !vaultMounted() && m_hooks.secureFolders.vaultStatus ? m_hooks.secureFolders.vaultStatus() : std::nullopt;
    m_vaultStatus->setText(status.value_or(QString()));
    m_vaultStatus->setVisible(status.has_value());
    refreshStatus();
}

void LibraryFolderBar::refreshStatus()
{
    // Here the text is either the scanning notice or empty; there is no last-scan line. Rescan
    // needs something to scan, a private folder or the mounted vault, plus its hook, and unlike in
    // the other branch it stays visible during a scan.
    if (m_secure.isActive()) {
        const bool scanning = m_hooks.secureFolders.isScanning && m_hooks.secureFolders.isScanning();
        m_status->setText(scanning ? QStringLiteral("Scanning…") : QString());
        const bool hasRoots = (m_hooks.secureFolders.isWired() && !m_hooks.secureFolders.folders().isEmpty()) || vaultMounted();
        m_rescan->setVisible(hasRoots && m_hooks.secureRescan);
    } else {
        const bool scanning = m_library.isScanning();
        const bool hasFolders = !m_library.watchedFolders().isEmpty();
        // A running scan wins over the last-scan text. With no scan and no folders the text is
        // cleared, so the label and Rescan both disappear and the hint is left to speak.
        if (scanning)
            m_status->setText(QStringLiteral("Scanning…"));
        else if (hasFolders)
            m_status->setText(scanStatusText(m_library.lastScan(), QDateTime::currentDateTimeUtc()));
        else
            m_status->clear();
        m_rescan->setVisible(!scanning && hasFolders);
    }
    m_status->setVisible(!m_status->text().isEmpty());
}

QStringList LibraryFolderBar::chipNames() const
{
    QStringList names;
    // FolderChip has no Q_OBJECT, so dynamic_cast is used rather than qobject_cast. The stretch's
    // null widget casts to null and is skipped.
    for (int index = 0; index < m_chips->count(); ++index)
        if (auto* chip = dynamic_cast<FolderChip*>(m_chips->itemAt(index)->widget()))
            names << chip->name();
    return names;
}

QString LibraryFolderBar::statusText() const
{
    return m_status->text();
}

bool LibraryFolderBar::showsRescan() const
{
    // isHidden() tells what rebuild() and refreshStatus() decided, even before the window is
    // shown; isVisible() would be false until then.
    return !m_rescan->isHidden();
}

QString LibraryFolderBar::hintText() const
{
    return m_hint->isHidden() ? QString() : m_hint->text();
}

QStringList LibraryFolderBar::shownButtons() const
{
    QStringList shown;
    // Listed in the order they stand in the bar. With one watched folder, no scan and Secure Mode
    // off, the result is "Rescan", "Add Folders…".
    for (const OlvexButton* button : {m_moveIn, m_specialFolder, m_rescan, m_addFolders})
        if (!button->isHidden())
            shown << button->text();
    return shown;
}

void LibraryFolderBar::addFolders()
{
    // An empty picker function acts like a cancelled one. The new chips arrive through
    // watchedFoldersChanged, so there is no rebuild() here.
    const QStringList folders = m_picker ? m_picker(window(), PickKind::folders) : QStringList();
    if (!folders.isEmpty())
        m_library.addFolders(folders);
}

void LibraryFolderBar::addSpecialFolders()
{
    // The method is public, so it checks for itself what the button's visibility already implies,
    // and does so before a dialog opens.
    if (!m_secure.isActive() || !m_hooks.secureFolders.isWired())
        return;
    const QStringList folders = m_picker ? m_picker(window(), PickKind::folders) : QStringList();
    if (folders.isEmpty())
        return;
    m_hooks.secureFolders.addFolders(folders);
    // Called by hand because the constructor connects to no signal of the hooks' folder list.
    rebuild();
}

// Nothing moves on picking alone: the items go to the confirmation first. Its callback holds its
// own copies of the list and the vault hooks and doesn't use the bar, since the answer may come
// after this method has returned.
void LibraryFolderBar::moveFilesIn()
{
    if (!m_secure.isActive() || !vaultMounted())
        return;
    const QStringList items = m_picker ? m_picker(window(), PickKind::filesAndFolders) : QStringList();
    if (items.isEmpty())
        return;
    // The run checks every item (vault, bundle, what holds them) and outlives the bar.
    m_confirmVault(items, [vault = *m_hooks.vault, items] { VaultMoveRun::start(items, vault); });
}

} // namespace varnel
