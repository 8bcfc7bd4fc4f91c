/*
 * Hands the models and actions to one RecentlyPlayedList that fills the page edge to edge, and
 * paints the backdrop over the whole rect; Qt paints a parent before its children, so it lies
 * behind the list.
 */
#include "pages/HistoryPage.h"

#include "sharedui/OlvexBackdrop.h"

#include <QPainter>
#include <QVBoxLayout>

namespace varnel {

HistoryPage::HistoryPage(LibraryModel& library, HistoryModel& history, SecureModeLink& secure,
                         RecentlyPlayedList::Actions actions, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_list = new RecentlyPlayedList(library, history, secure, std::nullopt, {}, std::move(actions), this);
    layout->addWidget(m_list);
}

void HistoryPage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    olvex::OlvexBackdrop::paint(painter, rect(), this);
}

} // namespace varnel
