#include "editor/EditorPage.h"

#include "convert/ConvertJobsCard.h"
#include "convert/ConvertModel.h"
#include "convert/LanguageChoiceSheet.h"
#include "editor/EditorFileList.h"
#include "editor/EditorFilmstrip.h"
#include "editor/EditorModeTabs.h"
#include "editor/EditorMusicSheet.h"
#include "editor/EditorOptions.h"
#include "editor/EditorPageRules.h"
#include "editor/EditorPageSwitches.h"
#include "editor/EditorPreviewBox.h"
#include "editor/EditorTimeline.h"
#include "library/AudioDecodeTier.h"
#include "mediatools/ToolSetupModel.h"
#include "secure/SecureMode.h"
#include "sharedui/OlvexBackdrop.h"
#include "sharedui/OlvexButton.h"
#include "sharedui/OlvexFilePicker.h"
#include "sharedui/OlvexTheme.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QShortcut>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace varnel {
namespace {

// The bar under the scroll area: the surface with a hairline along its top edge.
class ActionBar : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), olvex::OlvexTheme::surface(this));
        painter.fillRect(QRect(0, 0, width(), 1), olvex::OlvexTheme::border(this));
    }
};

// The local files among dropped URLs, as absolute standardised paths.
QStringList localPaths(const QList<QUrl>& urls)
{
    QStringList paths;
    for (const QUrl& url : urls) {
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            paths << QDir::cleanPath(QFileInfo(url.toLocalFile()).absoluteFilePath());
    }
    return paths;
}

bool isTextField(const QWidget* widget)
{
    if (!widget)
        return false;
    if (const auto* combo = qobject_cast<const QComboBox*>(widget))
        return combo->isEditable();
    return qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QTextEdit*>(widget)
        || qobject_cast<const QPlainTextEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget);
}

// The content takes the row's whole width up to maxWidth and stays centred beyond it (an
// aligned widget would get only its size hint's width).
QHBoxLayout* spanned(QWidget* content, int maxWidth)
{
    content->setMaximumWidth(maxWidth);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(0);
    row->addWidget(content, 1);
    row->addStretch(0);
    return row;
}

// Centres `content` at its natural width in a row no wider than `maxWidth`.
QHBoxLayout* centred(QWidget* content, int maxWidth)
{
    QHBoxLayout* row = spanned(content, maxWidth);
    row->setAlignment(content, Qt::AlignHCenter);
    return row;
}

} // namespace

EditorPage::Services EditorPage::Services::system()
{
    Services services;
    services.model = EditorModel::Services::system();
    services.preview = EditorPreview::Services::system();
    services.secure = &SecureMode::shared();
    services.tools = &ToolSetupModel::shared();
    services.launchArguments = [] { return QCoreApplication::arguments(); };
    services.thumbnails = EditorThumbnails::Services::system();
    return services;
}

EditorPage::EditorPage(ConvertModel& convert, QWidget* parent)
    : EditorPage(convert, Services::system(), parent)
{
}

