#include "pages/LibraryFolderBar.h"

#include "library/LibraryDisplay.h"
#include "library/LibraryModel.h"
#include "secure/SecureModeLink.h"
#include "sharedui/OlvexButton.h"
#include "sharedui/OlvexFonts.h"
#include "sharedui/OlvexIcons.h"
#include "sharedui/OlvexPaint.h"
#include "sharedui/OlvexText.h"
#include "sharedui/OlvexTheme.h"

#include <QAbstractItemView>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>

namespace varnel {

using namespace olvex;

namespace {

// One watched folder: the folder symbol, its name and a remove button, on a white capsule.
class FolderChip final : public QWidget {
public:
    FolderChip(const QString& path, std::function<void()> onRemove, QWidget* parent)
        : QWidget(parent)
    {
        setToolTip(plainToolTip(path));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(9, 5, 9, 5);
        row->setSpacing(5);
        auto* symbol = new QLabel(this);
        symbol->setPixmap(QPixmap::fromImage(
            OlvexIcons::render(OlvexSymbol("folder"), QSizeF(10.5, 10.5), OlvexTheme::textPrimary(this), devicePixelRatio())));
        row->addWidget(symbol);
        m_name = plainLabel(QFileInfo(path).fileName(), olvexFont(12, QFont::Medium), OlvexTheme::textPrimary(this), this);
        row->addWidget(m_name);
        auto* remove = new QToolButton(this);
        remove->setAutoRaise(true);
        remove->setCursor(Qt::PointingHandCursor);
        remove->setIcon(QIcon(QPixmap::fromImage(OlvexIcons::render(OlvexSymbol("xmark.circle.fill"), QSizeF(10.5, 10.5),
                                                                    OlvexTheme::textSecondary(this), devicePixelRatio()))));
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
        fillRoundedRect(painter, rect(), height() / 2.0, QColor(255, 255, 255, int(0.1 * 255)));
    }

private:
    QLabel* m_name;
};

} // namespace

LibraryFolderBar::FolderPicker LibraryFolderBar::defaultFolderPicker()
{
    return [](QWidget* parent) {
        // Qt's own dialog, so its views can take several folders at once.
        QFileDialog dialog(parent, QStringLiteral("Add Folders"));
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
        for (QAbstractItemView* view : dialog.findChildren<QAbstractItemView*>())
            view->setSelectionMode(QAbstractItemView::ExtendedSelection);
        if (dialog.exec() != QDialog::Accepted)
            return QStringList();
        QStringList folders;
        for (const QString& path : dialog.selectedFiles())
            if (QFileInfo(path).isDir())
                folders << QFileInfo(path).absoluteFilePath();
        return folders;
    };
}

LibraryFolderBar::LibraryFolderBar(LibraryModel& library, SecureModeLink& secure, FolderPicker picker, QWidget* parent)
    : QWidget(parent)
    , m_library(library)
    , m_secure(secure)
    , m_picker(std::move(picker))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(10);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    m_chipsHolder = new QWidget;
    m_chips = new QHBoxLayout(m_chipsHolder);
    m_chips->setContentsMargins(0, 0, 0, 0);
    m_chips->setSpacing(6);
    scroll->setWidget(m_chipsHolder);
    scroll->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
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
    auto* rescan = new OlvexButton(QStringLiteral("Rescan"), OlvexButtonStyle::tertiary, this);
    connect(rescan, &OlvexButton::clicked, this, [this] { m_library.rescan(); });
    m_rescan = rescan;
    row->addWidget(rescan);
    auto* add = new OlvexButton(QStringLiteral("Add Folders…"), OlvexButtonStyle::primary, this);
    connect(add, &OlvexButton::clicked, this, &LibraryFolderBar::addFolders);
    m_addFolders = add;
    row->addWidget(add);

    m_minuteTimer = new QTimer(this);
    m_minuteTimer->setInterval(60'000);
    connect(m_minuteTimer, &QTimer::timeout, this, &LibraryFolderBar::refreshStatus);
    m_minuteTimer->start();

    connect(&m_library, &LibraryModel::watchedFoldersChanged, this, &LibraryFolderBar::rebuild);
    connect(&m_library, &LibraryModel::isScanningChanged, this, &LibraryFolderBar::refreshStatus);
    connect(&m_library, &LibraryModel::lastScanChanged, this, &LibraryFolderBar::refreshStatus);
    connect(&m_library, &LibraryModel::tracksChanged, this, &LibraryFolderBar::refreshStatus);
    connect(&m_secure, &SecureModeLink::changed, this, &LibraryFolderBar::rebuild);
    rebuild();
}

void LibraryFolderBar::rebuild()
{
    while (QLayoutItem* item = m_chips->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const bool secure = m_secure.isActive();
    const QStringList& folders = m_library.watchedFolders();
    if (!secure) {
        for (const QString& folder : folders)
            m_chips->addWidget(new FolderChip(folder, [this, folder] { m_library.removeFolder(folder); }, m_chipsHolder));
    }
    m_chips->addStretch(1);
    m_chipsHolder->parentWidget()->parentWidget()->setVisible(!secure && !folders.isEmpty());
    m_hint->setVisible(!secure && folders.isEmpty());
    m_addFolders->setVisible(!secure);
    refreshStatus();
}

void LibraryFolderBar::refreshStatus()
{
    const bool secure = m_secure.isActive();
    const bool scanning = m_library.isScanning();
    const bool hasFolders = !m_library.watchedFolders().isEmpty();
    if (secure)
        m_status->clear();
    else if (scanning)
        m_status->setText(QStringLiteral("Scanning…"));
    else if (hasFolders)
        m_status->setText(scanStatusText(m_library.lastScan(), QDateTime::currentDateTimeUtc()));
    else
        m_status->clear();
    m_status->setVisible(!m_status->text().isEmpty());
    m_rescan->setVisible(!secure && !scanning && hasFolders);
}

QStringList LibraryFolderBar::chipNames() const
{
    QStringList names;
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
    return !m_rescan->isHidden();
}

QString LibraryFolderBar::hintText() const
{
    return m_hint->isHidden() ? QString() : m_hint->text();
}

void LibraryFolderBar::addFolders()
{
    const QStringList folders = m_picker ? m_picker(window()) : QStringList();
    if (!folders.isEmpty())
        m_library.addFolders(folders);
}

} // namespace varnel
