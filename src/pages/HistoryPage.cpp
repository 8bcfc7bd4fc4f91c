#include "pages/HistoryPage.h"

#include "pages/RecentlyPlayedList.h"
#include "playback/HistoryModel.h"
#include "shell/ShellLinks.h"
#include "shell/WorkspacePages.h"
#include "sharedui/OlvexBackdrop.h"

#include <QPainter>
#include <QVBoxLayout>

namespace varnel {

HistoryPage::HistoryPage(LibraryModel& library, HistoryModel& history, SecureModeLink& secure, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_list = new RecentlyPlayedList(library, history, secure, std::nullopt, {}, {}, this);
    layout->addWidget(m_list);
}

void HistoryPage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    olvex::OlvexBackdrop::paint(painter, rect(), this);
}

void HistoryPage::registerIn(WorkspacePages& pages)
{
    pages.registerPage(QStringLiteral("now-playing.history"), [](const WorkspacePageContext& context) -> QWidget* {
        return new HistoryPage(*context.library, HistoryModel::shared(), *context.links->secure);
    });
}

} // namespace varnel