EditorPage::EditorPage(ConvertModel& convert, Services services, QWidget* parent)
    : QWidget(parent)
    , m_convert(convert)
    , m_queue(convert)
    , m_secure(services.secure ? *services.secure : SecureMode::shared())
    , m_launchArguments(std::move(services.launchArguments))
    , m_model(std::make_unique<EditorModel>(std::move(services.model)))
    , m_preview(std::make_unique<EditorPreview>(std::move(services.preview)))
    , m_strip(std::make_unique<EditorFilmstrip>())
{
    setAcceptDrops(true);
    build();
    if (services.thumbnails.findFfmpeg)
        showThumbnails(std::make_unique<EditorThumbnails>(std::move(services.thumbnails)));

    connect(m_model.get(), &EditorModel::changed, this, &EditorPage::followModel);
    connect(m_preview.get(), &EditorPreview::changed, this, &EditorPage::followMedia);
    connect(m_preview.get(), &EditorPreview::elapsedChanged, this, &EditorPage::followElapsed);
    connect(&m_convert, &ConvertModel::jobsChanged, this, &EditorPage::followJobs);
    connect(&m_convert, &ConvertModel::isRunningChanged, this, &EditorPage::refreshActionBar);
    connect(&m_convert, &ConvertModel::pendingLanguageChoiceChanged, this, &EditorPage::followPendingChoice);
    if (services.tools)
        connect(services.tools, &ToolSetupModel::rowsChanged, this, &EditorPage::refreshActionBar);
    connect(m_fileList, &EditorFileList::importerRequested, this, &EditorPage::presentImporter);
    connect(m_options, &EditorOptions::musicSheetRequested, this, &EditorPage::presentMusicSheet);
    auto* space = new QShortcut(QKeySequence(Qt::Key_Space), this);
    space->setContext(Qt::WidgetWithChildrenShortcut);
    connect(space, &QShortcut::activated, this, &EditorPage::togglePlayback);

    // The reactions follow changes, not the values the page starts with.
    m_lastCurrent = m_model->current();
    m_lastInfo = m_model->info();
    m_lastMedia = m_preview->media();
    followJobs();
    followPendingChoice();
}

EditorPage::~EditorPage()
{
    // The views observe the owned objects: let them go first.
    delete m_languageSheet;
    delete m_musicSheet;
    delete m_importer;
    const QList<QWidget*> children = findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    qDeleteAll(children);
}

void EditorPage::build()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* backdrop = new olvex::OlvexBackdrop(this);
    outer->addWidget(backdrop);
    auto* stack = new QVBoxLayout(backdrop);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    auto* scroll = new QScrollArea(backdrop);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget(scroll);
    content->setAutoFillBackground(false);
    auto* contentRow = new QVBoxLayout(content);
    contentRow->setContentsMargins(0, 0, 0, 0);
    auto* column = new QWidget(content);
    m_column = new QVBoxLayout(column);
    m_column->setContentsMargins(16, 16, 16, 16);
    m_column->setSpacing(16);
    contentRow->addLayout(centred(column, kMaxColumnWidth));
    contentRow->addStretch(1);
    scroll->setWidget(content);
    stack->addWidget(scroll, 1);

    m_tabs = new EditorModeTabs(*m_model, column);
    m_column->addLayout(centred(m_tabs, EditorModeTabs::kMaxWidth));

    auto* mainRow = new QHBoxLayout;
    mainRow->setSpacing(16);
    m_fileList = new EditorFileList(*m_model, m_secure, column);
    m_fileList->setFixedWidth(kFileListWidth);
    mainRow->addWidget(m_fileList, 0, Qt::AlignTop);
    auto* right = new QVBoxLayout;
    right->setSpacing(12);
    right->addWidget(new EditorPreviewBox(*m_preview, *m_model, *m_strip, column));
    right->addWidget(new EditorTimeline(*m_model, *m_preview, *m_strip, EditorTimeline::Sizes{46, 18, 12}, column));
    m_options = new EditorOptions(*m_model, *m_preview, column);
    right->addWidget(m_options);
    right->addStretch(1);
    mainRow->addLayout(right, 1);
    m_column->addLayout(mainRow);

    auto* bar = new ActionBar(backdrop);
    auto* barRow = new QHBoxLayout;
    barRow->setContentsMargins(16, 16, 16, 12);
    barRow->setSpacing(12);
    m_action = new olvex::OlvexButton(QString(), olvex::OlvexButtonStyle::primary, bar);
    m_action->setMinimumWidth(180);
    connect(m_action, &QAbstractButton::clicked, this, &EditorPage::runExport);
    barRow->addWidget(m_action);
    m_status = new QLabel(bar);
    m_status->setFont(olvex::OlvexTheme::font(11, QFont::Normal));
    m_status->setWordWrap(true);
    m_status->setMaximumHeight(QFontMetrics(m_status->font()).lineSpacing() * 2 + 2);
    barRow->addWidget(m_status, 1);
    auto* barLine = new QWidget(bar);
    barLine->setLayout(barRow);
    auto* barOuter = new QHBoxLayout(bar);
    barOuter->setContentsMargins(0, 0, 0, 0);
    barOuter->addLayout(spanned(barLine, kMaxColumnWidth));
    stack->addWidget(bar);
}

QString EditorPage::actionTitle() const
{
    return EditorPageRules::actionTitle(*m_model);
}

QString EditorPage::saveRuleText() const
{
    return EditorPageRules::saveRuleText(*m_model);
}

void EditorPage::refreshActionBar()
{
    // hasFFmpeg may probe the tool: asked on changes of the model, the queue and the tools only.
    m_disabledReason = EditorPageRules::disabledReason(*m_model, m_convert.hasFFmpeg());
    m_action->setText(actionTitle());
    m_action->setEnabled(!m_disabledReason);
    m_status->setText(m_disabledReason.value_or(saveRuleText()));
    QPalette palette = m_status->palette();
    palette.setColor(QPalette::WindowText,
                     m_disabledReason ? olvex::OlvexTheme::warning(this) : olvex::OlvexTheme::textSecondary(this));
    m_status->setPalette(palette);
}

void EditorPage::followModel()
{
    const std::optional<QString> current = m_model->current();
    const bool currentChanged = current != m_lastCurrent;
    const bool infoChanged = m_model->info() != m_lastInfo;
    m_lastCurrent = current;
    if (infoChanged)
        m_lastInfo = m_model->info();
    if (currentChanged || infoChanged)
        loadCurrent(current);
    dropUnlistedThumbnails();
    refreshActionBar();
}

void EditorPage::showThumbnails(std::unique_ptr<EditorThumbnails> thumbnails)
{
    m_thumbnails = std::move(thumbnails);
    connect(m_thumbnails.get(), &EditorThumbnails::thumbnailReady, m_fileList, &EditorFileList::thumbnailsChanged);
    m_fileList->setThumbnailLookup([this](const QString& path) {
        m_thumbnailed.insert(path);
        m_thumbnails->request(path);
        return m_thumbnails->thumbnail(path);
    });
}

void EditorPage::dropUnlistedThumbnails()
{
    if (!m_thumbnails || m_thumbnailed.isEmpty())
        return;
    const QStringList& listed = m_model->files();
    const QSet<QString> files(listed.begin(), listed.end());
    for (auto it = m_thumbnailed.begin(); it != m_thumbnailed.end();) {
        if (files.contains(*it)) {
            ++it;
            continue;
        }
        m_thumbnails->drop(*it);
        it = m_thumbnailed.erase(it);
    }
}

void EditorPage::followMedia()
{
    if (m_preview->media() == m_lastMedia)
        return;
    m_lastMedia = m_preview->media();
    const PictureSize size = m_model->currentInfo().size;
    m_strip->load(m_lastMedia, size.width != 0 || size.height != 0, kFilmstripFrames);
}

void EditorPage::followElapsed()
{
    if (m_model->mode() == EditorMode::Trim)
        m_preview->stopAtTrimEnd(m_model->trim());
}

void EditorPage::followJobs()
{
    const bool hasJobs = !m_convert.jobs().isEmpty();
    if (hasJobs && !m_jobs) {
        m_jobs = new ConvertJobsCard(m_convert);
        m_column->addWidget(m_jobs);
    } else if (!hasJobs && m_jobs) {
        delete m_jobs;
        m_jobs = nullptr;
    }
    refreshActionBar();
}

void EditorPage::followPendingChoice()
{
    const auto& pending = m_convert.pendingLanguageChoice();
    if (m_languageSheet && (!pending || pending->id != m_languageSheet->choice().id)) {
        // Answered elsewhere, or replaced by a newer question: this sheet is done.
        m_languageSheet->hide();
        m_languageSheet->deleteLater();
        m_languageSheet = nullptr;
    }
    if (!pending || m_languageSheet)
        return;
    m_languageSheet = new LanguageChoiceSheet(*pending, m_convert, this);
    m_languageSheet->setWindowModality(Qt::WindowModal);
    m_languageSheet->setAttribute(Qt::WA_DeleteOnClose);
    m_languageSheet->open();
}

void EditorPage::loadCurrent(const std::optional<QString>& path)
{
    const EditorClipInfo info = m_model->currentInfo();
    if (path && decode_tier::forPath(*path) == AudioDecodeTier::videoPending && info.duration == 0)
        return; // loaded again once its facts arrive
    m_preview->load(path, info.duration);
    m_lastMedia = m_preview->media();
    m_strip->load(m_preview->media(), info.size.width != 0 || info.size.height != 0, kFilmstripFrames);
}

void EditorPage::runExport()
{
    if (m_disabledReason)
        return;
    // An armed split point moves only on the user's pause, never after the run has read it.
    m_model->setArmedPart(std::nullopt);
    m_preview->player().pause();
    const EditorMode mode = m_model->mode();
    const QStringList files = mode == EditorMode::Join ? m_model->files() : m_model->targets();
    EditorChoices::startExport(mode, files, m_model->current(), m_model->choices(), m_model->trim(), m_model->cuts(),
                               m_model->mutedClips(), m_queue);
}

void EditorPage::applyLaunchSwitches()
{
    const EditorPageSwitches switches = EditorPageSwitches::read(m_launchArguments ? m_launchArguments() : QStringList());
    if (!switches.apply)
        return;
    m_model->addURLs(switches.fixtures);
    if (switches.mode)
        m_model->setMode(*switches.mode);
}

void EditorPage::presentImporter()
{
    if (m_importer && m_importer->isVisible()) {
        m_importer->raise();
        return;
    }
    m_importer = new olvex::OlvexFilePicker(QStringLiteral("Add Files"), QDir::homePath(),
                                            olvex::OlvexFilePicker::Choice::filesAndFolders, this);
    m_importer->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_importer, &QDialog::accepted, this, [this, importer = m_importer] {
        if (importer)
            m_model->addURLs(importer->chosenPaths());
    });
    m_importer->open();
}

void EditorPage::presentMusicSheet()
{
    if (m_musicSheet && m_musicSheet->isVisible()) {
        m_musicSheet->raise();
        return;
    }
    m_musicSheet = new EditorMusicSheet(*m_model, this);
    m_musicSheet->setWindowModality(Qt::WindowModal);
    m_musicSheet->setAttribute(Qt::WA_DeleteOnClose);
    m_musicSheet->open();
}

void EditorPage::togglePlayback()
{
    if (isTextField(QApplication::focusWidget()))
        return;
    if (m_preview->isPlaying())
        m_preview->player().pause();
    else
        m_preview->player().play();
}

void EditorPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        applyLaunchSwitches();
}

void EditorPage::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (event->spontaneous())
        return;
    // After Qt has hidden the children: the disarm makes the views rebuild. Disarmed before
    // the pause, so the pause moves no split point.
    QTimer::singleShot(0, this, [this] {
        if (isVisible())
            return;
        if (m_model->armedPart())
            m_model->setArmedPart(std::nullopt);
        m_preview->player().pause();
    });
}

void EditorPage::dragEnterEvent(QDragEnterEvent* event)
{
    if (!localPaths(event->mimeData()->urls()).isEmpty())
        event->acceptProposedAction();
}

void EditorPage::dropEvent(QDropEvent* event)
{
    const QStringList paths = localPaths(event->mimeData()->urls());
    if (paths.isEmpty()) {
        event->ignore();
        return;
    }
    m_model->addURLs(paths);
    event->acceptProposedAction();
}

} // namespace varnel
